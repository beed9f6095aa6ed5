// The five passes, in their order, over a fuzzed command line and a fuzzed
// configuration file held by the in-memory platform.
#include <cstddef>
#include <exception>
#include <string>
#include <vector>

#include "config/config_file.h"
#include "fuzz/fuzz_input.h"
#include "fuzz/fuzz_targets.h"
#include "fuzz/round_trip.h"
#include "platform/fake_platform.h"
#include "rewrite/passes.h"

namespace quillmere::fuzz {
namespace {

using Tokens = std::vector<std::string>;

// The path exists only in the in-memory platform; the same constant files the text there and opens
// it again.
const char* const kInfFile = "C:\\cfg\\Quillmere.inf";
// A plain folder, a drive root that ends in a backslash, a path with a blank and a network share.
const char* const kDirectories[] = {"C:\\work", "C:\\", "D:\\a b\\c", "\\\\srv\\share\\dir"};
// The last two repeat earlier names in another case, so one file can hold both spellings of a
// section.
const char* const kSections[] = {"Options", "ReplaceObj", "ReplaceOpt", "Remove",
                                 "Insert",  "Append",     "remove",     "INSERT"};

// A text that the passes are likely to match: a token of the list, its file
// name or option name, or something else.
std::string Pick(FuzzInput& in, const TokenList& list) {
  // An empty list has no index to draw, so the token is then the empty string and kinds 0 to 2
  // give an empty text.
  const std::size_t kind = in.Below(6);
  std::string token =
      list.Count() == 0
          ? std::string()
          : list.Token(static_cast<int32_t>(in.Below(static_cast<std::size_t>(list.Count()))));
  switch (kind) {
    case 0:
      return token;
    case 1:
      // "C:\work\a.obj" gives "a.obj"; a token without a backslash is taken whole.
      return token.substr(token.rfind('\\') == std::string::npos ? 0 : token.rfind('\\') + 1);
    case 2:
      return OptionNameOf(token);
    case 3:
      return "/" + OptionNameOf(token) + in.Text(8);
    case 4:
      return "~*~";
    default:
      return in.Text(24);
  }
}

// The configuration file, line by line.
std::string MakeIni(FuzzInput& in, const TokenList& list) {
  std::string ini;
  // The loop ends with the input or after 40 lines, whichever comes first.
  for (int line = 0; line < 40 && !in.Empty(); ++line) {
    switch (in.Below(5)) {
      case 0:
        ini += "[" + std::string(kSections[in.Below(std::size(kSections))]) + "]";
        break;
      case 1:
        // Keys are drawn from 1 to 6 independently, so they may repeat, leave gaps or stand out of
        // order.
        ini += std::to_string(1 + in.Below(6)) + "=" + Pick(in, list);
        break;
      case 2:
        ini += Pick(in, list) + "=" + Pick(in, list);
        break;
      case 3:
        ini += "[" + in.Text(12) + "]";
        break;
      default:
        ini += in.Text(32);
        break;
    }
    ini += in.Flag() ? "\r\n" : "\n";
  }
  return ini;
}

// The number of entries under "1", "2" and so on that a numbered pass reads.
std::size_t EntryCount(const ConfigFile& file, const std::string& section) {
  // Counting stops at the first missing or empty value: with keys 1 and 3 but no 2, the result is
  // 1.
  std::size_t n = 0;
  while (!file.ReadString(section, std::to_string(n + 1), "").empty()) ++n;
  return n;
}

// True when `part` is `whole` with some tokens left out.
bool IsSubsequence(const Tokens& part, const Tokens& whole) {
  // Matching each token at its earliest place is enough: {a, c} in {a, b, c} moves j to 1, 1, 2.
  // An empty part always passes.
  std::size_t j = 0;
  for (const std::string& token : whole) {
    if (j < part.size() && part[j] == token) ++j;
  }
  return j == part.size();
}

Tokens Files(const Tokens& tokens) {
  Tokens files;
  for (const std::string& token : tokens) {
    if (OptionNameOf(token).empty()) files.push_back(token);
  }
  return files;
}

// Turns a standard exception into a property violation that names the pass.
template <typename Run>
bool RunPass(const std::string& name, Run pass) {
  try {
    return pass();
  } catch (const std::exception& e) {
    throw PropertyViolation(std::string(name) + " let an exception out: " + e.what());
  }
}

// The check runs one way only: a pass may report a change and still leave an equal list.
void CheckCommon(const std::string& name, const Tokens& before, const Tokens& after, bool changed) {
  Check(changed || after == before, std::string(name) + " returned False but changed the list " +
                                        Printable(before) + " -> " + Printable(after));
}

}  // namespace

// The line is split before the configuration is made, because Pick draws on its tokens. Each pass
// then works on the list the previous one left.
void FuzzPasses(const uint8_t* data, std::size_t size) {
  FuzzInput in(data, size);
  FakePlatform os;
  os.currentDirectory = kDirectories[in.Below(std::size(kDirectories))];
  TokenList list;
  list.Tokenize(in.Text(200));
  os.AddFile(kInfFile, MakeIni(in, list));
  const ConfigFile file(os, kInfFile);

  Tokens after = TokensOf(list);
  for (const PassRow& pass : Passes()) {
    const std::string name(SectionName(pass.pass));
    const Tokens before = after;
    const std::size_t entries = EntryCount(file, name);
    const bool changed = RunPass(name, [&] { return !pass.run(list, file, os).empty(); });
    after = TokensOf(list);
    CheckCommon(name, before, after, changed);
    switch (pass.effect) {
      case PassEffect::kReplaces:
        Check(after.size() == before.size(), name + " changed the token count");
        break;
      case PassEffect::kRemoves:
        // Written as a sum because the sizes are unsigned: with 2 tokens and 5 entries, 2 - 5
        // would wrap to a huge number.
        Check(after.size() <= before.size() && after.size() + entries >= before.size(),
              name + " removed more tokens than it has entries");
        Check(changed == (after.size() < before.size()), name + " misreported a removal");
        Check(IsSubsequence(after, before), name + " did more than remove tokens");
        break;
      case PassEffect::kAdds:
        // The report follows the entries, not the size, so an entry that adds no token still
        // counts as a change.
        Check(changed == (entries > 0), name + " misreported its entries");
        Check(after.size() >= before.size() && after.size() <= before.size() + entries,
              name + " added more tokens than it has entries");
        // Only input files must survive, in their order; options of the old list may go.
        Check(IsSubsequence(Files(before), after), name + " lost an input file");
        break;
    }
    if (pass.pass != Pass::kReplaceOpt) continue;
    for (std::size_t i = 0; i < after.size(); ++i) {
      const std::string option = OptionNameOf(before[i]);
      // A changed token must keep its option name and have a colon behind it: "/OPT:REF" may
      // become "/OPT:NOREF", but not "/DEBUG" or "/OPT". Tokens without an option name must stay
      // as they were.
      Check(
          after[i] == before[i] || (!option.empty() && after[i].rfind("/" + option + ":", 0) == 0),
          "ReplaceOpt wrote a token it should not have: " + Printable(before[i]) + " -> " +
              Printable(after[i]));
    }
  }

  // The joined line reads back as the same tokens wherever the rule says so.
  const std::string line = list.Rebuild(CodePage());
  // Some token lists cannot be told apart once joined, so the comparison is made only where
  // RoundTrips allows it.
  if (RoundTrips(after)) {
    Check(Split(line) == after,
          "the rewritten list does not read back: " + Printable(after) + " -> " + Printable(line));
  }
}

}  // namespace quillmere::fuzz
