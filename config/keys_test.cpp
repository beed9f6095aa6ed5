// The user guide's tables of keys and of check's findings say what the
// tables of the code say.
#include "config/keys.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "config/finding_codes.h"
#include "config/image_flags.h"

namespace quillmere {
namespace {

// Holds the user guide to the code's tables in both directions. Each test loads the guide's text
// afresh through Guide, builds from every table row the Markdown line it expects and looks for it,
// then counts the guide's rows so that an extra one fails as well. DefaultsReadAsTheirKind is the
// exception: it checks kKeys against itself. The comparisons are literal, so spacing and backticks
// in the guide matter.
std::string Guide() {
  std::string root = QUILLMERE_SOURCE_DIR;
#ifdef _WIN32
  // A root of /src/q becomes Z:/src/q; one that begins with a drive letter is left as it is.
  if (!root.empty() && root[0] == '/') root = "Z:" + root;  // Wine shows / as Z:
#endif
  // A file that cannot be opened yields an empty string, not an exception, hence the check for an
  // empty guide in the tests.
  std::ifstream in(std::filesystem::path(root) / "docs" / "user-guide.md", std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The rows of the guide's tables whose first cell is `first`.
std::vector<std::string> RowsStartingWith(const std::string& guide, const std::string& first) {
  std::vector<std::string> rows;
  std::istringstream lines(guide);
  for (std::string line; std::getline(lines, line);) {
    // rfind with position 0 tests for a prefix only. The closing " |" makes the whole cell match,
    // so QM100 would not find QM1001.
    if (line.rfind("| " + first + " |", 0) == 0) rows.push_back(line);
  }
  return rows;
}

TEST(KeyTable, TheGuideListsEveryKeyWithItsDefault) {
  const std::string guide = Guide();
  ASSERT_FALSE(guide.empty());
  for (const KeyRow& row : kKeys) {
    const std::string key =
        row.name.empty() ? std::string(row.keys) : "`" + std::string(row.name) + "`";
    // For Redirect this is "| `Options` | `Redirect` | 1 |"; cells after the default are not
    // compared.
    const std::string line = "| `" + std::string(row.section) + "` | " + key + " | " +
                             std::string(row.shownDefault) + " |";
    EXPECT_NE(guide.find(line), std::string::npos) << "docs/user-guide.md has no row " << line;
  }
  // And no key the table does not know.
  std::set<std::string> sections;
  for (const std::string& name : SectionNames()) sections.insert(name);
  size_t rows = 0;
  for (const std::string& section : sections)
    rows += RowsStartingWith(guide, "`" + section + "`").size();
  // Every expected row was found above, so an equal count leaves no room for an unknown key in
  // these sections.
  EXPECT_EQ(rows, std::size(kKeys));
}

TEST(KeyTable, DefaultsReadAsTheirKind) {
  for (const KeyRow& row : kKeys) {
    SCOPED_TRACE(std::string(row.section) + " " + std::string(row.name));
    if (row.read == ValueRead::kFlag) {
      EXPECT_TRUE(row.fallback == "0" || row.fallback == "1");
    }
    if (row.read == ValueRead::kFlag || row.read == ValueRead::kWholeNumber) {
      EXPECT_EQ(row.shownDefault, row.fallback);
    }
    // Unused places hold FindingCode{}, so a filler in the first place means an empty list.
    EXPECT_NE(row.findings[0], FindingCode{}) << "no finding of check concerns it";
  }
}

// The guide's table of [Image] flags: each flag once, with its header field
// and bit, and no flag the code does not set.
TEST(ImageFlags, TheGuideListsEachWithItsFieldAndBit) {
  const std::string guide = Guide();
  std::set<Key> keys;
  for (const ImageFlag& flag : kImageFlags) {
    EXPECT_TRUE(keys.insert(flag.key).second) << NameOf(flag.key) << " is a flag twice";
    EXPECT_EQ(RowOf(flag.key).section, "Image");
    EXPECT_EQ(RowOf(flag.key).read, ValueRead::kFlag);
    char bit[8];
    std::snprintf(bit, sizeof bit, "0x%04X", static_cast<unsigned>(flag.bit));
    const std::string line =
        "| `" + NameOf(flag.key) + "` | " + std::string(FieldName(flag.field)) + " | " + bit + " |";
    // Comparing whole vectors demands exactly one such row, with nothing after the bit.
    EXPECT_EQ(RowsStartingWith(guide, "`" + NameOf(flag.key) + "`"),
              std::vector<std::string>{line});
  }
  size_t listed = 0;
  std::istringstream lines(guide);
  for (std::string line; std::getline(lines, line);) {
    // The condition adds 1 or 0, so a line counts once at most.
    listed += line.find("| Characteristics |") != std::string::npos ||
              line.find("| DllCharacteristics |") != std::string::npos;
  }
  EXPECT_EQ(listed, kImageFlagCount) << "the guide lists a flag the table does not";
}

TEST(FindingCodes, TheGuideListsEachWithItsKindAndMeaning) {
  const std::string guide = Guide();
  std::set<int> numbers;
  for (const FindingCodeInfo& info : kFindingCodes) {
    const std::string code = "QM" + std::to_string(Number(info.code));
    EXPECT_TRUE(numbers.insert(Number(info.code)).second) << code << " is listed twice";
    const std::vector<std::string> rows = RowsStartingWith(guide, code);
    // ASSERT, not EXPECT, because rows[0] is read below.
    ASSERT_EQ(rows.size(), 1u) << "docs/user-guide.md lists " << code << " " << rows.size()
                               << " times";
    const std::string start = "| " + code + " | " + (info.error ? "error" : "warning") + " | " +
                              std::string(info.meaning) + " | ";
    // Only the start is compared; the guide's cells after the meaning are free.
    EXPECT_EQ(rows[0].substr(0, start.size()), start);
  }
  size_t listed = 0;
  std::istringstream lines(guide);
  for (std::string line; std::getline(lines, line);) listed += line.rfind("| QM", 0) == 0;
  EXPECT_EQ(listed, std::size(kFindingCodes)) << "the guide lists a code the table does not";
}

}  // namespace
}  // namespace quillmere
