/*
 * Checks ProfileText from three sides: single lookups listed in a table, texts that Parse must
 * refuse, and the listing of key names. Every case parses its own text, so none depends on
 * another. Parse gives nullopt for a whole text, Lookup only for the name asked.
 */
#include "config/profile_text.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace quillmere {
namespace {

TEST(ProfileText, ReadsByTheProfileReadersRules) {
  struct Case {
    const char* name;
    std::string ini;
    const char* section;
    const char* key;
    std::optional<std::string> value;  // nullopt: left to the reader itself
  };
  // Longer than the 1023 characters that are kept. In the quoted case the closing quote lies
  // beyond the cut, so only the opening one is removed and 1023 letters remain.
  const std::string longValue(1500, 'v');
  const Case cases[] = {
      {"names ignore case", "[options]\nLINKER = x\n", "Options", "Linker", "x"},
      {"blanks around names and values", "  [Options]\t\n\t Linker \t=\t x y \n", "Options",
       "Linker", "x y"},
      {"one pair of enclosing quotes", "[S]\nk=\"a b\"\nq='c'\n", "S", "k", "a b"},
      {"single quotes too", "[S]\nq='c'\n", "S", "q", "c"},
      {"quotes that do not match stay", "[S]\nk=\"a'\n", "S", "k", "\"a'"},
      {"a lone quote stays", "[S]\nk=\"\n", "S", "k", "\""},
      {"the first of duplicate keys", "[S]\nk=1\nk=2\n", "S", "k", "1"},
      {"only the first of duplicate sections", "[S]\na=1\n[S]\nb=2\n", "S", "b", ""},
      {"blanks inside the brackets are trimmed", "[ \tS ]\nk=1\n", "S", "k", "1"},
      {"the last bracket closes the name", "[S]x]\nk=1\n", "S]x", "k", "1"},
      {"a head without a bracket is a key line", "[S]\n[k=1\n", "S", "[k", "1"},
      {"a comment is a key to a lookup", "[S]\n;k=1\n", "S", ";k", "1"},
      {"a line without = has no value", "[S]\nk\nk=1\n", "S", "k", ""},
      {"CR alone ends a line", "[S]\rk=1\r", "S", "k", "1"},
      {"cut at 1023 characters", "[S]\nk=" + longValue + "\n", "S", "k", longValue.substr(0, 1023)},
      {"a quoted value too long keeps its opening cut", "[S]\nk=\"" + longValue + "\"\n", "S", "k",
       longValue.substr(0, 1023)},
      {"a key name with a blank at an end", "[S]\nk=1\n", "S", " k", std::nullopt},
      {"a key name beyond ASCII", "[S]\nk=1\n", "S", "caf\xe9", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Lookup needs a parsed text, so a refused one ends the test here.
    const std::optional<ProfileText> text = ProfileText::Parse(c.ini);
    ASSERT_TRUE(text);
    // Compares optionals: an expected "" (nothing found) does not match nullopt (name not
    // handled).
    EXPECT_EQ(text->Lookup(c.section, c.key), c.value);
  }
}

TEST(ProfileText, LeavesTextsBeyondPlainAsciiToTheReader) {
  // The length 9 keeps the NUL and the b behind it; without it the string would end at "k=a" and
  // be parsed.
  for (const std::string& bytes :
       {std::string("[S]\nk=caf\xe9\n"), std::string("\xEF\xBB\xBF[S]\n"),
        std::string("[S]\nk=a\0b\n", 9), std::string("[S]\x1a\n")}) {
    EXPECT_FALSE(ProfileText::Parse(bytes)) << bytes;
  }
}

TEST(ProfileText, ListsTheKeysWithAValueOfTheFirstSection) {
  const std::optional<ProfileText> text =
      ProfileText::Parse("[S]\na=1\n;c=2\nnovalue\n B = \n[s]\nz=3\n");
  ASSERT_TRUE(text);
  // "B" has an empty value but still counts, while "novalue" has none. z stands in the second
  // section of that name, which is not looked at.
  EXPECT_EQ(text->KeyNames("s"), (std::vector<std::string>{"a", "B"}));
  EXPECT_TRUE(text->KeyNames("Missing").empty());
}

}  // namespace
}  // namespace quillmere
