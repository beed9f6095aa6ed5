/*
 * Checks ProfileText on short literal texts, built in memory without any file. One table covers
 * single lookups, each row giving a text, the names asked, the value expected and the line it
 * comes from. The other tests cover line numbers, the listing of keys, double-byte characters, the
 * plain-text checks and the decoding of byte-order marks. Apart from the double-byte test, the
 * texts are parsed under a default CodePage.
 */
#include "platform/profile_text.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/double_byte_samples.h"
#include "platform/fake_platform.h"

namespace quillmere {
namespace {

TEST(ProfileText, ReadsByTheProfileReadersRules) {
  struct Case {
    const char* name;
    std::string ini;
    const char* section;
    const char* key;
    std::string value;
    int line;  // of the key the reader takes; 0: none
  };
  // Longer than the buffer even without quotes: with them, 1501 characters remain behind the
  // opening quote, more than 1024, so Copied cuts to 1023 and takes nothing more off.
  const std::string longValue(1500, 'v');
  // Exactly the limit: whole when bare, but in quotes the closing one is the 1024th character
  // behind the opening one, and the result is 1022 long.
  const std::string q1023(1023, 'q');
  const Case cases[] = {
      {"names ignore case", "[options]\nLINKER = x\n", "Options", "Linker", "x", 2},
      {"blanks around names and values", "  [Options]\t\n\t Linker \t=\t x y \n", "Options",
       "Linker", "x y", 2},
      {"blanks around the names asked", "[S]\nk=1\n", " S\t", " k ", "1", 2},
      {"one pair of enclosing quotes", "[S]\nk=\"a b\"\nq='c'\n", "S", "k", "a b", 2},
      {"single quotes too", "[S]\nq='c'\n", "S", "q", "c", 2},
      {"quotes that do not match stay", "[S]\nk=\"a'\n", "S", "k", "\"a'", 2},
      {"a lone quote stays", "[S]\nk=\"\n", "S", "k", "\"", 2},
      {"the first of duplicate keys", "[S]\nk=1\nk=2\n", "S", "k", "1", 2},
      {"only the first of duplicate sections", "[S]\na=1\n[S]\nb=2\n", "S", "b", "", 0},
      {"blanks inside the brackets are trimmed", "[ \tS ]\nk=1\n", "S", "k", "1", 2},
      {"the last bracket closes the name", "[S]x]\nk=1\n", "S]x", "k", "1", 2},
      {"a head without a bracket is a key line", "[S]\n[k=1\n", "S", "[k", "1", 2},
      {"a comment is a key to a lookup", "[S]\n;k=1\n#h=2\n", "S", ";k", "1", 2},
      {"# too", "[S]\n;k=1\n#h=2\n", "S", "#h", "2", 3},
      {"a line without = has no value, and hides the key", "[S]\nk\nk=1\n", "S", "k", "", 2},
      {"keys in front of the first head are read by no one", "k=1\n[S]\n", "", "k", "", 0},
      {"an empty name gives nothing", "[S]\n=1\n", "S", "", "", 0},
      {"CR alone ends a line", "[S]\rk=1\r", "S", "k", "1", 2},
      {"CR LF is one line end, LF CR two", "[S]\r\n\n\r\r\nk=1", "S", "k", "1", 5},
      {"a value of 1023 characters is read whole", "[S]\nk=" + q1023 + "\n", "S", "k", q1023, 2},
      {"cut at 1023 characters", "[S]\nk=" + longValue + "\n", "S", "k", longValue.substr(0, 1023),
       2},
      {"a quoted value too long keeps its opening cut", "[S]\nk=\"" + longValue + "\"\n", "S", "k",
       longValue.substr(0, 1023), 2},
      {"the closing quote at the buffer's end takes a character with it",
       "[S]\nk=\"" + q1023 + "\"\n", "S", "k", q1023.substr(0, 1022), 2},
      {"a name beyond ASCII", "[S]\ncaf\xe9=1\n", "s", "CAF\xe9", "1", 2},
      {"a NUL ends the value", std::string("[S]\nk=1\0 \"\n", 10), "S", "k", "1", 2},
  };
  for (const Case& c : cases) {
    // Names the row in the message of a failed check.
    SCOPED_TRACE(c.name);
    const ProfileText text(c.ini, CodePage());
    EXPECT_EQ(text.Lookup(c.section, c.key), c.value);
    const ProfileText::Key* key = text.FindKey(c.section, c.key);
    EXPECT_EQ(key && c.line ? key->line : 0, c.line);
  }
}

TEST(ProfileText, NumbersEverySectionAndKeyByItsLine) {
  const ProfileText text("k0=x\r\n[A]\r\n\r\na=1\r\n;c\n[ B ]\rb=2\n", CodePage());
  struct Line {
    std::string section;
    int sectionLine;
    std::vector<std::pair<std::string, int>> keys;
  };
  std::vector<Line> lines;
  for (const ProfileText::Section& s : text.Sections()) {
    lines.push_back({s.name, s.line, {}});
    for (const ProfileText::Key& k : s.keys) lines.back().keys.push_back({k.name, k.line});
  }
  // Three with the unnamed section in front of [A]. An ASSERT, since the checks below index the
  // vector.
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0].sectionLine, 0);
  EXPECT_EQ(lines[0].keys, (std::vector<std::pair<std::string, int>>{{"k0", 1}}));
  EXPECT_EQ(lines[1].section, "A");
  EXPECT_EQ(lines[1].sectionLine, 2);
  EXPECT_EQ(lines[1].keys, (std::vector<std::pair<std::string, int>>{{"a", 4}, {";c", 5}}));
  EXPECT_EQ(lines[2].section, "B");
  EXPECT_EQ(lines[2].sectionLine, 6);
  EXPECT_EQ(lines[2].keys, (std::vector<std::pair<std::string, int>>{{"b", 7}}));
}

TEST(ProfileText, ListsTheKeysWithAValueOfTheFirstSection) {
  const ProfileText text("[S]\na=1\n;c=2\n#d=3\nnovalue\n B = \n=e\n=f\n[s]\nz=3\n", CodePage());
  // "B" has an empty value, which is still a value, so it is listed, unlike "novalue". The lines
  // "=e" and "=f" give one empty name between them, and "z" stands in the second section of the
  // name.
  EXPECT_EQ(text.KeyNames("s"), (std::vector<std::string>{"a", "#d", "B", ""}));
  EXPECT_TRUE(text.KeyNames("Missing").empty());
}

// Under a double-byte code page a second byte is no "]" and no letter of
// its own: the section head closes at the last "]" that is a character, and
// names differ by the case of such a byte.
TEST(ProfileText, ReadsTheCharactersOfDoubleByteCodePages) {
  for (const DoubleByteSample& sample : {kShiftJis}) {
    const CodePage cp = CodePageNumbered(sample.codePage);
    const std::string bracketTrail = "\x83\x5D";  // a character whose second byte is "]"
    const ProfileText text(
        "[S]\n[X" + bracketTrail + "=1\n[T" + bracketTrail + "]\n" + sample.upperTrail + "=2\n",
        cp);
    EXPECT_EQ(text.Lookup("S", "[X" + bracketTrail), "1");  // no head: a key of [S]
    // Here the "]" behind the two-byte character closes the head, and the name keeps both bytes of
    // that character.
    EXPECT_EQ(text.Lookup("T" + bracketTrail, sample.upperTrail), "2");
    // The "t" still matches "T", as ASCII case is folded, so it is the second byte of the key that
    // makes the lookup fail.
    EXPECT_EQ(text.Lookup("t" + bracketTrail, sample.lowerTrail), "");
  }
}

TEST(ProfileText, TellsPlainTextAndNames) {
  EXPECT_TRUE(ProfileText::PlainText("[S]\r\n\tk = v ~\n"));
  // One text for each kind of byte refused: beyond ASCII, a byte-order mark, a NUL (kept by the
  // length 9) and a control character.
  for (const std::string& bytes :
       {std::string("[S]\nk=caf\xe9\n"), std::string("\xEF\xBB\xBF[S]\n"),
        std::string("[S]\nk=a\0b\n", 9), std::string("[S]\x1a\n")}) {
    EXPECT_FALSE(ProfileText::PlainText(bytes)) << bytes;
  }
  EXPECT_TRUE(ProfileText::PlainName("Linker"));
  for (const char* name : {"", " k", "k ", "k\t", "caf\xe9"})
    EXPECT_FALSE(ProfileText::PlainName(name));
}

TEST(ProfileText, DecodesTheByteOrderMarks) {
  std::string utf16 = "\xFF\xFE";
  // The low half of each unit comes first here, and second in the big-endian text below.
  for (char c : std::string("[S]\nk=1")) utf16 += {c, '\0'};
  // The unit 0x00E9, a character beyond ASCII, which becomes the "?" at the end.
  utf16 += std::string("\xE9\0", 2);
  EXPECT_EQ(ProfileText::Decoded(utf16), "[S]\nk=1?");
  std::string bigEndian = "\xFE\xFF";
  for (char c : std::string("[S]\nk=1")) bigEndian += {'\0', c};
  EXPECT_EQ(ProfileText::Decoded(bigEndian), "[S]\nk=1");
  // UTF-8: a character beyond ASCII, and a byte that is none, as "?" each.
  EXPECT_EQ(ProfileText::Decoded("\xEF\xBB\xBF[S]\nk=caf\xC3\xA9 \xE9!"), "[S]\nk=caf? ?!");
  EXPECT_EQ(ProfileText::Decoded("[S]"), "[S]");
}

}  // namespace
}  // namespace quillmere
