/*
 * Pins down how TokenList splits a command line, writes it back and edits it, by comparing literal
 * inputs with literal results. Lines go in through Tokenize, the tokens are read back through
 * Count and Token, and Rebuild is held against the expected text. The free functions OptionNameOf
 * and QuoteToken are also tested alone, so a failure shows whether the splitting or the text rule
 * broke. Each test builds its own lists, so the tests can run in any order.
 */
#include "tokenizer/token_list.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/by_name.h"
#include "platform/double_byte_samples.h"
#include "platform/errors.h"
#include "platform/fake_platform.h"

namespace quillmere {
namespace {

// Reads through Count and Token, the public way in, so one comparison of the result covers number,
// order and text of the tokens.
std::vector<std::string> TokensOf(const TokenList& list) {
  std::vector<std::string> tokens;
  for (int32_t i = 0; i < list.Count(); ++i) tokens.push_back(list.Token(i));
  return tokens;
}

TokenList Tokenized(std::string_view line) {
  TokenList list;
  list.Tokenize(line);
  return list;
}

// `name` becomes part of the test's name, so it must be unique in the table and made of letters
// and digits. `rebuilt` is kept apart from `line` because Rebuild normalizes: "  lead  trail  "
// comes back as "lead trail".
struct SplitCase {
  const char* name;
  std::string line;
  std::vector<std::string> tokens;
  std::string rebuilt;
};

class SplitAndRebuild : public testing::TestWithParam<SplitCase> {};

// Both checks are EXPECT, so a wrong split still reports what Rebuild made of it.
TEST_P(SplitAndRebuild, GivesTokensAndJoinsThemBack) {
  const SplitCase& c = GetParam();
  const TokenList list = Tokenized(c.line);
  EXPECT_EQ(TokensOf(list), c.tokens);
  EXPECT_EQ(list.Rebuild(CodePage()), c.rebuilt);
}

// In `"a b"c` the token runs from behind the opening quote to the closing one, and `c` starts a
// second token, so the rebuilt line gains a blank. In `"C:\my libs\" /X` the backslash does not
// escape the quote; Rebuild doubles it so that the C runtime does not read it as an escape either.
// A line feed separates tokens but does not make QuoteToken wrap one, so `a\nb` is written bare.
// The vertical tab literals are split in two because `\x0bb` would be read as one longer hex
// escape.
INSTANTIATE_TEST_SUITE_P(
    Table, SplitAndRebuild,
    testing::Values(
        SplitCase{"TwoPlain", "a b", {"a", "b"}, "a b"}, SplitCase{"Empty", "", {}, ""},
        SplitCase{"SeparatorsOnly", " \t\r\n ", {}, ""},
        SplitCase{"SeparatorsAtBothEnds", "  lead  trail  ", {"lead", "trail"}, "lead trail"},
        SplitCase{"AllSeparatorKinds", "a\t\tb\r\nc", {"a", "b", "c"}, "a b c"},
        SplitCase{
            "QuotedPath", "\"C:\\a b\\x.obj\" y", {"C:\\a b\\x.obj", "y"}, "\"C:\\a b\\x.obj\" y"},
        SplitCase{"QuotedMiddle", "p \"q r\" s", {"p", "q r", "s"}, "p \"q r\" s"},
        SplitCase{"OptionWithQuotedValue",
                  "/OUT:\"C:\\a b\\x.exe\" /DEBUG",
                  {"/OUT:\"C:\\a b\\x.exe\"", "/DEBUG"},
                  "/OUT:\"C:\\a b\\x.exe\" /DEBUG"},
        SplitCase{"ClosingQuoteEndsToken", "\"a b\"c", {"a b", "c"}, "\"a b\" c"},
        SplitCase{"EmptyQuotes", "\"\"", {""}, "\"\""},
        SplitCase{"EmptyTokenInMiddle", "x \"\" y", {"x", "", "y"}, "x \"\" y"},
        SplitCase{"EmptyTokenAtFront", "\"\" b", {"", "b"}, "\"\" b"},
        SplitCase{"EmptyTokenAtEnd", "a \"\"", {"a", ""}, "a \"\""},
        SplitCase{"DoubledQuoteInQuotedToken", "\"a\"\"b\"", {"a", "b"}, "a b"},
        SplitCase{"DoubledQuoteInPlainToken", "x\"\"y", {"x\"\"y"}, "x\"\"y"},
        SplitCase{"InnerQuotedStretch", "x\"y z\"w v", {"x\"y z\"w", "v"}, "x\"y z\"w v"},
        SplitCase{"OpenQuoteAtStart", "\"abc", {"abc"}, "abc"},
        SplitCase{"SingleQuote", "\"", {""}, "\"\""},
        SplitCase{"OpenInnerQuote", "/X:\"a b", {"/X:\"a b"}, "/X:\"a b"},
        SplitCase{"TabInQuotedToken", "\"a\tb\" c", {"a\tb", "c"}, "\"a\tb\" c"},
        SplitCase{"LineFeedInQuotedToken", "\"a\nb\" c", {"a\nb", "c"}, "a\nb c"},
        SplitCase{"VerticalTabIsTokenChar",
                  "a\x0b"
                  "b",
                  {"a\x0b"
                   "b"},
                  "a\x0b"
                  "b"},
        SplitCase{"HighByteIsTokenChar", "caf\xe9 x\xa0y", {"caf\xe9", "x\xa0y"}, "caf\xe9 x\xa0y"},
        SplitCase{"BackslashEscapesNothing",
                  "\"C:\\my libs\\\" /X",
                  {"C:\\my libs\\", "/X"},
                  "\"C:\\my libs\\\\\" /X"}),
    [](const testing::TestParamInfo<SplitCase>& param) { return std::string(param.param.name); });

// The second line is shorter on purpose: tokens left over from the first would show up behind "x".
TEST(Tokenize, StartsFromScratch) {
  TokenList list;
  list.Tokenize("a b c d e");
  list.Tokenize("x");
  EXPECT_EQ(TokensOf(list), std::vector<std::string>{"x"});
}

struct OptionCase {
  std::string token;
  std::string name;
};

// Only the first colon counts and the case is kept: in "/out:x:y" it stands at index 4, so the
// name is the three characters from index 1. In "/:x" it stands at index 1 and leaves no name. The
// slash must be the very first character, which is why " /a" is no option.
TEST(OptionNameOf, FollowsTheSlashAndColonRule) {
  const OptionCase cases[] = {
      {"/OUT:C:\\x.exe", "OUT"},
      {"/DEBUG", "DEBUG"},
      {"/out:x:y", "out"},
      {"/a", "a"},
      {"/a:", "a"},
      {"/", ""},
      {"/:", ""},
      {"/:x", ""},
      {"//x", "/x"},
      {"-OUT:x", ""},
      {"C:\\a\\b.obj", ""},
      {"", ""},
      {"/OUT:\"C:\\a b\\x.exe\"", "OUT"},
      {"/a b", "a b"},
      {" /a", ""},
  };
  for (const OptionCase& c : cases) {
    EXPECT_EQ(OptionNameOf(c.token), c.name) << "token \"" << c.token << "\"";
  }
}

// The quotes around "/a b" are gone once the line is split, so the token starts with its slash and
// counts as an option.
TEST(OptionName, ReadsTheTokensText) {
  TokenList list;
  list.Tokenize("\"/a b\" /OUT:x.exe C:\\a.obj");
  EXPECT_EQ(list.OptionName(0), "a b");
  EXPECT_EQ(list.OptionName(1), "OUT");
  EXPECT_EQ(list.OptionName(2), "");
}

struct QuoteCase {
  const char* why;
  std::string token;
  std::string written;
};

// A blank or tab counts only while the number of quotes before it is even. In `/X:"a" b` two
// quotes precede the last blank, so the token is wrapped; in `/X:"a b` one does, so it stays as it
// is. Doubling goes with wrapping: `C:\my libs\` ends in one backslash and is written with two
// before the added quote, while `C:\libs\` gets no quote that its backslash could escape.
TEST(QuoteToken, WrapsOnlyWhenASeparatorIsOutsideQuotes) {
  const QuoteCase cases[] = {
      {"empty stays an argument", "", "\"\""},
      {"plain", "abc", "abc"},
      {"space", "a b", "\"a b\""},
      {"tab", "a\tb", "\"a\tb\""},
      {"line feed does not split", "a\nb", "a\nb"},
      {"space inside quotes", "/OUT:\"C:\\a b\\x.exe\"", "/OUT:\"C:\\a b\\x.exe\""},
      {"inner quoted stretch", "x\"y z\"w", "x\"y z\"w"},
      {"quote left open", "/X:\"a b", "/X:\"a b"},
      {"space after the stretch", "/X:\"a\" b", "\"/X:\"a\" b\""},
      {"trailing backslash", "C:\\my libs\\", "\"C:\\my libs\\\\\""},
      {"trailing backslashes", "C:\\my libs\\\\", "\"C:\\my libs\\\\\\\\\""},
      {"inner backslashes kept", "\\\\srv\\a b\\c", "\"\\\\srv\\a b\\c\""},
      {"no wrap, no doubling", "C:\\libs\\", "C:\\libs\\"},
  };
  for (const QuoteCase& c : cases) {
    EXPECT_EQ(QuoteToken(CodePage(), c.token), c.written) << c.why;
  }
}

// The tokens a, b, c.
TokenList Abc() { return Tokenized("a b c"); }

using Tokens = std::vector<std::string>;

TEST(Insert, OutOfRangeIndexAppends) {
  // 3 equals Count() here, so it means the end of the list and gives the same result as the
  // indexes outside the range.
  for (int32_t before : {-5, -1, 3, 4, 99}) {
    TokenList list = Abc();
    list.Insert("X", before);
    EXPECT_EQ(TokensOf(list), (Tokens{"a", "b", "c", "X"})) << "before " << before;
  }
}

TEST(Insert, PutsTheTokenBeforeTheIndex) {
  struct {
    int32_t before;
    Tokens expected;
  } const cases[] = {
      {0, {"X", "a", "b", "c"}},
      {1, {"a", "X", "b", "c"}},
      {2, {"a", "b", "X", "c"}},
  };
  for (const auto& c : cases) {
    TokenList list = Abc();
    list.Insert("X", c.before);
    EXPECT_EQ(TokensOf(list), c.expected) << "before " << c.before;
  }
}

TEST(Remove, OutOfRangeIndexIsIgnored) {
  for (int32_t index : {-1, 3, 4, 100}) {
    TokenList list = Abc();
    list.Remove(index);
    EXPECT_EQ(TokensOf(list), (Tokens{"a", "b", "c"})) << "index " << index;
  }
}

TEST(Remove, ShiftsTheRestDown) {
  TokenList list = Abc();
  list.Remove(1);
  EXPECT_EQ(TokensOf(list), (Tokens{"a", "c"}));
  EXPECT_EQ(list.Count(), 2);
}

// The text is stored without quotes; they appear only when Rebuild writes the token.
TEST(SetToken, OverwritesWithoutChangingTheCount) {
  TokenList list = Abc();
  list.SetToken(1, "C:\\a b\\x.obj");
  EXPECT_EQ(list.Count(), 3);
  EXPECT_EQ(list.Rebuild(CodePage()), "a \"C:\\a b\\x.obj\" c");
}

// The failure is recorded inside the try block, right after the call, so it is reached only when
// nothing was thrown. An exception of another type is not caught here and fails the test through
// the framework.
void ExpectSubscriptOutOfRange(const std::function<void()>& call, const std::string& what) {
  try {
    call();
    ADD_FAILURE() << what << " did not fail";
  } catch (const AppException& e) {
    EXPECT_EQ(e.error().number, 9) << what;
    EXPECT_EQ(e.error().description, "Subscript out of range") << what;
  }
}

// One list serves all the failing calls, so the comparison at the end would show a change made by
// any of them, such as a SetToken that stored "X" before raising.
TEST(Failure, IndexOutsideTheListRaisesAndChangesNothing) {
  TokenList list = Abc();
  for (int32_t index : {-1, 3, 1000}) {
    const std::string at = " at " + std::to_string(index);
    ExpectSubscriptOutOfRange([&] { (void)list.Token(index); }, "Token" + at);
    ExpectSubscriptOutOfRange([&] { list.SetToken(index, "X"); }, "SetToken" + at);
    ExpectSubscriptOutOfRange([&] { (void)list.OptionName(index); }, "OptionName" + at);
  }
  EXPECT_EQ(TokensOf(list), (Tokens{"a", "b", "c"}));
}

// Index 0 is already out of range in an empty list. Remove must leave the count at 0 there, not
// take it to -1, and Insert must work without an earlier Tokenize.
TEST(NewInstance, IsEmpty) {
  TokenList list;
  EXPECT_EQ(list.Count(), 0);
  EXPECT_EQ(list.Rebuild(CodePage()), "");
  list.Remove(0);
  EXPECT_EQ(list.Count(), 0);
  ExpectSubscriptOutOfRange([&] { (void)list.Token(0); }, "Token");
  ExpectSubscriptOutOfRange([&] { list.SetToken(0, "X"); }, "SetToken");
  ExpectSubscriptOutOfRange([&] { (void)list.OptionName(0); }, "OptionName");

  list.Insert("x", 5);
  EXPECT_EQ(TokensOf(list), Tokens{"x"});
}

// Under a double-byte code page the C runtime reads a second byte 0x5C as part
// of its character: only backslashes of their own are doubled before the quote.
using DoubleByteQuote = ::testing::TestWithParam<DoubleByteSample>;

// Token and expected text both pass through Spell, so they are compared in the sample's own bytes.
// A backslash written out at the end is doubled, one to two and two to four, even right behind a
// sample character. The last row has no blank, so it is neither wrapped nor doubled.
TEST_P(DoubleByteQuote, DoublesOnlyBackslashesThatAreCharacters) {
  const std::pair<const char*, const char*> cases[] = {
      {R"(C:\My Libs\<pre>)", R"("C:\My Libs\<pre>")"},
      {R"(C:\My Libs\<pre>\)", R"("C:\My Libs\<pre>\\")"},
      {R"(C:\My Libs\<so>\\)", R"("C:\My Libs\<so>\\\\")"},
      {R"(<front> <so>)", R"("<front> <so>")"},
      {R"(C:\<function>)", R"(C:\<function>)"},
  };
  const DoubleByteSample& sample = GetParam();
  const CodePage cp = CodePageNumbered(sample.codePage);
  for (const auto& [token, written] : cases) {
    EXPECT_EQ(QuoteToken(cp, Spell(sample, token)), Spell(sample, written)) << token;
  }
  // Tokenize takes no code page, yet the whole round trip must give back the same bytes.
  TokenList list;
  list.Tokenize(Spell(sample, R"("C:\My Libs\<pre>" /OUT:x.exe)"));
  EXPECT_EQ(list.Rebuild(cp), Spell(sample, R"("C:\My Libs\<pre>" /OUT:x.exe)"));
}

INSTANTIATE_TEST_SUITE_P(CodePages, DoubleByteQuote,
                         ::testing::Values(kSingleByte, kShiftJis, kGbk), ByName());

}  // namespace
}  // namespace quillmere
