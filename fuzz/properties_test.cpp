// Properties of splitting, joining and the passes, each checked on many
// generated cases. The generators start from fixed numbers, so a failure repeats.
#include <gtest/gtest.h>

#include <cstddef>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "fuzz/link_generator.h"
#include "fuzz/round_trip.h"
#include "platform/fake_platform.h"
#include "platform/profile_text.h"
#include "rewrite/passes.h"
#include "startup/link_plan.h"
#include "tokenizer/token_list.h"
#include "tool/check/inf_check.h"

namespace quillmere::fuzz {
namespace {

using Tokens = std::vector<std::string>;

class Generator {
 public:
  explicit Generator(unsigned start) : random_(start) {}

  std::size_t Below(std::size_t n) {
    return std::uniform_int_distribution<std::size_t>(0, n - 1)(random_);
  }
  bool OneIn(std::size_t n) { return Below(n) == 0; }

  std::string From(const std::string& alphabet, std::size_t minLength, std::size_t maxLength) {
    std::string text;
    const std::size_t length = minLength + Below(maxLength - minLength + 1);
    for (std::size_t i = 0; i < length; ++i) text += alphabet[Below(alphabet.size())];
    return text;
  }

  // Blanks, line breaks and backslashes in any place, quoted stretches in
  // tokens, empty quotes and the /OPT:"..." shape; every token the line
  // opens with a quote keeps to the round-trip rule (round_trip.h).
  std::string RoundTrippingLine() {
    std::string line = Separators(0);
    const std::size_t tokens = Below(8);
    for (std::size_t i = 0; i < tokens; ++i) {
      line += Token();
      line += Separators(i + 1 == tokens ? 0 : 1);
    }
    if (OneIn(6)) line += "/X:\"" + From(kInside, 0, 6);  // a quote left open at the end
    return line;
  }

  // A token of the list, an option or an input file.
  std::string ListToken() {
    switch (Below(4)) {
      case 0:
        return "/" + From("ABCDEFabc", 1, 4) + (OneIn(2) ? ":" + From(kWord, 0, 6) : "");
      case 1:
        return "C:\\" + From(kWord, 1, 6) + ".obj";
      case 2:
        return From(kWord, 1, 6) + ".obj";
      default:
        return "\"" + From(kInside, 1, 8) + "x\"";
    }
  }

 private:
  static constexpr const char* kWord = "ab\\/:.x";
  static constexpr const char* kInside = "ab\\ \t\r\n:.x";

  std::string Separators(std::size_t minLength) { return From(" \t\r\n", minLength, 3); }

  std::string Token() {
    switch (Below(4)) {
      case 0:
        return Quoted();
      case 1:
        return "/OPT:\"" + From(kInside, 0, 6) + "\"" + From(kWord, 0, 3);
      default: {
        std::string token = From(kWord, 1, 6);
        while (OneIn(2)) token += "\"" + From(kInside, 0, 6) + "\"" + From(kWord, 0, 3);
        return token;
      }
    }
  }

  // A token that opens with a quote; a character may follow the closing
  // quote, which starts the next token.
  std::string Quoted() {
    std::string inside = From(kInside, 1, 8);
    const bool blank = inside.find_first_of(" \t") != std::string::npos;
    if (blank && inside.back() == '\\') inside += 'x';
    if (!blank) {
      for (char& c : inside) c = c == '\r' || c == '\n' ? 'x' : c;
    }
    return "\"" + inside + "\"" + From(kWord, 0, 2);
  }

  std::mt19937 random_;
};

TEST(SplitAndJoin, GeneratedLinesReadBackAsTheirTokens) {
  Generator gen(20240611);
  for (int n = 0; n < 20000; ++n) {
    const std::string line = gen.RoundTrippingLine();
    const Tokens tokens = Split(line);
    ASSERT_TRUE(RoundTrips(tokens)) << Printable(line) << " gives " << Printable(tokens);
    const std::string rebuilt = Joined(tokens);
    ASSERT_EQ(Split(rebuilt), tokens) << Printable(line) << " -> " << Printable(rebuilt);
    // Splitting is idempotent on a rejoined line: it is a fixed point.
    ASSERT_EQ(Joined(Split(rebuilt)), rebuilt) << Printable(line);
  }
}

// On lines of every kind, the tokens come back exactly when the rule says so.
TEST(SplitAndJoin, RoundTripRuleIsExact) {
  Generator gen(7);
  const int cases = 50000;
  int roundTrips = 0;
  for (int n = 0; n < cases; ++n) {
    const std::string line = gen.From("a\\\"/: \t\r\n", 0, 16);
    const Tokens tokens = Split(line);
    const std::string rebuilt = Joined(tokens);
    const bool expected = RoundTrips(tokens);
    ASSERT_EQ(Split(rebuilt) == tokens, expected)
        << Printable(line) << ": " << Printable(tokens) << " -> " << Printable(rebuilt);
    if (expected) {
      ASSERT_EQ(Joined(Split(rebuilt)), rebuilt) << Printable(line);
      ++roundTrips;
    }
  }
  // Both outcomes must be well represented for the check to mean anything.
  EXPECT_GT(roundTrips, 1000);
  EXPECT_GT(cases - roundTrips, 1000);
}

std::string Replace(std::string text, const std::string& from, const std::string& to) {
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at)) {
    text.replace(at, from.size(), to);
    at += to.size();
  }
  return text;
}

// Sections that say nothing: missing, without keys, with empty values, with
// numbers that do not start at 1, or only in a second section of the same name.
std::vector<std::string> EmptyConfigurations(const Tokens& tokens) {
  std::string names;  // entries that would match, in sections that do not count
  for (const std::string& token : tokens) {
    const std::string option = OptionNameOf(token);
    const std::string file = token.substr(token.rfind('\\') + 1);
    names += (option.empty() ? file : option) + "=x\n";
  }
  const std::string first = tokens.empty() ? "a.obj" : tokens.front();
  return {
      "",
      "[Options]\nRedirect=1\n" + names,
      "[ReplaceObj]\n[ReplaceOpt]\n[Remove]\n[Insert]\n[Append]\n[Other]\n" + names,
      "[ReplaceObj]\n" + Replace(names, "=x", "=") + "[ReplaceOpt]\n" +
          Replace(names, "=x", "=  ") + "[Remove]\n1=\n2=" + first + "\n[Insert]\n1=   \n" +
          "[Append]\n1=\"\"\n2=/X\n",
      "[ReplaceOpt]\n" + Replace(names, "=x", "=~*~") + "[Remove]\n2=" + first +
          "\n[Insert]\n0=/X\n01=/Y\n[Append]\nfirst=" + first + "\n",
      "[ReplaceObjs]\n" + names + "[Removal]\n1=" + first + "\n[Inserts]\n1=/X\n",
      "[ReplaceObj]\n[ReplaceOpt]\n[Remove]\n[Insert]\n[Append]\n[Options]\n[ReplaceObj]\n" +
          names + "[ReplaceOpt]\n" + names + "[Remove]\n1=" + first + "\n[Insert]\n1=/X\n" +
          "[Append]\n1=/Y\n",
  };
}

TEST(Passes, EmptySectionsLeaveEveryTokenUntouched) {
  Generator gen(42);
  for (int n = 0; n < 400; ++n) {
    Tokens tokens;
    const std::size_t count = gen.Below(6);
    for (std::size_t i = 0; i < count; ++i) tokens.push_back(gen.ListToken());
    for (const std::string& ini : EmptyConfigurations(tokens)) {
      FakePlatform os;
      os.AddFile("C:\\cfg\\Quillmere.inf", ini);
      const ConfigFile file(os, "C:\\cfg\\Quillmere.inf");
      TokenList list;
      list.Tokenize(Joined(tokens));
      const Tokens before = TokensOf(list);
      const std::string shown = Printable(before) + " with\n" + ini;

      for (const PassRow& pass : Passes())
        EXPECT_TRUE(pass.run(list, file, os).empty()) << SectionName(pass.pass) << ": " << shown;
      EXPECT_EQ(TokensOf(list), before) << shown;
    }
  }
}

std::vector<std::string> DialogTexts(const LinkPlan& plan) {
  std::vector<std::string> texts;
  for (const Dialog& dialog : plan.dialogs) texts.push_back(dialog.text);
  return texts;
}

// The key filter only saves lookups: every name the reader finds a value for
// passes it, and a link planned with it is the link planned without it.
TEST(KeyFilter, PlansTheLinksOfLookingUpEveryName) {
  LinkGenerator gen(16);
  int changed = 0;
  for (int n = 0; n < 700; ++n) {
    const std::string ini = gen.Ini(), line = gen.Line();
    const std::string shown = Printable(line) + " with\n" + Printable(ini);
    FakePlatform os;
    os.currentDirectory = "C:\\proj";
    os.AddFile("C:\\proj\\Quillmere.inf", ini);
    const ConfigFile file(os, "C:\\proj\\Quillmere.inf");
    for (const std::string& section : LinkGenerator::kSections) {
      const KeyFilter keys = file.Keys(section);
      for (int k = 0; k < 4; ++k) {
        const std::string key = gen.Key();
        if (file.ReadString(section, key, "").empty()) continue;
        ASSERT_TRUE(keys.MayHold(key)) << section << " " << key << " in " << shown;
      }
    }
    LinkPlan plans[2];
    for (const bool filter : {false, true}) {
      PlanningPlatform planning(os, filter);
      plans[filter] = PlanLink(planning, line, "C:\\VB98\\");
    }
    ASSERT_EQ(plans[1].commandLine, plans[0].commandLine) << shown;
    ASSERT_EQ(plans[1].changes, plans[0].changes) << shown;
    ASSERT_EQ(DialogTexts(plans[1]), DialogTexts(plans[0])) << shown;
    changed += plans[1].changes.empty() ? 0 : 1;
  }
  EXPECT_GT(changed, 80);  // enough of the links are rewritten for the check to mean anything
}

// The lines check says the reader never reads: lines that are no key, keys
// in front of the first section, keys given a second time, and every key of
// a section given a second time.
std::set<int> UnreadLines(const std::vector<Finding>& findings, const ProfileText& text) {
  std::set<int> lines;
  for (const Finding& f : findings) {
    if (f.code == FindingCode::kNotAKey || f.code == FindingCode::kKeyBeforeSection ||
        f.code == FindingCode::kKeyGivenTwice)
      lines.insert(f.line);
    if (f.code != FindingCode::kSectionGivenTwice) continue;
    for (const ProfileText::Section& section : text.Sections()) {
      if (section.line != f.line) continue;
      for (const ProfileText::Key& key : section.keys) lines.insert(key.line);
    }
  }
  return lines;
}

// One model of the reader: the link's reading of its version (in memory or
// through the fake's profile calls on the private copy), the fake's profile
// calls on the file itself and check agree on every value, and every value a
// link reads stands on a line that check does not call unread.
TEST(OneModel, TheLinkTheFakeAndCheckReadAlike) {
  LinkGenerator gen(19);
  constexpr const char* kPath = "C:\\proj\\Quillmere.inf";
  int read = 0;
  for (int n = 0; n < 400; ++n) {
    const std::string ini = gen.Ini();
    FakePlatform sys;
    sys.codePage = gen.OneIn(3) ? 932 : 1252;
    sys.AddFile(kPath, ini);
    const ConfigFile direct(sys, kPath);
    ConfigFile snapshot(sys, kPath);
    ASSERT_TRUE(snapshot.TakeSnapshot().result.ok);
    const std::set<int> unread =
        UnreadLines(CheckInf(sys, kPath, ini, nullptr), ProfileText(ini, sys.AnsiCodePage()));
    for (const std::string& section : LinkGenerator::kSections) {
      for (int k = 0; k < 6; ++k) {
        const std::string key = gen.Key();
        const std::string shown = section + " " + Printable(key) + " under code page " +
                                  std::to_string(sys.codePage) + " in\n" + Printable(ini);
        const std::string value = snapshot.ReadString(section, key, "");
        ASSERT_EQ(direct.ReadString(section, key, ""), value) << shown;
        if (value.empty()) {
          ASSERT_EQ(snapshot.LineOf(section, key), std::nullopt) << shown;
          continue;
        }
        const std::optional<int> line = snapshot.LineOf(section, key);
        ASSERT_TRUE(line) << shown;
        ASSERT_EQ(unread.count(*line), 0u) << "check calls line " << *line << " unread: " << shown;
        ++read;
      }
    }
  }
  EXPECT_GT(read, 300);  // enough values are read for the comparison to mean anything
}

}  // namespace
}  // namespace quillmere::fuzz
