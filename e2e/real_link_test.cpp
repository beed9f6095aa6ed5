// The recipes of the user guide linked by a real linker: Quillmere as
// VB98\LINK.EXE in front of lld-link (VB98\LINK0.EXE, the Winelib bridge),
// with COFF objects laid out like the environment's and its command line.
// Each test checks the recipe's effect on the produced file and, where the
// program shows it, runs the program.
#include <windows.h>

#include <algorithm>
#include <string>

#include "e2e/e2e_support.h"
#include "e2e/real_linker/pe_file.h"

namespace e2e {
namespace {

std::string Built(const std::string& name) {
  return WindowsPath(QM_REAL_PROJECT_DIR) + "\\" + name;
}

std::string Recipe(const std::string& name) {
  return WindowsPath(QUILLMERE_SOURCE_DIR) + "\\examples\\" + name + "\\";
}

class RealLinkTest : public E2eTest {
 protected:
  void SetUp() override {
    E2eTest::SetUp();
    Copy(QM_REAL_LINKER_EXE, Link0Exe());
    Copy(Built("VBAEXE6.LIB"), Vb98() + "VBAEXE6.LIB");
    Copy(Built("Form1.OBJ"), Project() + "Form1.OBJ");
    Copy(Built("Module1.OBJ"), Project() + "Module1.OBJ");
  }

  void Copy(const std::string& from, const std::string& to) {
    ASSERT_TRUE(CopyFileA(WindowsPath(from).c_str(), to.c_str(), FALSE))
        << "copy " << from << " to " << to << ": " << GetLastError();
  }

  // Puts the recipe's Quillmere.inf beside the objects, with the project
  // folder it names ("C:\My Project\") being this test's.
  void UseRecipe(const std::string& name) {
    const std::string inf = ReadFile(Recipe(name) + "Quillmere.inf").value_or("");
    ASSERT_FALSE(inf.empty()) << name;
    WriteFile(Project() + "Quillmere.inf", Replaced(inf, "C:\\My Project\\", Project()));
  }

  // The environment's command line for the project, the output named `out`.
  std::string Tail(const std::string& out = "Project1.exe") const {
    return Quoted(Project() + "Form1.OBJ") + " " + Quoted(Project() + "Module1.OBJ") + " " +
           Quoted(Vb98() + "VBAEXE6.LIB") + " /ENTRY:__vbaS /OUT:" + Quoted(Project() + out) +
           " /BASE:0x400000 /SUBSYSTEM:WINDOWS,4.0 /VERSION:1.0 /INCREMENTAL:NO /OPT:REF"
           " /MERGE:.rdata=.text /IGNORE:4078";
  }

  // Links through LINK.EXE and reads the produced file.
  PeFacts Link(const std::string& out = "Project1.exe") {
    const RunResult run = Run(Tail(out));
    EXPECT_TRUE(run.finished);
    EXPECT_EQ(run.exitCode, 0u) << ReadFile(Project() + "Link.log").value_or("(no log)");
    const auto facts = ReadPe(ReadFile(Project() + out).value_or(""));
    EXPECT_TRUE(facts.has_value()) << "no PE image at " << Project() + out;
    return facts.value_or(PeFacts{});
  }
};

// The project as the environment links it, with and without the console
// recipe: only the subsystem changes, and the program runs either way.
TEST_F(RealLinkTest, ConsoleRecipeGivesTheConsoleSubsystem) {
  struct Case {
    const char* recipe;
    uint16_t subsystem;
  };
  for (const Case& c : {Case{nullptr, 2}, Case{"console-program", 3}}) {
    SCOPED_TRACE(c.recipe ? c.recipe : "no recipe");
    if (c.recipe) UseRecipe(c.recipe);
    const PeFacts facts = Link();
    EXPECT_EQ(facts.subsystem, c.subsystem);
    EXPECT_EQ(facts.imageBase, 0x400000u);
    EXPECT_EQ(facts.imageVersionMajor, 1);
    EXPECT_EQ(facts.imageVersionMinor, 0);
    EXPECT_FALSE(facts.isDll);
    const ProgramResult program = RunProgram(Project() + "Project1.exe", "", Project(), Root());
    EXPECT_EQ(program.exitCode, 7u);
    EXPECT_EQ(program.out, "Form1 loaded\nno extra object\nProject1 done\n");
  }
}

TEST_F(RealLinkTest, ExtraFilesRecipeLinksAnObjectThatTheProgramCalls) {
  UseRecipe("extra-files");
  Copy(Built("Extra.OBJ"), Project() + "Extra.OBJ");
  Copy(Built("Resources.RES"), Project() + "Resources.RES");
  const PeFacts facts = Link();
  EXPECT_TRUE(facts.hasResources);
  const ProgramResult program = RunProgram(Project() + "Project1.exe", "", Project(), Root());
  EXPECT_EQ(program.exitCode, 7u);
  EXPECT_EQ(program.out, "Form1 loaded\nExtra.OBJ linked in and called\nProject1 done\n");
}

// The recipe names an object that is not there: the link fails, the
// environment sees a non-zero exit code, and the log has the linker's words.
TEST_F(RealLinkTest, LinkerErrorIsPassedOnWithItsMessageInTheLog) {
  UseRecipe("extra-files");
  Copy(Built("Resources.RES"), Project() + "Resources.RES");
  const RunResult run = Run(Tail());
  EXPECT_TRUE(run.finished);
  EXPECT_EQ(run.exitCode, 1u);  // lld-link's code for every error
  const std::string log = ReadFile(Project() + "Link.log").value_or("");
  EXPECT_NE(log.find("error: could not open"), std::string::npos) << log;
  EXPECT_NE(log.find("Extra.OBJ"), std::string::npos) << log;
  EXPECT_FALSE(FileExists(Project() + "Project1.exe"));
}

TEST_F(RealLinkTest, StandardDllRecipeExportsTheDefFunctions) {
  UseRecipe("standard-dll");
  Copy(Built("DllModule1.OBJ"), Project() + "Module1.OBJ");
  Copy(Recipe("standard-dll") + "Project1.def", Project() + "Project1.def");
  const PeFacts facts = Link("Project1.dll");
  EXPECT_TRUE(facts.isDll);
  EXPECT_EQ(facts.imageBase, 0x10000000u);
  EXPECT_EQ(facts.exports, (std::vector<std::string>{"AddTwo", "TimesTwo"}));
  // A program beside it loads it and calls AddTwo(40, 2).
  Copy(Built("CallDll.exe"), Project() + "CallDll.exe");
  EXPECT_EQ(RunProgram(Project() + "CallDll.exe", "", Project(), Root()).exitCode, 42u);
}

// The signing recipe after a real link, with a stand-in signtool that records
// what it was given: both commands run, in order, on the program the linker
// has just written.
TEST_F(RealLinkTest, SigningRecipeRunsItsCommandsOnTheLinkedProgram) {
  UseRecipe("sign-every-build");
  Copy(QM_AFTER_COMMAND_EXE, Work() + "signtool.exe");
  const std::string program = Project() + "Project1.exe";
  Link();
  std::vector<StubRecord> commands = Records();
  ASSERT_EQ(commands.size(), 2u);
  EXPECT_EQ(commands[0].commandLine, "signtool sign /fd SHA256 /a " + Quoted(program));
  EXPECT_EQ(commands[1].commandLine, "signtool verify /pa " + Quoted(program));
  for (const StubRecord& command : commands) {
    EXPECT_EQ(command.quillmereOut, program);
    EXPECT_TRUE(command.outExisted) << "the linker had written it";
  }
}

}  // namespace
}  // namespace e2e
