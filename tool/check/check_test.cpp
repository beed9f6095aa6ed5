// QuillmereTool check as a script or a user meets it: the places a link looks
// in, the files there that it does not read, the exit codes, the JSON.
#include "tool/check/check.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/by_name.h"
#include "tool/common/fake_tool_system.h"
#include "tool/tool_main.h"

namespace quillmere {
namespace {

constexpr const char* kLine = "C:\\proj\\Form1.OBJ C:\\other\\x.obj /OUT:C:\\proj\\x.exe";

// The project, the environment's folder with the real linker, the current
// folder C:\work.
class CheckRun : public ::testing::Test {
 protected:
  CheckRun() {
    sys.executablePath = "C:\\Tools\\QuillmereTool.exe";
    for (const char* folder : {"C:\\proj", "C:\\other", "C:\\VB98", "C:\\work", "C:\\Tools"})
      sys.Add(folder, FakeToolSystem::Folder());
    sys.Add("C:\\VB98\\LINK0.EXE", FakeToolSystem::Plain("the real linker"));
  }
  int Check(const std::string& arguments) {
    sys.out.clear();
    sys.err.clear();
    return RunTool(sys, sys, "QuillmereTool.exe check " + arguments);
  }
  int CheckLine(const std::string& options = {}) {
    return Check(options + "--linker-dir C:\\VB98 -- " + kLine);
  }

  FakeToolSystem sys;
};

// A Quillmere.inf in a place behind the one the link uses is listed as not
// read; the places behind it without one are not listed.
TEST_F(CheckRun, ListsTheFilesALinkDoesNotRead) {
  for (const char* inf :
       {"C:\\other\\Quillmere.inf", "C:\\work\\Quillmere.inf", "C:\\VB98\\Quillmere.inf"})
    sys.AddFile(inf, "[Options]\nRedirect=0\n");
  EXPECT_EQ(CheckLine(), 0) << sys.err;
  EXPECT_EQ(sys.out,
            "Looked in=C:\\proj\\Quillmere.inf (not there)\n"
            "Looked in=C:\\other\\Quillmere.inf (found)\n"
            "Also there=C:\\work\\Quillmere.inf (not read: a link reads only the first found)\n"
            "Also there=C:\\VB98\\Quillmere.inf (not read: a link reads only the first found)\n"
            "A link with this line uses C:\\other\\Quillmere.inf.\n"
            "Checked C:\\other\\Quillmere.inf: no findings.\n");
}

// A file beside the project that was meant to be its Quillmere.inf is named,
// where the link looks and finds none, by the line and by the file alone.
struct NearMissCase {
  const char* name;
  std::string file;  // in C:\proj
  bool hidden;
  bool named;
};

class CheckNearMiss : public CheckRun, public ::testing::WithParamInterface<NearMissCase> {};

TEST_P(CheckNearMiss, NamesAFileMeantToBeQuillmereInf) {
  const NearMissCase& c = GetParam();
  const std::string path = "C:\\proj\\" + c.file;
  sys.AddFile(path, "[ReplaceOpt]\nSUBSYSTEM=CONSOLE\n", c.hidden);
  const std::string finding = path + ": warning QM1040: this file is not read, though a link " +
                              "looks for C:\\proj\\Quillmere.inf here: ";
  EXPECT_EQ(CheckLine(), 0) << sys.err;
  EXPECT_EQ(sys.out.find(finding) != std::string::npos, c.named) << sys.out;
  EXPECT_EQ(sys.out.find("Checked the places looked in: 1 warning.\n") != std::string::npos,
            c.named)
      << sys.out;
  EXPECT_NE(sys.out.find("No Quillmere.inf is found: the line goes to the linker unchanged.\n"),
            std::string::npos)
      << sys.out;
  // The file alone: a hidden Quillmere.inf is there to be checked.
  sys.currentDirectory = "C:\\proj";
  // The file alone: the same findings with the same exit, where there is a
  // file meant to be it; with none, nothing to check (a wrong call).
  EXPECT_EQ(Check(""), c.named ? 0 : 2);
  EXPECT_EQ(sys.err, c.named ? "" : "QuillmereTool: C:\\proj\\Quillmere.inf was not found.\n");
  EXPECT_EQ(sys.out.find(finding) != std::string::npos, c.named) << sys.out;
}

INSTANTIATE_TEST_SUITE_P(
    Names, CheckNearMiss,
    ::testing::Values(NearMissCase{"ExtensionThatExplorerHides", "Quillmere.inf.txt", false, true},
                      NearMissCase{"IniFile", "Quillmere.ini", false, true},
                      NearMissCase{"OtherTextFile", "quillmere.cfg", false, true},
                      NearMissCase{"Misspelt", "Quilmere.inf", false, true},
                      NearMissCase{"Hidden", "Quillmere.inf", true, true},
                      NearMissCase{"TheProgram", "Quillmere.exe", false, false},
                      NearMissCase{"AnotherProjectsFile", "Project1.inf", false, false}),
    ByName());

TEST_F(CheckRun, SaysWhyANearMissIsNotRead) {
  sys.AddFile("C:\\proj\\Quillmere.inf.txt", "");
  sys.AddFile("C:\\proj\\Quillmere.inf", "", true);
  EXPECT_EQ(CheckLine("--warnings-as-errors "), 1);
  EXPECT_NE(sys.out.find("C:\\proj\\Quillmere.inf: warning QM1040: this file is not read, though "
                         "a link looks for C:\\proj\\Quillmere.inf here: it is hidden (or a "
                         "system file), and a link reads only an ordinary file. Clear its "
                         "attributes (attrib -h -s).\n"),
            std::string::npos)
      << sys.out;
  EXPECT_NE(sys.out.find("C:\\proj\\Quillmere.inf.txt: warning QM1040: this file is not read, "
                         "though a link looks for C:\\proj\\Quillmere.inf here: its name goes on "
                         "behind .inf (Explorer does not show .txt when it hides the extensions "
                         "of known file types). Rename it to Quillmere.inf.\n"),
            std::string::npos)
      << sys.out;
}

// Beside the Quillmere.inf a link reads, another file of a near name (a
// copy kept aside) is no finding.
TEST_F(CheckRun, NoNearMissBesideTheFileALinkReads) {
  sys.AddFile("C:\\proj\\Quillmere.inf", "[Options]\nRedirect=0\n");
  sys.AddFile("C:\\proj\\Quillmere.inf.bak", "");
  EXPECT_EQ(CheckLine(), 0);
  EXPECT_NE(sys.out.find(": no findings.\n"), std::string::npos) << sys.out;
}

// 0 with warnings alone, 1 with an error or, asked so, with any finding, 2
// for a wrong call or a file that cannot be read.
struct ExitCase {
  const char* name;
  std::string inf;  // C:\proj\Quillmere.inf; empty: none
  std::string arguments;
  int exitCode;
};

class CheckExit : public CheckRun, public ::testing::WithParamInterface<ExitCase> {};

TEST_P(CheckExit, ExitsAsScriptsExpect) {
  const ExitCase& c = GetParam();
  if (!c.inf.empty()) sys.AddFile("C:\\proj\\Quillmere.inf", c.inf);
  sys.currentDirectory = "C:\\proj";
  EXPECT_EQ(Check(c.arguments), c.exitCode) << sys.out << sys.err;
}

const std::string kWarning = "[Options]\nRedirect=no\n";
const std::string kError = "[Options]\nLinkerTimeout=0\n";
const std::string kClean = "[Options]\nRedirect=0\n";
const std::string kLineArguments = std::string("--linker-dir C:\\VB98 -- ") + kLine;

INSTANTIATE_TEST_SUITE_P(
    Calls, CheckExit,
    ::testing::Values(
        ExitCase{"NoFindings", kClean, "", 0}, ExitCase{"WarningsAlone", kWarning, "", 0},
        ExitCase{"AnError", kError + "Verbose=x\n", "", 1},
        ExitCase{"WarningsAsErrors", kWarning, "--warnings-as-errors", 1},
        ExitCase{"WarningsAsErrorsWithoutFindings", kClean, "--WARNINGS-AS-ERRORS", 0},
        ExitCase{"WarningsAloneOfALine", kWarning, kLineArguments, 0},
        ExitCase{"AnErrorOfALine", kError, kLineArguments, 1},
        ExitCase{"WarningsAsErrorsOfALine", kWarning, "--warnings-as-errors " + kLineArguments, 1},
        ExitCase{"NoFileWithWarningsAsErrors", "", "--warnings-as-errors " + kLineArguments, 0},
        ExitCase{"NotThere", "", "", 2}, ExitCase{"TwoFiles", kClean, "a.inf b.inf", 2},
        ExitCase{"UnknownOption", kClean, "--warnings", 2}),
    ByName());

// --json: one object a line, nothing else on standard output; the texts in
// UTF-8, the line null for a finding about the file as a whole.
TEST_F(CheckRun, JsonIsOneObjectPerFinding) {
  const std::string inf = "C:\\Projekt \xE4\\Quillmere.inf";  // ä in code page 1252
  sys.Add("C:\\Projekt \xE4", FakeToolSystem::Folder());
  sys.AddFile(inf, "[Options]\nRedirect=no\nLinkerTimeout=0\n");
  EXPECT_EQ(Check("--json \"" + inf + "\""), 1);
  EXPECT_EQ(sys.out,
            "{\"file\":\"C:\\\\Projekt \xC3\xA4\\\\Quillmere.inf\",\"line\":2,\"severity\":"
            "\"warning\",\"code\":\"QM1011\",\"text\":\"Redirect=no is not a number, so the "
            "default applies (on). Write 1 for on, 0 for off.\"}\n"
            "{\"file\":\"C:\\\\Projekt \xC3\xA4\\\\Quillmere.inf\",\"line\":3,\"severity\":"
            "\"error\",\"code\":\"QM1013\",\"text\":\"LinkerTimeout=0 gives the linker no time at "
            "all: every link fails with a time-out. Give it milliseconds, such as 60000.\"}\n");

  sys.AddFile("C:\\proj\\Quillmere.ini", "");
  EXPECT_EQ(CheckLine("--json "), 0);
  EXPECT_EQ(sys.out.rfind("{\"file\":\"C:\\\\proj\\\\Quillmere.ini\",\"line\":null,\"severity\":"
                          "\"warning\",\"code\":\"QM1040\",",
                          0),
            0u)
      << sys.out;
  EXPECT_EQ(sys.out.find('\n'), sys.out.size() - 1) << sys.out;
}

}  // namespace
}  // namespace quillmere
