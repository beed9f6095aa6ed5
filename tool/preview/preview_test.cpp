#include "tool/preview/preview.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/by_name.h"
#include "platform/fake_platform.h"
#include "tool/common/fake_tool_system.h"
#include "tool/tool_main.h"

namespace quillmere {
namespace {

constexpr const char* kVb = "C:\\VB98";
constexpr const char* kProject = "C:\\proj\\Quillmere.inf";

class PreviewTest : public ::testing::Test {
 protected:
  // The tool's own folder differs from the linker folder in kVb, so a path built from the wrong
  // one of the two shows in the result.
  PreviewTest() { os.executablePath = "C:\\Tools\\QuillmereTool.exe"; }
  PreviewReport Run(const std::string& line, const std::string& dir = kVb) {
    return Preview(os, sys, dir, line);
  }
  // Both names lead to one system: os is a reference bound to sys, so what a test sets through os
  // is also what the tool finds through sys. sys must stay declared first, because members are
  // initialised in the order of their declaration.
  FakeToolSystem sys;
  FakePlatform& os = sys;
};

TEST_F(PreviewTest, WithoutConfigurationTheLineGoesThroughUnchanged) {
  // The uneven blanks, the tab, the quotes and the blank at the end must all survive in the
  // command line. Only the argument list shows them resolved: /OUT:"app.exe" is read as
  // /OUT:app.exe.
  const std::string line = "a.obj   \"C:\\x y\\b.obj\"\t/OUT:\"app.exe\" ";
  const std::string out = FormatPreview(Run(line));
  EXPECT_EQ(out,
            "No Quillmere.inf found: the command line goes to the linker unchanged.\n"
            "Looked in=C:\\work\\Quillmere.inf (not there)\n"
            "Looked in=C:\\x y\\Quillmere.inf (not there)\n"
            "Looked in=C:\\VB98\\Quillmere.inf (not there)\n"
            "Inf File=\n"
            "Linker=C:\\VB98\\LINK0.EXE\n"
            "Redirect=False\n"
            "OutFile=\n"
            "LinkerTimeout=60000\n"
            "Dialogs=none\n"
            "Changed by=none\n"
            "Command line=" +
                line +
                "\n"
                "Argument 1=a.obj\n"
                "Argument 2=C:\\x y\\b.obj\n"
                "Argument 3=/OUT:app.exe\n");
}

// The commands after the link, as they would run: expanded, with the image
// in QUILLMERE_OUT and the program each starts, or that it starts none.
TEST_F(PreviewTest, ShowsTheCommandsAfterTheLink) {
  // CERT comes from the environment set below, but QUILLMERE_OUT is not set there: its value has
  // to come from the /OUT option of the planned link.
  os.AddFile(kProject, "[AfterLink]\n1=sign /f %CERT% \"%QUILLMERE_OUT%\"\n2=nowhere.exe x\n");
  os.AddFile("C:\\SDK\\sign.exe");
  os.environment["PATH"] = "C:\\SDK";
  os.environment["CERT"] = "me.pfx";
  const std::string out = FormatPreview(Run("C:\\proj\\Form1.OBJ /OUT:C:\\proj\\App.exe"));
  const std::string tail =
      "Argument 2=/OUT:C:\\proj\\App.exe\n"
      "QUILLMERE_OUT=C:\\proj\\App.exe\n"
      "AfterLink 1=sign /f me.pfx \"C:\\proj\\App.exe\" (runs C:\\SDK\\sign.exe)\n"
      "AfterLink 2=nowhere.exe x (its program is found nowhere: the link would fail)\n";
  // Only the end of the report is compared. Without the minimum, a report shorter than the tail
  // would make the unsigned subtraction wrap and substr throw; with it the whole report is
  // compared, and the test fails with its text.
  EXPECT_EQ(out.substr(out.size() - std::min(out.size(), tail.size())), tail) << out;
  EXPECT_TRUE(os.started.empty());
}

// Previewed for a link in another folder, a program named without a folder
// is never taken from that folder (a planted sign.exe there does not run),
// while one named .\\sign.exe is, as the link finds them in its own.
TEST_F(PreviewTest, FindsTheCommandsProgramAsTheLinkInItsFolderDoes) {
  os.AddFile("C:\\build\\Quillmere.inf", "[AfterLink]\n1=sign x\n2=.\\sign.exe y\n");
  os.AddFile("C:\\build\\sign.exe");
  std::string out = FormatPreview(Preview(os, sys, kVb, "Form1.OBJ /OUT:App.exe", "C:\\build"));
  EXPECT_NE(out.find("QUILLMERE_OUT=C:\\build\\App.exe\nAfterLink 1=sign x (its program is found "
                     "nowhere: the link would fail)\nAfterLink 2=.\\sign.exe y (runs "
                     "C:\\build\\sign.exe)\n"),
            std::string::npos)
      << out;
  os.AddFile("C:\\bin\\sign.exe");
  os.environment["PATH"] = "C:\\bin";
  out = FormatPreview(Preview(os, sys, kVb, "Form1.OBJ /OUT:App.exe", "C:\\build"));
  EXPECT_NE(out.find("AfterLink 1=sign x (runs C:\\bin\\sign.exe)\n"), std::string::npos) << out;
}

// A response file is read from the folder of the link previewed, and one
// that cannot be read is said to fail the link after the linker.
TEST_F(PreviewTest, ReadsTheResponseFilesOfTheLinksFolder) {
  os.AddFile("C:\\build\\Quillmere.inf", "[Image]\nNxCompat=1\n[AfterLink]\n1=x.exe\n");
  os.AddFile("C:\\build\\x.exe");
  os.AddFile("C:\\build\\P.rsp", "Form1.OBJ\r\n/OUT:\"App One.exe\"\r\n");
  os.AddFile("C:\\work\\P.rsp", "/OUT:Wrong.exe");
  std::string out = FormatPreview(Preview(os, sys, kVb, "@P.rsp", "C:\\build"));
  EXPECT_NE(out.find("Image=after the link, on C:\\build\\App One.exe\n"), std::string::npos)
      << out;
  EXPECT_NE(out.find("QUILLMERE_OUT=C:\\build\\App One.exe\n"), std::string::npos) << out;
  out = FormatPreview(Preview(os, sys, kVb, "Form1.OBJ @gone.rsp", "C:\\build"));
  const std::string unread =
      "The response file C:\\build\\gone.rsp (@gone.rsp on the command line) cannot be read: "
      "The system cannot find the file specified.";
  EXPECT_NE(out.find("Image=after the link: fails. " + unread + "\n"), std::string::npos) << out;
  EXPECT_NE(out.find("QUILLMERE_OUT=(none: " + unread + " The link fails after the linker.)\n"),
            std::string::npos)
      << out;
}

// Where a link would be refused, preview says so with the very lines an
// unattended link writes, and exits 1; it still shows what it planned.
TEST(PreviewRefusal, RefusesWhereTheLinkWouldWithTheSameText) {
  const struct {
    const char* name;
    const char* ini;  // C:\work\Quillmere.inf; empty: none
    void (*arrange)(FakePlatform&);
  } cases[] = {
      {"Unreadable", "[Options]\n",
       [](FakePlatform& os) { os.FindFile("C:\\work\\Quillmere.inf")->readError = 32; }},
      {"LinkerIsQuillmere", "[Options]\nLinker=C:\\VB98\\LINK.EXE\n",
       [](FakePlatform& os) {
         os.AddFile("C:\\VB98\\LINK.EXE");
         os.FindFile("C:\\VB98\\LINK.EXE")->version = {"Quillmere", "Quillmere", "1.0.0"};
       }},
      {"BelowAnotherRun", "", [](FakePlatform& os) { os.insideAnotherLink = true; }},
      {"LookAlikesRewritten", "[ReplaceOpt]\nOUT=b.exe\n",
       [](FakePlatform& os) { os.commandLineTailIsExact = false; }},
      {"TooLong", "",
       [](FakePlatform& os) {
         std::string ini = "[Append]\n";  // 40 options of 1000 characters
         for (int i = 1; i <= 40; ++i)
           ini +=
               std::to_string(i) + "=/O" + std::to_string(i) + ":" + std::string(990, 'X') + "\n";
         os.AddFile("C:\\work\\Quillmere.inf", ini);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto setUp = [&](FakePlatform& os) {
      if (*c.ini) os.AddFile("C:\\work\\Quillmere.inf", c.ini);
      c.arrange(os);
    };
    FakePlatform link;
    link.commandLine = "\"C:\\VB98\\LINK.EXE\" a.obj /OUT:a.exe";
    link.environment["QUILLMERE_UNATTENDED"] = "1";
    setUp(link);
    const uint32_t linkExit = Main(link);
    ASSERT_NE(linkExit, 0u);
    ASSERT_TRUE(link.started.empty());

    FakeToolSystem sys;
    FakePlatform& os = sys;
    os.executablePath = "C:\\Tools\\QuillmereTool.exe";
    setUp(os);
    sys.Add("C:\\VB98", FakeToolSystem::Folder());
    EXPECT_EQ(
        RunTool(sys, os, "QuillmereTool.exe preview --linker-dir C:\\VB98 -- a.obj /OUT:a.exe"), 1);
    std::string expected =
        "QuillmereTool: a link with this command line is refused, and the linker does not run. "
        "The link reports:\n";
    for (const char ch : link.stdErrorText) {
      if (ch != '\r') expected += ch;
    }
    EXPECT_EQ(sys.err, expected);
    EXPECT_NE(sys.out.find("Inf File="), std::string::npos) << sys.out;
  }
}

TEST_F(PreviewTest, LinkThatRunsIsNotRefused) {
  os.AddFile(kProject, "[ReplaceOpt]\nSUBSYSTEM=CONSOLE\n");
  EXPECT_FALSE(Run("C:\\proj\\a.obj /SUBSYSTEM:WINDOWS").refusal);
}

// The third place of the search is the folder LINK.EXE lives in, which is
// the --linker-dir, not the tool's own folder.
TEST_F(PreviewTest, LinkerDirIsWhereTheProgramSeemsToLive) {
  // The two timeouts tell the files apart: 5 means the linker folder was searched, 7 the tool's.
  // The line names no object, so no object's folder can supply a configuration first.
  os.AddFile("C:\\VB98\\Quillmere.inf", "[Options]\nLinkerTimeout=5\n");
  os.AddFile("C:\\Tools\\Quillmere.inf", "[Options]\nLinkerTimeout=7\n");
  const PreviewReport report = Run("/OUT:x.exe");
  EXPECT_EQ(report.plan.configFile, "C:\\VB98\\Quillmere.inf");
  EXPECT_EQ(report.plan.settings.linkerTimeout, 5);
  EXPECT_EQ(report.plan.settings.outFile, "C:\\VB98\\Link.log");
  EXPECT_EQ(Run("/OUT:x.exe", "C:\\Elsewhere").plan.settings.linker, "C:\\Elsewhere\\LINK0.EXE");
  // A drive root already ends in a backslash, and joining the name must not add a second one.
  EXPECT_EQ(Run("/OUT:x.exe", "D:\\").plan.settings.linker, "D:\\LINK0.EXE");
}

TEST_F(PreviewTest, ShowsNothingCopiesNothingStartsNothing) {
  // Verbose, ShowCmd and a replacement that applies are all needed to get the three dialogs
  // checked below.
  os.AddFile(kProject, "[Options]\nVerbose=1\nShowCmd=1\n[ReplaceOpt]\nSUBSYSTEM=CONSOLE\n");
  os.clipboard = "before";
  const PreviewReport report = Run("C:\\proj\\a.obj /SUBSYSTEM:WINDOWS");
  EXPECT_TRUE(os.boxes.empty());
  EXPECT_EQ(os.clipboard, std::optional<std::string>("before"));
  EXPECT_TRUE(os.started.empty());
  EXPECT_TRUE(os.openHandles.empty());
  std::vector<DialogKind> kinds;
  for (const Dialog& dialog : report.plan.dialogs) kinds.push_back(dialog.kind);
  EXPECT_EQ(kinds, (std::vector<DialogKind>{DialogKind::kReceivedCommandLine, DialogKind::kSettings,
                                            DialogKind::kTranslatedCommandLine}));
  // The plan records that a link would copy the line, while the clipboard itself still holds the
  // text put there before the preview.
  EXPECT_TRUE(report.plan.copiedToClipboard);
  EXPECT_EQ(report.plan.commandLine, "C:\\proj\\a.obj /SUBSYSTEM:CONSOLE");
}

struct LineCase {
  const char* name;
  std::string config;
  std::string line;
  std::string commandLine;  // what the linker receives
  std::string dialogs;
  std::string changedBy;
};

// The fixture already derives from testing::Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class PreviewLine : public PreviewTest, public ::testing::WithParamInterface<LineCase> {};

TEST_P(PreviewLine, IsWhatTheLinkerWouldReceive) {
  os.AddFile(kProject, GetParam().config);
  const PreviewReport report = Run(GetParam().line);
  EXPECT_EQ(report.plan.commandLine, GetParam().commandLine);
  const std::string out = FormatPreview(report);
  // The line breaks on both sides make the whole report line count: an expected "Append" does not
  // match "ReplaceObj, Append".
  EXPECT_NE(out.find("\nDialogs=" + GetParam().dialogs + "\n"), std::string::npos) << out;
  EXPECT_NE(out.find("\nChanged by=" + GetParam().changedBy + "\n"), std::string::npos) << out;
}

// Several rows depend on details of the passes. An appended object goes behind the objects and
// gets their folder, whereas an appended option goes to the end. The report follows the order in
// which passes run, not that of the sections, and leaves out a pass that changed nothing. With
// Verbose alone the settings are shown; the translated line joins them once a pass has changed
// something.
INSTANTIATE_TEST_SUITE_P(
    Cases, PreviewLine,
    ::testing::Values(
        // A pass that finds nothing to do leaves the line as received.
        LineCase{"NothingMatches", "[Remove]\n1=/MAP\n", "C:\\proj\\a.obj   /DEBUG",
                 "C:\\proj\\a.obj   /DEBUG", "none", "none"},
        // Without dialogs the line is still rejoined, and the report says by what.
        LineCase{"RewrittenWithoutDialogs", "[Append]\n1=x.obj\n", "C:\\proj\\a.obj   /DEBUG",
                 "C:\\proj\\a.obj C:\\proj\\x.obj /DEBUG", "none", "Append"},
        LineCase{"SeveralPassesInTheirOrder",
                 "[Append]\n1=/RELEASE\n[Remove]\n1=/NOSUCH\n[ReplaceObj]\na.obj=b.obj\n",
                 "C:\\proj\\a.obj /DEBUG", "C:\\proj\\b.obj /DEBUG /RELEASE", "none",
                 "ReplaceObj, Append"},
        LineCase{"SettingsDialogOnly", "[Options]\nVerbose=1\n", "C:\\proj\\a.obj",
                 "C:\\proj\\a.obj", "Settings", "none"},
        LineCase{"SettingsAndTranslatedLine", "[Options]\nVerbose=1\n[ReplaceOpt]\nOUT=b.exe\n",
                 "C:\\proj\\a.obj /OUT:a.exe", "C:\\proj\\a.obj /OUT:b.exe",
                 "Settings, Translated command line", "ReplaceOpt"},
        LineCase{"ReceivedLineOnly", "[Options]\nShowCmd=1\n[Insert]\n1=/NOLOGO\n",
                 "C:\\proj\\a.obj", "C:\\proj\\a.obj /NOLOGO",
                 "Received command line (copied to the clipboard)", "Insert"},
        // A later entry that finds nothing does not undo an earlier removal.
        LineCase{"RemovalBeforeAnEntryThatFindsNothing", "[Remove]\n1=/DEBUG\n2=/NOSUCH\n",
                 "C:\\proj\\a.obj   /DEBUG", "C:\\proj\\a.obj", "none", "Remove"},
        LineCase{"VerboseZeroIsNoDialog", "[Options]\nVerbose=0\n[Remove]\n1=/DEBUG\n",
                 "C:\\proj\\a.obj /DEBUG", "C:\\proj\\a.obj", "none", "Remove"},
        // A link never receives blanks in front of its arguments: they go
        // with the blanks behind the program's own name.
        LineCase{"LeadingBlanksGoAsInALink", "", " \t C:\\proj\\a.obj  /DEBUG",
                 "C:\\proj\\a.obj  /DEBUG", "none", "none"}),
    ByName());

TEST(FormatPreviewTest, NamesThePassesBySectionInTheOrderTheyRun) {
  PreviewReport report;
  report.plan.configFile = "C:\\proj\\Quillmere.inf";
  // Only the pass of each change matters to these checks; the other values are filler.
  const auto changesBy = [](std::vector<Pass> passes) {
    Changes changes;
    for (Pass pass : passes) changes.push_back({pass, "1", "a", "b", 0});
    return changes;
  };
  // Two changes by ReplaceObj must yield its name once.
  report.plan.changes =
      changesBy({Pass::kReplaceObj, Pass::kReplaceObj, Pass::kRemove, Pass::kInsert});
  EXPECT_NE(FormatPreview(report).find("\nChanged by=ReplaceObj, Remove, Insert\n"),
            std::string::npos);
  report.plan.changes = changesBy({Pass::kReplaceOpt, Pass::kAppend});
  EXPECT_NE(FormatPreview(report).find("\nChanged by=ReplaceOpt, Append\n"), std::string::npos);
  report.plan.changes = {};
  EXPECT_NE(FormatPreview(report).find("\nChanged by=none\n"), std::string::npos);
}

}  // namespace
}  // namespace quillmere
