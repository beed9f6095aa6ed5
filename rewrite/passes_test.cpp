#include "rewrite/passes.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/by_name.h"
#include "platform/double_byte_samples.h"
#include "platform/fake_platform.h"

namespace quillmere {
namespace {

using Tokens = std::vector<std::string>;
using PassRun = std::function<Changes(TokenList&, const ConfigFile&, PassRoles&)>;

// One pass over `before` with the configuration file C:\cfg\Quillmere.inf
// holding `ini`; the current directory is C:\work.
struct PassCase {
  const char* name;
  Tokens before;
  std::string ini;
  Tokens after;
  // True when the pass returns at least one change. This is not the same as different tokens:
  // a.obj replaced by a.obj leaves the list equal and still gives true.
  bool result;
  // Paths whose full form the fake refuses to give. A token listed here makes the path splitter
  // throw; the configuration file's own path listed here leaves its directory unknown.
  std::vector<std::string> badPaths = {};
};

// Copies the tokens into a plain vector, which gtest can compare and print element by element.
Tokens ListOf(const TokenList& t) {
  Tokens out;
  for (int32_t i = 0; i < t.Count(); ++i) out.push_back(t.Token(i));
  return out;
}

void Check(const PassRun& pass, const PassCase& c, unsigned codePage = 1252) {
  SCOPED_TRACE(c.name);
  FakePlatform os;
  os.codePage = codePage;
  os.AddFile(R"(C:\cfg\Quillmere.inf)", c.ini);
  for (const std::string& p : c.badPaths) os.fullPathFailures[p] = 123;
  const ConfigFile file(os, R"(C:\cfg\Quillmere.inf)");
  TokenList tokens;
  for (const std::string& t : c.before) tokens.Insert(t, tokens.Count());
  PassRoles roles(os);
  EXPECT_EQ(!pass(tokens, file, roles).empty(), c.result);
  EXPECT_EQ(ListOf(tokens), c.after);
}

const PassRun kReplaceObjects = ReplaceObjects;
const PassRun kReplaceOptions = [](TokenList& t, const ConfigFile& f, PassRoles&) {
  return ReplaceOptions(t, f);
};
const PassRun kRemoveEntries = RemoveEntries;
const PassRun kInsert = [](TokenList& t, const ConfigFile& f, PassRoles& roles) {
  return AddEntries(t, f, roles, Placement::kInsert);
};
const PassRun kAppend = [](TokenList& t, const ConfigFile& f, PassRoles& roles) {
  return AddEntries(t, f, roles, Placement::kAppend);
};

TEST(ReplaceObjects, ExchangesFilesByName) {
  const std::string section = "[ReplaceObj]\nmain.obj=patched.obj\nutil.obj=D:\\lib\\util2.obj\n";
  // Two rows rest on how a token is split. /OUT:C:\proj\app.exe is treated as a path like any
  // other token, so its directory becomes C:\OUT:C:\proj and new.exe is put behind that. For
  // bad.obj the split throws inside the loop; the catch belongs to that one token, so main.obj
  // behind it is still replaced.
  const PassCase cases[] = {
      {"worked example",
       {R"(C:\proj\MAIN.OBJ)", "util.obj", "main.obj", R"(C:\proj\other.obj)",
        R"(/OUT:C:\proj\app.exe)"},
       section,
       {R"(C:\proj\patched.obj)", R"(D:\lib\util2.obj)", R"(C:\work\patched.obj)",
        R"(C:\proj\other.obj)", R"(/OUT:C:\proj\app.exe)"},
       true},
      {"no key matches", {R"(C:\proj\other.obj)"}, section, {R"(C:\proj\other.obj)"}, false},
      {"empty list", {}, section, {}, false},
      {"an empty token stays", {""}, section, {""}, false},
      {"a relative value with a backslash is taken as written",
       {R"(C:\proj\a.obj)"},
       "[ReplaceObj]\na.obj=..\\lib\\x.obj\n",
       {R"(..\lib\x.obj)"},
       true},
      {"a forward slash is no separator",
       {R"(C:\proj\a.obj)"},
       "[ReplaceObj]\na.obj=sub/new.obj\n",
       {R"(C:\proj\sub/new.obj)"},
       true},
      {"the same text still counts as a change",
       {R"(C:\proj\a.obj)"},
       "[ReplaceObj]\na.obj=a.obj\n",
       {R"(C:\proj\a.obj)"},
       true},
      {"an option is looked up by the file name of its path form",
       {R"(/OUT:C:\proj\app.exe)"},
       "[ReplaceObj]\napp.exe=new.exe\n",
       {R"(C:\OUT:C:\proj\new.exe)"},
       true},
      {"a token without a path does not block the next",
       {"bad.obj", "main.obj"},
       section,
       {"bad.obj", R"(C:\work\patched.obj)"},
       true,
       {"bad.obj"}},
      {"a value with a space stays one token",
       {"a.obj"},
       "[ReplaceObj]\na.obj=C:\\my dir\\a.obj\n",
       {R"(C:\my dir\a.obj)"},
       true},
  };
  for (const PassCase& c : cases) Check(kReplaceObjects, c);
}

TEST(ReplaceOptions, SetsOptionValuesByName) {
  // VERSION= has nothing behind the equals sign, and the cases expect its option to stay as it
  // was, just as with a missing key.
  const std::string section = "[ReplaceOpt]\nOUT=C:\\out\\new.exe\nDEBUG=FULL\nVERSION=\n";
  // The marker row uses the very text the pass passes as its default, so the value cannot be told
  // from a missing key. In the last row no token yields an option name, -OUT:a included, and the
  // pass skips them before any lookup.
  const PassCase cases[] = {
      {"worked example",
       {"a.obj", "/out:app.exe", "/DEBUG", "/VERSION:2.5", "/OUT:second.exe"},
       section,
       {"a.obj", R"(/out:C:\out\new.exe)", "/DEBUG:FULL", "/VERSION:2.5", R"(/OUT:C:\out\new.exe)"},
       true},
      {"empty list", {}, section, {}, false},
      {"an empty value does nothing", {"/VERSION:2.5"}, section, {"/VERSION:2.5"}, false},
      {"the marker as value does nothing",
       {"/MAP:x"},
       "[ReplaceOpt]\nMAP=~*~\n",
       {"/MAP:x"},
       false},
      {"tokens without option name are not looked up",
       {"/", "/:x", "-OUT:a", "", "OUT"},
       "[ReplaceOpt]\nOUT=b\n",
       {"/", "/:x", "-OUT:a", "", "OUT"},
       false},
  };
  for (const PassCase& c : cases) Check(kReplaceOptions, c);
}

TEST(RemoveEntries, TakesOutTheFirstMatchOfEachEntry) {
  const Tokens example = {R"(C:\proj\main.obj)", R"(C:\proj\util.obj)", "util.obj",        "/DEBUG",
                          R"(/LIBPATH:C:\a)",    R"(C:\proj\late.obj)", R"(/LIBPATH:C:\b)"};
  // The gap row ends at the missing 3, so 4=c.obj is not read. In the row without options the
  // boundary equals the token count: /a searches an empty range, while the entry / has no option
  // name, counts as a file and removes the token /.
  const PassCase cases[] = {
      {"worked example",
       example,
       "[Remove]\n1=util.obj\n2=/libpath:C:\\other\n3=late.obj\n4=til.obj\n5=C:\\PROJ\\MAIN.OBJ\n",
       {"util.obj", "/DEBUG", R"(C:\proj\late.obj)", R"(/LIBPATH:C:\b)"},
       true},
      {"a gap ends the list",
       {"a.obj", "b.obj", "c.obj"},
       "[Remove]\n1=a.obj\n2=b.obj\n4=c.obj\n",
       {"c.obj"},
       true},
      {"one entry per occurrence",
       {"x.obj", "/LIBPATH:a", "/LIBPATH:b", "/LIBPATH:c"},
       "[Remove]\n1=/LIBPATH\n2=/LIBPATH\n",
       {"x.obj", "/LIBPATH:c"},
       true},
      {"boundary 0: file entries find nothing",
       {"/DEBUG", "a.obj"},
       "[Remove]\n1=a.obj\n",
       {"/DEBUG", "a.obj"},
       false},
      {"no option: every token is a file, option entries find nothing",
       {"a.obj", "/"},
       "[Remove]\n1=/a\n2=/\n",
       {"a.obj"},
       true},
      {"a full-path entry is not made absolute",
       {R"(C:\proj\obj\main.obj)"},
       "[Remove]\n1=obj\\main.obj\n",
       {R"(C:\proj\obj\main.obj)"},
       false},
      {"only a backslash separates a bare name",
       {"C:/x/main.obj", "C:main.obj", "main.obj"},
       "[Remove]\n1=main.obj\n",
       {"C:/x/main.obj", "C:main.obj"},
       true},
      {"a file entry leaves an option whose value ends in its name",
       {"a.obj", R"(/DEF:C:\p\x.def)"},
       "[Remove]\n1=x.def\n",
       {"a.obj", R"(/DEF:C:\p\x.def)"},
       false},
      {"an entry that finds nothing keeps an earlier removal",
       {"a.obj", "b.obj"},
       "[Remove]\n1=a.obj\n2=nosuch.obj\n",
       {"b.obj"},
       true},
      {"every letter's case is folded, z and Z too",
       {"ZLIB.OBJ", "/Zi", "/OPT:REF"},
       "[Remove]\n1=zlib.obj\n2=/zI\n",
       {"/OPT:REF"},
       true},
      {"empty list", {}, "[Remove]\n1=a.obj\n", {}, false},
      {"no section", {"a.obj"}, "", {"a.obj"}, false},
  };
  for (const PassCase& c : cases) Check(kRemoveEntries, c);
}

// In the worked example the boundary starts at 2. first.lib goes to index 0 and moves it to 3,
// where /MAP is put. second.lib goes to 0 and moves it to 4. /out:final.exe overwrites
// /OUT:app.exe where it stands, and /STACK:65536 goes to 4, in front of /MAP. New entries of a
// group therefore end up in reverse order.
TEST(AddEntries, InsertsAtTheFrontOfEachGroup) {
  // Entries without an option name, such as / or /:x, are placed as files in the configuration
  // directory. In the last row the path of the configuration file itself cannot be resolved, so
  // there is no directory to put in front and the entry stays as written.
  const PassCase cases[] = {
      {"worked example",
       {R"(C:\proj\main.obj)", R"(C:\proj\util.obj)", "/OUT:app.exe", "/DEBUG"},
       "[Insert]\n1=first.lib\n2=/MAP\n3=D:\\x\\second.lib\n4=/out:final.exe\n5=/STACK:65536\n",
       {R"(D:\x\second.lib)", R"(C:\cfg\first.lib)", R"(C:\proj\main.obj)", R"(C:\proj\util.obj)",
        "/STACK:65536", "/MAP", "/out:final.exe", "/DEBUG"},
       true},
      {"empty list: reverse key order within each group",
       {},
       "[Insert]\n1=/A\n2=a.obj\n3=/B\n4=b.obj\n",
       {R"(C:\cfg\b.obj)", R"(C:\cfg\a.obj)", "/B", "/A"},
       true},
      {"new options on a list without options go to the end",
       {"x.obj"},
       "[Insert]\n1=/A\n2=/B\n",
       {"x.obj", "/B", "/A"},
       true},
      {"later entry of the same name wins",
       {"/OUT:a"},
       "[Insert]\n1=/OUT:b\n2=/out:c\n",
       {"/out:c"},
       true},
      {"/, /:x and lib/x.lib are files in the configuration directory",
       {},
       "[Insert]\n1=/\n2=/:x\n3=lib/x.lib\n",
       {R"(C:\cfg\lib/x.lib)", R"(C:\cfg\/:x)", R"(C:\cfg\/)"},
       true},
      {"an option entry never merges with the old value",
       {"/OUT:app.exe"},
       "[Insert]\n1=/OUT\n",
       {"/OUT"},
       true},
      {"overwriting with the same text still counts",
       {"/MAP"},
       "[Insert]\n1=/MAP\n",
       {"/MAP"},
       true},
      {"an entry with a space is one token",
       {},
       "[Insert]\n1=C:\\my dir\\a.lib\n",
       {R"(C:\my dir\a.lib)"},
       true},
      {"a file entry leaves an option whose value ends in its name",
       {"a.obj", R"(/DEF:C:\p\x.def)"},
       "[Insert]\n1=x.def\n",
       {R"(C:\cfg\x.def)", "a.obj", R"(/DEF:C:\p\x.def)"},
       true},
      {"empty section", {"a.obj"}, "[Insert]\n", {"a.obj"}, false},
      {"first key missing", {"a.obj"}, "[Insert]\n2=b.obj\n", {"a.obj"}, false},
      {"configuration directory unknown: entry as written",
       {},
       "[Insert]\n1=a.obj\n",
       {"a.obj"},
       true,
       {R"(C:\cfg\Quillmere.inf)"}},
  };
  for (const PassCase& c : cases) Check(kInsert, c);
}

// In the worked example four files put the boundary at 4. extra.obj goes there and moves it to 5,
// where more.obj follows, so files keep the order of their entries. /MAP:app.map replaces /MAP in
// place, and /RELEASE finds no option of its name and goes to the end.
TEST(AddEntries, AppendsAtTheBackOfEachGroup) {
  // In the row that starts with /MAP the boundary is 0, as the first token is already an option.
  // /OUT:a is new and goes to the end; /map:m then replaces the token at index 0.
  const PassCase cases[] = {
      {"worked example",
       {R"(D:\x\second.lib)", R"(C:\cfg\first.lib)", R"(C:\proj\main.obj)", R"(C:\proj\util.obj)",
        "/STACK:65536", "/MAP", "/out:final.exe", "/DEBUG"},
       "[Append]\n1=extra.obj\n2=/MAP:app.map\n3=more.obj\n4=/RELEASE\n",
       {R"(D:\x\second.lib)", R"(C:\cfg\first.lib)", R"(C:\proj\main.obj)", R"(C:\proj\util.obj)",
        R"(C:\cfg\extra.obj)", R"(C:\cfg\more.obj)", "/STACK:65536", "/MAP:app.map",
        "/out:final.exe", "/DEBUG", "/RELEASE"},
       true},
      {"empty list: key order, files in front of options",
       {},
       "[Append]\n1=/A\n2=a.obj\n3=/B\n4=b.obj\n",
       {R"(C:\cfg\a.obj)", R"(C:\cfg\b.obj)", "/A", "/B"},
       true},
      {"without options the first file goes to the end",
       {"x.obj"},
       "[Append]\n1=y.obj\n",
       {"x.obj", R"(C:\cfg\y.obj)"},
       true},
      {"an option before the boundary is not overwritten",
       {"/MAP", "x.obj"},
       "[Append]\n1=/OUT:a\n2=/map:m\n",
       {"/map:m", "x.obj", "/OUT:a"},
       true},
      {"a file entry leaves an option whose value ends in its name",
       {"a.obj", R"(/DEF:C:\p\x.def)"},
       "[Append]\n1=x.def\n",
       {"a.obj", R"(C:\cfg\x.def)", R"(/DEF:C:\p\x.def)"},
       true},
      {"files are not checked for duplicates",
       {"D:\\a.obj"},
       "[Append]\n1=D:\\a.obj\n",
       {"D:\\a.obj", "D:\\a.obj"},
       true},
  };
  for (const PassCase& c : cases) Check(kAppend, c);
}

// Each change names the rule that made it, the token before and after, and
// where the token is: what the record of a link and the preview show.
TEST(Changes, NameTheRuleTheTokensAndThePlace) {
  struct Case {
    const char* name;
    PassRun pass;
    Tokens before;
    std::string ini;
    Changes changes;
  };
  const std::string obj = R"(C:\proj\main.obj)";
  const Case cases[] = {
      {"ReplaceObj by the token's file name",
       kReplaceObjects,
       {"/DEBUG", obj},
       "[ReplaceObj]\nMAIN.OBJ=patched.obj\n",
       {{Pass::kReplaceObj, "main.obj", obj, R"(C:\proj\patched.obj)", 1}}},
      {"ReplaceOpt by the option's name",
       kReplaceOptions,
       {obj, "/subsystem:windows"},
       "[ReplaceOpt]\nSUBSYSTEM=CONSOLE\n",
       {{Pass::kReplaceOpt, "subsystem", "/subsystem:windows", "/subsystem:CONSOLE", 1}}},
      {"Remove: only the entries that took a token out, where it was",
       kRemoveEntries,
       {obj, "/DEBUG", "/MAP"},
       "[Remove]\n1=/NOSUCH\n2=/map\n3=main.obj\n",
       {{Pass::kRemove, "2", "/MAP", std::nullopt, 2}, {Pass::kRemove, "3", obj, std::nullopt, 0}}},
      {"Insert: an option set in place, a file put first",
       kInsert,
       {obj, "/OUT:a.exe"},
       "[Insert]\n1=/OUT:b.exe\n2=extra.obj\n",
       {{Pass::kInsert, "1", "/OUT:a.exe", "/OUT:b.exe", 1},
        {Pass::kInsert, "2", std::nullopt, R"(C:\cfg\extra.obj)", 0}}},
      {"Append: an option at the end, a file behind the leading files",
       kAppend,
       {obj, "/OUT:a.exe"},
       "[Append]\n1=/RELEASE\n2=extra.obj\n",
       {{Pass::kAppend, "1", std::nullopt, "/RELEASE", 2},
        {Pass::kAppend, "2", std::nullopt, R"(C:\cfg\extra.obj)", 1}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakePlatform os;
    os.AddFile(R"(C:\cfg\Quillmere.inf)", c.ini);
    const ConfigFile file(os, R"(C:\cfg\Quillmere.inf)");
    TokenList tokens;
    for (const std::string& t : c.before) tokens.Insert(t, tokens.Count());
    PassRoles roles(os);
    EXPECT_EQ(c.pass(tokens, file, roles), c.changes);
  }
}

// Matching of entries and names under a double-byte code page: a second byte
// 0x5C is no backslash in front of a bare name, and second bytes are never
// folded, so that names differing only there stay apart.
using DoubleBytePasses = ::testing::TestWithParam<DoubleByteSample>;

TEST_P(DoubleBytePasses, BareNamesNeedABackslashOfTheirOwn) {
  const DoubleByteSample& sample = GetParam();
  // What follows the first character of <display>, whose second byte is 0x5C.
  const std::string rest = sample.display.substr(2);
  // The bytes of this name also end in 0x5C followed by the entry. A test of the single byte in
  // front would match here first and remove this file instead of the second one.
  const std::string whole = Spell(sample, R"(C:\p\<display>.OBJ)");
  Check(kRemoveEntries,
        {"the entry names the second file only",
         {whole, R"(C:\p\)" + rest + ".obj"},
         "[Remove]\n1=" + rest + ".OBJ\n",
         {whole},
         true},
        sample.codePage);
}

// The case `c` with its names spelt in `sample`.
PassCase Spelled(const DoubleByteSample& sample, const PassCase& c) {
  // Works on a copy, so the table stays usable for another sample. The bad paths are not respelt.
  PassCase spelled = c;
  for (std::string& t : spelled.before) t = Spell(sample, t);
  spelled.ini = Spell(sample, c.ini);
  for (std::string& t : spelled.after) t = Spell(sample, t);
  return spelled;
}

// Each upper name stands in front of its lower one. If second bytes were folded, the first match
// would be the upper name, and the wrong token would go.
TEST_P(DoubleBytePasses, SecondBytesAreNotFolded) {
  const DoubleByteSample& sample = GetParam();
  const PassCase removals[] = {
      {"a file entry removes only its own name",
       {"<upper>.obj", "<lower>.obj", R"(C:\p\<upper>.obj)", R"(C:\p\<lower>.OBJ)"},
       "[Remove]\n1=<lower>.obj\n2=<lower>.OBJ\n",
       {"<upper>.obj", R"(C:\p\<upper>.obj)"},
       true},
      {"an option entry removes only its own name",
       {"a.obj", "/<upper>:1", "/<lower>:2"},
       "[Remove]\n1=/<lower>\n",
       {"a.obj", "/<upper>:1"},
       true},
  };
  for (const PassCase& c : removals) Check(kRemoveEntries, Spelled(sample, c), sample.codePage);
  // /<lower>:2 must not find /<upper>:1, so it is added at the end, at index 3. /out:y then shows
  // that ordinary letters are still folded: it replaces /OUT:x at index 2.
  const PassCase appended = {"an added option replaces only its own name",
                             {"a.obj", "/<upper>:1", "/OUT:x"},
                             "[Append]\n1=/<lower>:2\n2=/out:y\n",
                             {"a.obj", "/<upper>:1", "/out:y", "/<lower>:2"},
                             true};
  Check(kAppend, Spelled(sample, appended), sample.codePage);
}

INSTANTIATE_TEST_SUITE_P(CodePages, DoubleBytePasses,
                         ::testing::Values(kSingleByte, kShiftJis, kGbk), ByName());

}  // namespace
}  // namespace quillmere
