/*
 * Checks the preview of a link on faked systems, from the search for Quillmere.inf to the printed
 * report. The fixture's Run hands a command line to Preview together with a linker folder, and the
 * tests read either the returned plan or the text FormatPreview makes of it. What a test puts into
 * the fake platform must be there before Run, since the plan is worked out from it during that
 * call. The last test skips planning and fills in a report by hand, to examine the formatting
 * alone.
 */
#include "tool/preview.h"

#include <gtest/gtest.h>

#include "platform/by_name.h"
#include "platform/fake_platform.h"
#include "tool/fake_tool_system.h"

namespace quillmere {
namespace {

constexpr const char* kVb = "C:\\VB98";
constexpr const char* kProject = "C:\\proj\\Quillmere.inf";

class PreviewTest : public ::testing::Test {
 protected:
  // With the tool placed outside the linker folder, the tests can tell which of the two a path was
  // derived from.
  PreviewTest() { os.executablePath = "C:\\Tools\\QuillmereTool.exe"; }
  PreviewReport Run(const std::string& line, const std::string& dir = kVb) {
    return Preview(os, sys, dir, line);
  }
  // The platform and the tool system are two separate objects here. Files, clipboard and
  // environment of the planned link belong to os; sys is only passed along to Preview.
  FakePlatform os;
  FakeToolSystem sys;
};

TEST_F(PreviewTest, WithoutConfigurationTheLineGoesThroughUnchanged) {
  const std::string line = "a.obj   \"C:\\x y\\b.obj\"\t/OUT:\"app.exe\" ";
  const std::string out = FormatPreview(Run(line));
  // The report is compared whole, so a new, missing or reordered item fails here. With no
  // configuration the file and log names stay empty, the linker is still LINK0.EXE in the linker
  // folder, and the timeout shows its default of 60000.
  EXPECT_EQ(out,
            "No Quillmere.inf found: the command line goes to the linker unchanged.\n"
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

TEST_F(PreviewTest, ConfigurationThatCannotBeReadIsSaidToFailTheLink) {
  os.AddFile(kProject, "[Options]\nLinkerTimeout=5\n");
  // The file has to be added first, as the error is set on the entry that FindFile returns. It is
  // found but not readable, which the report must keep apart from a file that does not exist.
  os.FindFile(kProject)->readError = 32;
  const std::string out = FormatPreview(Run("C:\\proj\\a.obj"));
  // Only the lines ahead of "Redirect=" are compared. Should that item be missing, find gives
  // npos, substr returns the whole report, and the comparison fails.
  EXPECT_EQ(out.substr(0, out.find("Redirect=")),
            "Quillmere.inf cannot be read (error 32): a link fails, and the linker does not run.\n"
            "Inf File=C:\\proj\\Quillmere.inf\n"
            "Linker=C:\\VB98\\LINK0.EXE\n");
}

// The third place of the search is the folder LINK.EXE lives in, which is
// the --linker-dir, not the tool's own folder.
TEST_F(PreviewTest, LinkerDirIsWhereTheProgramSeemsToLive) {
  os.AddFile("C:\\VB98\\Quillmere.inf", "[Options]\nLinkerTimeout=5\n");
  os.AddFile("C:\\Tools\\Quillmere.inf", "[Options]\nLinkerTimeout=7\n");
  const PreviewReport report = Run("/OUT:x.exe");
  EXPECT_EQ(report.plan.configFile, "C:\\VB98\\Quillmere.inf");
  EXPECT_EQ(report.plan.settings.linkerTimeout, 5);
  // The configuration sets no log file, so this is the default name, placed in the linker folder
  // like the configuration itself.
  EXPECT_EQ(report.plan.settings.outFile, "C:\\VB98\\Link.log");
  EXPECT_EQ(Run("/OUT:x.exe", "C:\\Elsewhere").plan.settings.linker, "C:\\Elsewhere\\LINK0.EXE");
  EXPECT_EQ(Run("/OUT:x.exe", "D:\\").plan.settings.linker, "D:\\LINK0.EXE");
}

TEST_F(PreviewTest, ShowsNothingCopiesNothingStartsNothing) {
  os.AddFile(kProject, "[Options]\nVerbose=1\nShowCmd=1\n[ReplaceOpt]\nSUBSYSTEM=CONSOLE\n");
  // A known text in the clipboard makes a stray copy visible: planning must leave it as it is,
  // even though the plan says a link would copy.
  os.clipboard = "before";
  const PreviewReport report = Run("C:\\proj\\a.obj /SUBSYSTEM:WINDOWS");
  EXPECT_TRUE(os.boxes.empty());
  EXPECT_EQ(os.clipboard, std::optional<std::string>("before"));
  EXPECT_TRUE(os.started.empty());
  EXPECT_TRUE(os.openHandles.empty());
  std::vector<DialogKind> kinds;
  for (const Dialog& dialog : report.plan.dialogs) kinds.push_back(dialog.kind);
  // The order counts as well: the line as received, then the settings, then the line after the
  // replacement.
  EXPECT_EQ(kinds, (std::vector<DialogKind>{DialogKind::kReceivedCommandLine, DialogKind::kSettings,
                                            DialogKind::kTranslatedCommandLine}));
  EXPECT_TRUE(report.plan.copiedToClipboard);
  EXPECT_EQ(report.plan.commandLine, "C:\\proj\\a.obj /SUBSYSTEM:CONSOLE");
}

// One row of the table below: the configuration is written to kProject, and dialogs and changedBy
// are the exact texts expected behind "Dialogs=" and "Changed by=", with "none" for an empty list.
struct LineCase {
  const char* name;
  std::string config;
  std::string line;
  std::string commandLine;  // what the linker receives
  std::string dialogs;
  std::string changedBy;
};

class PreviewLine : public PreviewTest, public ::testing::WithParamInterface<LineCase> {};

TEST_P(PreviewLine, IsWhatTheLinkerWouldReceive) {
  // The file is written even when the row's configuration is empty, so LeadingBlanksGoAsInALink
  // runs with an empty file rather than with none.
  os.AddFile(kProject, GetParam().config);
  const PreviewReport report = Run(GetParam().line);
  EXPECT_EQ(report.plan.commandLine, GetParam().commandLine);
  const std::string out = FormatPreview(report);
  EXPECT_NE(out.find("\nDialogs=" + GetParam().dialogs + "\n"), std::string::npos) << out;
  EXPECT_NE(out.find("\nChanged by=" + GetParam().changedBy + "\n"), std::string::npos) << out;
}

// Blanks show whether a line was rebuilt: three in a row survive when no pass changes anything, as
// in NothingMatches, and shrink to one when a pass does, as in RewrittenWithoutDialogs. Rows that
// need kProject to take effect name an object in C:\proj for that reason.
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
  // Builds a change list with one entry per pass given, repeats included, so that the formatter
  // has duplicates to merge.
  const auto changesBy = [](std::vector<Pass> passes) {
    Changes changes;
    for (Pass pass : passes) changes.push_back({pass, "1", "a", "b", 0});
    return changes;
  };
  report.plan.changes =
      changesBy({Pass::kReplaceObj, Pass::kReplaceObj, Pass::kRemove, Pass::kInsert});
  EXPECT_NE(FormatPreview(report).find("\nChanged by=ReplaceObj, Remove, Insert\n"),
            std::string::npos);
  // The same report is used again, and assigning replaces the earlier list, so no pass named above
  // may turn up here.
  report.plan.changes = changesBy({Pass::kReplaceOpt, Pass::kAppend});
  EXPECT_NE(FormatPreview(report).find("\nChanged by=ReplaceOpt, Append\n"), std::string::npos);
  report.plan.changes = {};
  EXPECT_NE(FormatPreview(report).find("\nChanged by=none\n"), std::string::npos);
}

}  // namespace
}  // namespace quillmere
