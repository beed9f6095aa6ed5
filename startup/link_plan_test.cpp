/*
 * The tests plan links on a FakePlatform and compare the resulting LinkPlan, the boxes shown and
 * the clipboard with what the configuration file asks for; no linker is run. Step joins the fake
 * platform, the received line and the plan: its constructor writes the file, a test may then
 * change the environment or queue answers to boxes, and Run does the planning. Together the tests
 * cover the settings and their defaults, the dialogs with their Cancel points, and the order in
 * which the rewriting passes build on each other. The last one repeats a full rewrite under
 * several code pages.
 */
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/by_name.h"
#include "platform/double_byte_samples.h"
#include "platform/fake_platform.h"
#include "startup/link_plan.h"

namespace quillmere {
namespace {

constexpr const char* kInf = R"(C:\proj\Quillmere.inf)";
constexpr const char* kLine = R"(C:\proj\main.obj   /OUT:app.exe)";  // spacing Rebuild would change

// A set drops both the order and the number of changes, so a test can ask which passes had an
// effect without fixing how many entries matched.
std::set<Pass> PassesThatChanged(const Changes& changes) {
  std::set<Pass> passes;
  for (const Change& change : changes) passes.insert(change.pass);
  return passes;
}

// A link of `line` by the program in C:\VB98; the configuration file lies beside main.obj.
struct Step {
  // An empty text adds no file at all, which means a link without configuration, not one with an
  // empty file.
  explicit Step(const std::string& ini, std::string line = kLine) : received(std::move(line)) {
    if (!ini.empty()) os.AddFile(kInf, ini);
  }
  // False when the user cancelled.
  bool Run() {
    plan = PlanLink(os, received, R"(C:\VB98\)");
    return !plan.cancelled;
  }
  // Read from what the fake platform was asked to show, not from the dialogs noted in the plan.
  std::vector<std::string> BoxTexts() const {
    std::vector<std::string> texts;
    for (const auto& box : os.boxes) texts.push_back(box.text);
    return texts;
  }
  FakePlatform os;
  std::string received;
  LinkPlan plan;
};

// The settings dialog for a file that sets no linker, log or redirection: every value here is a
// default, with the log placed beside the file. The parts are separated by a bare carriage return,
// as SettingsText writes them.
const std::string kSettings =
    "Inf File=C:\\proj\\Quillmere.inf\rLinker=C:\\VB98\\LINK0.EXE\r"
    "Redirect=True\rOutFile=C:\\proj\\Link.log";

// PlanLink returns before the configuration step when no file is found, so redirection stays off
// and the log name empty. A file that is merely silent about them turns redirection on and names
// Link.log, as the next test shows.
TEST(PlanLink, WithoutConfigurationFileNothingChanges) {
  Step s("");
  EXPECT_TRUE(s.Run());
  EXPECT_EQ(s.plan.commandLine, kLine);
  EXPECT_EQ(s.plan.settings.linker, R"(C:\VB98\LINK0.EXE)");
  EXPECT_EQ(s.plan.configFile, "");
  EXPECT_EQ(s.plan.settings.outFile, "");
  EXPECT_FALSE(s.plan.settings.redirect);
  EXPECT_TRUE(s.os.boxes.empty());
}

TEST(PlanLink, FileWithoutOptionsGivesTheDefaults) {
  Step s("[Other]\nx=1\n");
  EXPECT_TRUE(s.Run());
  EXPECT_EQ(s.plan.configFile, kInf);
  EXPECT_EQ(s.plan.settings.linker, R"(C:\VB98\LINK0.EXE)");
  EXPECT_FALSE(s.plan.settings.verbose);
  EXPECT_TRUE(s.plan.settings.redirect);
  EXPECT_EQ(s.plan.settings.linkerTimeout, 60000);
  EXPECT_EQ(s.plan.settings.outFile, R"(C:\proj\Link.log)");
  // The three blanks inside kLine must survive: Rebuild is called only once some pass has reported
  // a change.
  EXPECT_EQ(s.plan.commandLine, kLine);
  EXPECT_TRUE(s.os.boxes.empty());
  EXPECT_FALSE(s.os.clipboard);
}

TEST(PlanLink, LinkerTimeoutTakesOnlyWholeNumbers) {
  // A value that is no whole number, or one too large for 32 bits such as 5000000000, falls back
  // to 60000 instead of being cut down to fit. 0 and -1 are valid and kept, and blanks around the
  // number are ignored.
  const std::pair<const char*, int32_t> cases[] = {
      {"abc", 60000}, {"", 60000}, {"5000000000", 60000}, {"1.5", 60000},
      {"0", 0},       {"-1", -1},  {" 250 ", 250},
  };
  for (const auto& [value, expected] : cases) {
    SCOPED_TRACE(value);
    Step s(std::string("[Options]\nLinkerTimeout=") + value + "\n");
    s.Run();
    EXPECT_EQ(s.plan.settings.linkerTimeout, expected);
  }
}

TEST(PlanLink, OutFileWithoutBackslashLiesBesideTheConfigurationFile) {
  // One backslash anywhere makes the value a path that is taken as written, so logs\l.log stays
  // relative. A forward slash does not count: logs/l.log is put behind the folder of the
  // configuration file.
  const std::pair<const char*, const char*> cases[] = {
      {"build.log", R"(C:\proj\build.log)"}, {R"(C:\logs\l.log)", R"(C:\logs\l.log)"},
      {R"(logs\l.log)", R"(logs\l.log)"},    {"logs/l.log", R"(C:\proj\logs/l.log)"},
      {"", R"(C:\proj\Link.log)"},
  };
  for (const auto& [value, expected] : cases) {
    SCOPED_TRACE(value);
    Step s(std::string("[Options]\nOutFile=") + value + "\n");
    s.Run();
    EXPECT_EQ(s.plan.settings.outFile, expected);
  }
}

TEST(PlanLink, LinkerExpandsEnvironmentReferences) {
  // Far longer than the 260 characters of a classic Windows path, so an expansion through a buffer
  // of that size would be cut short and fail the test.
  const std::string longValue(2000, 'x');
  struct Case {
    const char* name;
    const char* value;
    std::map<std::string, std::string> env;
    std::string expected;
  };
  const Case cases[] = {
      {"set", R"(%TOOLS%\LINK0.EXE)", {{"TOOLS", R"(C:\VS)"}}, R"(C:\VS\LINK0.EXE)"},
      {"not set stays as written", R"(%TOOLS%\LINK0.EXE)", {}, R"(%TOOLS%\LINK0.EXE)"},
      {"the default is expanded too", "", {}, R"(C:\VB98\LINK0.EXE)"},
      {"a long expansion is taken whole",
       "%LONG%\\L.EXE",
       {{"LONG", longValue}},
       longValue + "\\L.EXE"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Step s(std::string("[Options]\nLinker=") + c.value + "\n");
    // Replaces the whole environment, so TOOLS is certain to be unset in the case that expects the
    // reference to stay as written.
    s.os.environment = c.env;
    s.Run();
    EXPECT_EQ(s.plan.settings.linker, c.expected);
  }
}

TEST(PlanLink, RedirectVerboseAndShowCmdAreFlags) {
  Step s("[Options]\nRedirect=0\nVerbose=yes\nShowCmd=2\n");
  // ShowCmd=2 counts as set and opens a dialog, which is cancelled here. The settings can still be
  // checked, since they are read before the first dialog.
  s.os.answers = {kIdCancel};
  s.Run();
  EXPECT_FALSE(s.plan.settings.redirect);
  EXPECT_FALSE(s.plan.settings.verbose);
  EXPECT_TRUE(s.plan.settings.showCmd);
}

// Dialogs, Cancel and the rejoin. The file holds `options` plus one
// ReplaceOpt entry when `change` is set.
struct DialogCase {
  const char* name;
  const char* options;
  bool change;
  // One return value per box, in the order shown. A box with no answer queued does not count as
  // cancelled.
  std::vector<int> answers;
  std::vector<std::string> boxes;
  bool result;
  std::string cmdLineAfter;
  // False where Cancel came before the rewriting, so that no change may be reported even though
  // the file holds a rule.
  bool passesRan;
};

TEST(PlanLink, DialogsAndCancel) {
  const std::string received = std::string("Received command line:\r") + kLine;
  // Rejoining puts a single blank between the entries, so this text differs from kLine in spacing
  // as well as in the option. That shows whether the line was rebuilt.
  const std::string rejoined = R"(C:\proj\main.obj /OUT:new.exe)";
  const std::string translated = "Translated command line:\r" + rejoined;
  // Cancel acts differently by dialog. In the first two it returns before the passes, leaving the
  // line as received and no changes. In the translated dialog the line is already rebuilt, so the
  // plan keeps the new line and its changes and only its cancelled mark stops the link.
  const DialogCase cases[] = {
      {"quiet, no change", "", false, {}, {}, true, kLine, true},
      {"quiet, change: rejoined without dialog", "", true, {}, {}, true, rejoined, true},
      {"ShowCmd", "ShowCmd=1\n", false, {}, {received}, true, kLine, true},
      {"Cancel in the first dialog stops before the passes",
       "ShowCmd=1\nVerbose=1\n",
       true,
       {kIdCancel},
       {received},
       false,
       kLine,
       false},
      {"Verbose, no change: settings only, line as received",
       "Verbose=1\n",
       false,
       {},
       {kSettings},
       true,
       kLine,
       true},
      {"Verbose, change: settings then translated line",
       "Verbose=1\n",
       true,
       {},
       {kSettings, translated},
       true,
       rejoined,
       true},
      {"Cancel in the settings dialog stops before the passes",
       "Verbose=1\n",
       true,
       {kIdCancel},
       {kSettings},
       false,
       kLine,
       false},
      {"Cancel in the translated dialog",
       "Verbose=1\n",
       true,
       {kIdOk, kIdCancel},
       {kSettings, translated},
       false,
       rejoined,
       true},
      {"all three dialogs",
       "ShowCmd=1\nVerbose=1\n",
       true,
       {},
       {received, kSettings, translated},
       true,
       rejoined,
       true},
      {"a box that could not be shown is no Cancel",
       "ShowCmd=1\nVerbose=1\n",
       true,
       {0, -1, 0},
       {received, kSettings, translated},
       true,
       rejoined,
       true},
  };
  for (const DialogCase& c : cases) {
    SCOPED_TRACE(c.name);
    Step s(std::string("[Options]\n") + c.options +
           (c.change ? "[ReplaceOpt]\nOUT=new.exe\n" : ""));
    s.os.answers.assign(c.answers.begin(), c.answers.end());
    EXPECT_EQ(s.Run(), c.result);
    EXPECT_EQ(s.BoxTexts(), c.boxes);
    EXPECT_EQ(s.plan.commandLine, c.cmdLineAfter);
    EXPECT_EQ(PassesThatChanged(s.plan.changes) == std::set<Pass>{Pass::kReplaceOpt},
              c.change && c.passesRan);
    for (const auto& box : s.os.boxes) {
      EXPECT_EQ(box.caption, "Quillmere");
      // 65 is the OK and Cancel button pair (1) together with the information icon (64).
      EXPECT_EQ(box.style, 65u);
    }
  }
}

TEST(PlanLink, ShowCmdCopiesTheReceivedLine) {
  Step s("[Options]\nShowCmd=1\n[ReplaceOpt]\nOUT=new.exe\n");
  s.Run();
  // The copy is made before the passes run, so the clipboard holds the received line although the
  // rule changes /OUT.
  EXPECT_EQ(s.os.clipboard, kLine);
}

TEST(PlanLink, BusyClipboardStillShowsTheDialog) {
  Step s("[Options]\nShowCmd=1\n");
  s.os.clipboardBusy = true;
  EXPECT_TRUE(s.Run());
  EXPECT_FALSE(s.os.clipboard);
  ASSERT_EQ(s.os.boxes.size(), 1u);
  EXPECT_EQ(s.os.boxes[0].text, std::string("Received command line:\r") + kLine);
}

TEST(PlanLink, ShowCmdWithEmptyLineTouchesNothing) {
  // With no object on the line there is no folder of its own to search, so the file is added by
  // hand in C:\work. The dialog and the copy are both skipped for an empty line, even with ShowCmd
  // set.
  Step s("", "");
  s.os.AddFile(R"(C:\work\Quillmere.inf)", "[Options]\nShowCmd=1\n");
  EXPECT_TRUE(s.Run());
  EXPECT_EQ(s.plan.configFile, R"(C:\work\Quillmere.inf)");
  EXPECT_FALSE(s.os.clipboard);
  EXPECT_TRUE(s.os.boxes.empty());
}

TEST(PlanLink, EveryPassRunsAfterAnEarlyChange) {
  Step s("[ReplaceObj]\nmain.obj=patched.obj\n[Append]\n1=/RELEASE\n");
  EXPECT_TRUE(s.Run());
  // The replacement names no folder and so keeps that of the object it replaces.
  EXPECT_EQ(s.plan.commandLine, R"(C:\proj\patched.obj /OUT:app.exe /RELEASE)");
}

// Each pass works on the line as the passes before it left it, so a rule can
// name what an earlier rule put there.
TEST(PlanLink, LaterPassesSeeWhatEarlierOnesPutThere) {
  // In the last case Insert first makes the line main.obj /DEBUG /OUT:app.exe; Append then finds
  // /DEBUG there and changes it in place to /DEBUG:FULL instead of adding a second option at the
  // end. In the first case the Remove entry matches by file name alone, although the replaced
  // object carries its folder.
  const struct {
    const char* name;
    const char* ini;
    const char* expected;
  } cases[] = {
      {"a ReplaceObj value that a Remove entry names is removed",
       "[ReplaceObj]\nmain.obj=patched.obj\n[Remove]\n1=patched.obj\n", "/OUT:app.exe"},
      {"an Insert entry sets the option that ReplaceOpt changed",
       "[ReplaceOpt]\nOUT=b.exe\n[Insert]\n1=/OUT:c.exe\n", R"(C:\proj\main.obj /OUT:c.exe)"},
      {"an Append entry sets the option an Insert entry put in front",
       "[Insert]\n1=/DEBUG\n[Append]\n1=/DEBUG:FULL\n",
       R"(C:\proj\main.obj /DEBUG:FULL /OUT:app.exe)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Step s(c.ini);
    EXPECT_TRUE(s.Run());
    EXPECT_EQ(s.plan.commandLine, c.expected);
  }
}

TEST(PlanLink, ReportsWhatEachPassReturned) {
  Step s("[ReplaceObj]\nmain.obj=patched.obj\n[Remove]\n1=/NOSUCH\n[Append]\n1=/RELEASE\n");
  EXPECT_TRUE(s.Run());
  // Remove's entry matched nothing, so it changed nothing.
  EXPECT_EQ(PassesThatChanged(s.plan.changes), (std::set<Pass>{Pass::kReplaceObj, Pass::kAppend}));
}

// One link through every pass, with objects, folders, keys, entries and
// option names spelt with double-byte characters: the configuration file is
// found, each rule matches and places its files, and the line is written, as
// with plain names under a single-byte code page.
using DoubleBytePlan = ::testing::TestWithParam<DoubleByteSample>;

TEST_P(DoubleBytePlan, MatchesAndPlacesAsUnderASingleByteCodePage) {
  const DoubleByteSample& sample = GetParam();
  FakePlatform os;
  // Must be set before PlanLink, which asks the platform for the code page when it adds options
  // and rebuilds the line.
  os.codePage = sample.codePage;
  os.AddFile(Spell(sample, R"(C:\VB<so>\Quillmere.inf)"), Spell(sample, R"([Options]
OutFile=<front>.log
[ReplaceObj]
<display>.OBJ=<function>2.OBJ
<sort>.obj=D:\<pre>\<sort>.obj
[ReplaceOpt]
<lower>=1
[Remove]
1=<lower>.obj
2=/<upper>
[Insert]
1=<front>.lib
[Append]
1=<so>\<pre>.lib
2=<pre>.lib
)"));
  // Objects and options share names on purpose: removing the object <lower>.obj must leave the
  // option /<lower>, and removing the option /<upper> must leave <upper>.obj.
  const std::string line = Spell(
      sample, R"(C:\VB<so>\<display>.OBJ "C:\My Libs\<pre>" <sort>.OBJ )"
              R"(C:\VB<so>\<upper>.obj C:\VB<so>\<lower>.obj /<lower>:0 /<upper>:0 /OUT:x.exe)");
  const LinkPlan plan = PlanLink(os, line, R"(C:\VB98\)");
  EXPECT_EQ(plan.configFile, Spell(sample, R"(C:\VB<so>\Quillmere.inf)"));
  EXPECT_EQ(plan.settings.outFile, Spell(sample, R"(C:\VB<so>\<front>.log)"));
  // Entries without a folder, such as <front>.lib and the second appended library, get the folder
  // C:\VB<so>, while <so>\<pre>.lib stays as written. Appended files go behind the other files but
  // in front of the options.
  EXPECT_EQ(plan.commandLine,
            Spell(sample,
                  R"(C:\VB<so>\<front>.lib C:\VB<so>\<function>2.OBJ "C:\My Libs\<pre>" )"
                  R"(D:\<pre>\<sort>.obj C:\VB<so>\<upper>.obj <so>\<pre>.lib C:\VB<so>\<pre>.lib )"
                  R"(/<lower>:1 /OUT:x.exe)"));
}

// In Shift-JIS and GBK the second byte of a character can equal a backslash or an ASCII letter, so
// splitting paths or folding case byte by byte would break names. The single-byte sample runs the
// same steps as the baseline.
INSTANTIATE_TEST_SUITE_P(CodePages, DoubleBytePlan, ::testing::Values(kSingleByte, kShiftJis, kGbk),
                         ByName());

}  // namespace
}  // namespace quillmere
