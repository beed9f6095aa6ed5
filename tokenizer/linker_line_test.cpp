#include "tokenizer/linker_line.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "platform/by_name.h"
#include "platform/double_byte_samples.h"
#include "platform/fake_platform.h"

namespace quillmere {
namespace {

// A response file named without a folder lies in the current one.
std::string InWork(const std::string& name) {
  return name.find(':') == std::string::npos ? "C:\\work\\" + name : name;
}

struct LineCase {
  const char* name;
  std::string line;
  std::vector<std::pair<std::string, std::string>> files;  // response files: name, bytes
  std::vector<std::string> arguments;
  std::optional<std::string> out;  // the value of the last /OUT
  Relocations relocations = Relocations::kUnsaid;
};

class ReadsTheLine : public testing::TestWithParam<LineCase> {};

TEST_P(ReadsTheLine, AsTheLinkerReadsIt) {
  const LineCase& c = GetParam();
  FakePlatform os;
  for (const auto& [name, bytes] : c.files) os.AddFile(InWork(name), bytes);
  const LinkerLine line(os, os, os, c.line);
  EXPECT_FALSE(line.Unread());
  EXPECT_EQ(line.Arguments(), c.arguments);
  const std::optional<LinkerOption> out = line.Last("OUT");
  EXPECT_EQ(out ? out->value : std::nullopt, c.out);
  EXPECT_EQ(line.Fixed().relocations, c.relocations);
}

// UTF-16LE with its mark, from ASCII text.
std::string Utf16(std::string_view text) {
  std::string bytes = "\xFF\xFE";
  for (const char c : text) bytes += std::string{c, '\0'};
  return bytes;
}

INSTANTIATE_TEST_SUITE_P(
    Lines, ReadsTheLine,
    testing::Values(
        LineCase{"QuotedValueLosesItsQuotes",
                 R"(a.obj /OUT:"C:\a b\x.exe")",
                 {},
                 {"a.obj", R"(/OUT:C:\a b\x.exe)"},
                 R"(C:\a b\x.exe)"},
        LineCase{"QuotedOptionAsAWhole",
                 R"("/OUT:C:\a b\x.exe")",
                 {},
                 {R"(/OUT:C:\a b\x.exe)"},
                 R"(C:\a b\x.exe)"},
        LineCase{"BackslashBeforeAQuoteEscapesIt",
                 R"(/OUT:"C:\a b\\" x.obj)",
                 {},
                 {R"(/OUT:C:\a b\)", "x.obj"},
                 R"(C:\a b\)"},
        LineCase{"DashOptionInAnyCase", "x.obj -out:y.exe", {}, {"x.obj", "-out:y.exe"}, "y.exe"},
        LineCase{"LastOfARepeatedOptionCounts",
                 "/OUT:a.exe x.obj /out:b.exe",
                 {},
                 {"/OUT:a.exe", "x.obj", "/out:b.exe"},
                 "b.exe"},
        LineCase{"ResponseFileReadInItsPlace",
                 "/OUT:a.exe @P.rsp /DEBUG",
                 {{"P.rsp", "x.obj\r\n/OUT:\"C:\\b c\\P.exe\"\r\n"}},
                 {"/OUT:a.exe", "x.obj", R"(/OUT:C:\b c\P.exe)", "/DEBUG"},
                 R"(C:\b c\P.exe)"},
        LineCase{"OptionBehindTheResponseFileWins",
                 "@P.rsp /OUT:late.exe",
                 {{"P.rsp", "/OUT:early.exe"}},
                 {"/OUT:early.exe", "/OUT:late.exe"},
                 "late.exe"},
        LineCase{"QuotedResponseFileName",
                 R"("@C:\my dir\P.rsp")",
                 {{R"(C:\my dir\P.rsp)", "y.obj"}},
                 {"y.obj"},
                 std::nullopt},
        LineCase{"NestedResponseFiles",
                 "@a.rsp z.obj",
                 {{"a.rsp", "x.obj @b.rsp"}, {"b.rsp", "/OUT:n.exe"}},
                 {"x.obj", "/OUT:n.exe", "z.obj"},
                 "n.exe"},
        LineCase{"QuotesSpanALineEnd",
                 "@a.rsp",
                 {{"a.rsp", "\"/OUT:a\nb.exe\" x.obj"}},
                 {"/OUT:a\nb.exe", "x.obj"},
                 "a\nb.exe"},
        LineCase{"Utf8WithItsMark",
                 "@a.rsp",
                 {{"a.rsp", "\xEF\xBB\xBF/OUT:u.exe\n"}},
                 {"/OUT:u.exe"},
                 "u.exe"},
        LineCase{"Utf16WithItsMark",
                 "@a.rsp",
                 {{"a.rsp", Utf16("x.obj\r\n-OUT:w.exe\r\n")}},
                 {"x.obj", "-OUT:w.exe"},
                 "w.exe"},
        LineCase{"EmptyResponseFile", "x.obj @e.rsp", {{"e.rsp", ""}}, {"x.obj"}, std::nullopt},
        LineCase{"FixedStrips",
                 "/FIXED x.obj",
                 {},
                 {"/FIXED", "x.obj"},
                 std::nullopt,
                 Relocations::kStripped},
        LineCase{"FixedNoQuotedKeeps",
                 R"(x.obj /FIXED:"NO")",
                 {},
                 {"x.obj", "/FIXED:NO"},
                 std::nullopt,
                 Relocations::kKept},
        LineCase{"DashFixedStrips",
                 "x.obj -fixed",
                 {},
                 {"x.obj", "-fixed"},
                 std::nullopt,
                 Relocations::kStripped},
        LineCase{"LastFixedCounts",
                 "/FIXED:NO x.obj /FIXED",
                 {},
                 {"/FIXED:NO", "x.obj", "/FIXED"},
                 std::nullopt,
                 Relocations::kStripped},
        LineCase{"FixedInAResponseFile",
                 "/FIXED @a.rsp",
                 {{"a.rsp", "/fixed:no"}},
                 {"/FIXED", "/fixed:no"},
                 std::nullopt,
                 Relocations::kKept},
        LineCase{"FixedWithAnotherValueStrips",
                 "/FIXED:YES",
                 {},
                 {"/FIXED:YES"},
                 std::nullopt,
                 Relocations::kStripped}),
    ByName());

struct UnreadCase {
  const char* name;
  std::string line;
  std::vector<std::pair<std::string, std::string>> files;
  std::string file;  // the response file named in the failure
  uint32_t error;
  std::vector<std::string> arguments;  // read up to it
};

class TellsAnUnreadResponseFile : public testing::TestWithParam<UnreadCase> {};

TEST_P(TellsAnUnreadResponseFile, AndStopsThere) {
  const UnreadCase& c = GetParam();
  FakePlatform os;
  for (const auto& [name, bytes] : c.files) os.AddFile(InWork(name), bytes);
  os.AddFile(InWork("held.rsp"), "/OUT:x.exe");
  os.disk[os.Key(InWork("held.rsp"))].readError = 32;
  const LinkerLine line(os, os, os, c.line);
  ASSERT_TRUE(line.Unread());
  EXPECT_EQ(line.Unread()->file, c.file);
  EXPECT_EQ(line.Unread()->error, c.error);
  EXPECT_FALSE(line.Unread()->why.empty());
  EXPECT_EQ(line.Unread()->why.find('\r'), std::string::npos);
  EXPECT_EQ(line.Arguments(), c.arguments);
}

INSTANTIATE_TEST_SUITE_P(
    Files, TellsAnUnreadResponseFile,
    testing::Values(
        UnreadCase{"Missing", "x.obj @gone.rsp /OUT:y.exe", {}, "gone.rsp", 2, {"x.obj"}},
        UnreadCase{"HeldByAnother", "@held.rsp", {}, "held.rsp", 32, {}},
        UnreadCase{
            "MissingInsideAnother", "@a.rsp", {{"a.rsp", "a.obj @b.rsp"}}, "b.rsp", 2, {"a.obj"}},
        UnreadCase{"NamesItself", "@loop.rsp", {{"loop.rsp", "@loop.rsp"}}, "loop.rsp", 13, {}},
        UnreadCase{"AnAtSignAlone", "x.obj @", {}, "", 2, {"x.obj"}}),
    ByName());

TEST(LinkerOptionOf, TakesASlashOrADashAndAName) {
  const CodePage cp;
  EXPECT_EQ(LinkerOptionOf(cp, "/out:x:y")->name, "OUT");
  EXPECT_EQ(LinkerOptionOf(cp, "/out:x:y")->value, "x:y");
  EXPECT_EQ(LinkerOptionOf(cp, "-Dll")->name, "DLL");
  EXPECT_FALSE(LinkerOptionOf(cp, "-Dll")->value);
  EXPECT_EQ(LinkerOptionOf(cp, "/OUT:")->value, "");
  for (const char* none : {"", "/", "-", "/:x", "x.obj", "C:\\a\\b.obj"})
    EXPECT_FALSE(LinkerOptionOf(cp, none)) << none;
}

TEST(FileUseOf, OneTableInAnyCase) {
  const CodePage cp;
  EXPECT_EQ(FileUseOf(cp, "out"), FileUse::kWritten);
  EXPECT_EQ(FileUseOf(cp, "Map"), FileUse::kWritten);
  EXPECT_EQ(FileUseOf(cp, "IMPLIB"), FileUse::kWritten);
  EXPECT_EQ(FileUseOf(cp, "PDB"), FileUse::kWritten);
  EXPECT_EQ(FileUseOf(cp, "def"), FileUse::kRead);
  EXPECT_EQ(FileUseOf(cp, "DEBUG"), FileUse::kNone);
  EXPECT_EQ(FileUseOf(cp, "OUTX"), FileUse::kNone);
}

// A response file in UTF-8 or UTF-16 turns into the ANSI code page; a
// second byte 0x5C of a double-byte character is no backslash before a quote.
using DoubleByteResponseFile = testing::TestWithParam<DoubleByteSample>;

TEST_P(DoubleByteResponseFile, ReadsWholeCharacters) {
  const DoubleByteSample& sample = GetParam();
  FakePlatform os;
  os.codePage = sample.codePage;
  const std::string out = Spell(sample, R"(C:\<so>\P.exe)");
  os.AddFile(InWork("a.rsp"), "\xEF\xBB\xBF\"/OUT:" + os.AnsiToUtf8(out) + "\" x.obj");
  const LinkerLine line(os, os, os, "@a.rsp");
  ASSERT_FALSE(line.Unread());
  EXPECT_EQ(line.Last("OUT")->value, out);
  EXPECT_EQ(line.Arguments().size(), 2u);
}

INSTANTIATE_TEST_SUITE_P(CodePages, DoubleByteResponseFile,
                         testing::Values(kSingleByte, kShiftJis, kGbk), ByName());

TEST(ResponseFileText, Utf16PairsAndStrayHalves) {
  FakePlatform os;
  // U+1F600 as a pair, then a high half alone.
  const std::string bytes = std::string("\xFF\xFE", 2) + std::string("\x3D\xD8\x00\xDE", 4) +
                            std::string("\x3D\xD8", 2) + std::string("a\0", 2);
  EXPECT_EQ(os.AnsiToUtf8(ResponseFileText(os, bytes)),
            os.AnsiToUtf8(os.Utf8ToAnsi("\xF0\x9F\x98\x80\xEF\xBF\xBD"
                                        "a")));
}

}  // namespace
}  // namespace quillmere
