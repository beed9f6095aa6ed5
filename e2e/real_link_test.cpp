// The recipes of the user guide linked by a real linker: Quillmere as
// VB98\LINK.EXE in front of lld-link (VB98\LINK0.EXE, the Winelib bridge),
// with COFF objects laid out like the environment's and its command line.
// Each test checks the recipe's effect on the produced file and, where the
// program shows it, runs the program.
#include <windows.h>
// after windows.h, which it needs
#include <imagehlp.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <sstream>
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

  // Adds `text` to the Quillmere.inf beside the objects.
  void AddToConfig(const std::string& text) {
    WriteFile(Project() + "Quillmere.inf",
              ReadFile(Project() + "Quillmere.inf").value_or("") + "\n" + text);
  }

  // What llvm-readobj prints of the file `name` in the project folder.
  std::string ReadObj(const std::string& what, const std::string& name = "Project1.exe") {
    const ProgramResult read = RunProgram(WindowsPath(QM_READOBJ_EXE),
                                          what + " " + Quoted(Project() + name), Project(), Root());
    EXPECT_EQ(read.exitCode, 0u) << read.err;
    return read.out;
  }

  ProgramResult RunProject() {
    return RunProgram(Project() + "Project1.exe", "", Project(), Root());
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

// The exports that llvm-readobj lists of the DLL: "name @ordinal" each, in
// the order of their ordinals.
std::vector<std::string> ExportsOf(const std::string& readobj) {
  std::vector<std::string> exports;
  size_t at = 0;
  while ((at = readobj.find("Export {", at)) != std::string::npos) {
    const size_t end = readobj.find('}', at);
    const std::string block = readobj.substr(at, end - at);
    const auto field = [&](const std::string& name) {
      const size_t from = block.find(name + ": ");
      if (from == std::string::npos) return std::string();
      const size_t start = from + name.size() + 2;
      return block.substr(start, block.find('\n', start) - start);
    };
    // lld-link leaves the slot of ordinal 0 empty, without a name.
    if (!field("Name").empty()) exports.push_back(field("Name") + " @" + field("Ordinal"));
    at = end;
  }
  return exports;
}

// The recipe as written: [Exports] names AddTwo and TimesTwo as Visual Basic
// does, Quillmere finds _AddTwo@8 and _TimesTwo@4 in Module1.OBJ and writes
// the .def file, and a program finds each by its plain name.
TEST_F(RealLinkTest, StandardDllRecipeExportsTheFunctionsByTheirNames) {
  UseRecipe("standard-dll");
  Copy(Built("DllModule1.OBJ"), Project() + "Module1.OBJ");
  const PeFacts facts = Link("Project1.dll");
  EXPECT_TRUE(facts.isDll);
  EXPECT_EQ(facts.imageBase, 0x10000000u);
  EXPECT_EQ(ExportsOf(ReadObj("--coff-exports", "Project1.dll")),
            (std::vector<std::string>{"AddTwo @1", "TimesTwo @2"}));
  const std::string def = ReadFile(Project() + "Project1.exports.def").value_or("");
  EXPECT_NE(def.find("EXPORTS\r\n  AddTwo = _AddTwo@8 @1\r\n  TimesTwo = _TimesTwo@4 @2\r\n"),
            std::string::npos)
      << def;
  // A program beside it loads it and calls AddTwo(40, 2) and TimesTwo(21).
  Copy(Built("CallDll.exe"), Project() + "CallDll.exe");
  EXPECT_EQ(RunProgram(Project() + "CallDll.exe", "", Project(), Root()).exitCode, 42u);
}

// The functions (T) that llvm-nm lists of the object files, sorted.
std::vector<std::string> NmFunctions(const std::vector<std::string>& objects,
                                     const std::string& cwd, const std::string& scratch) {
  std::vector<std::string> names;
  for (const std::string& object : objects) {
    const ProgramResult nm = RunProgram(
        WindowsPath(QM_NM_EXE), "--defined-only --extern-only -P " + Quoted(object), cwd, scratch);
    EXPECT_EQ(nm.exitCode, 0u) << nm.err;
    std::istringstream lines(nm.out);
    for (std::string name, type, rest; lines >> name >> type && std::getline(lines, rest);)
      if (type == "T") names.push_back(name);
  }
  std::sort(names.begin(), names.end());
  return names;
}

// After the link, `QuillmereTool exports --last` lists exactly the functions
// that llvm-nm lists as defined in the objects of the line.
TEST_F(RealLinkTest, ExportsOfTheLastLinkAreWhatLlvmNmLists) {
  UseRecipe("standard-dll");
  Copy(Built("DllModule1.OBJ"), Project() + "Module1.OBJ");
  Link("Project1.dll");
  const ProgramResult tool =
      RunProgram(WindowsPath(QM_TOOL_EXE), "exports --last --json", Work(), Root());
  EXPECT_EQ(tool.exitCode, 0u) << tool.err;
  std::vector<std::string> symbols;
  std::istringstream lines(tool.out);
  for (std::string line; std::getline(lines, line);) {
    const size_t at = line.find("\"symbol\":\"") + 10;
    symbols.push_back(line.substr(at, line.find('"', at) - at));
  }
  std::sort(symbols.begin(), symbols.end());
  const std::vector<std::string> nm =
      NmFunctions({Project() + "Form1.OBJ", Project() + "Module1.OBJ"}, Work(), Root());
  EXPECT_NE(std::find(nm.begin(), nm.end(), "_AddTwo@8"), nm.end());
  EXPECT_EQ(symbols, nm) << tool.out;
}

// An export under another name, and one named as the object names it.
TEST_F(RealLinkTest, ExportsUnderAnotherNameAndByTheObjectsOwnName) {
  UseRecipe("standard-dll");
  const std::string inf = ReadFile(Project() + "Quillmere.inf").value_or("");
  WriteFile(Project() + "Quillmere.inf",
            inf.substr(0, inf.find("\n[Exports]") + 1) +
                "[Exports]\n1=_TimesTwo@4 @5\n2=AddTwo\n3=Sum=AddTwo @9\n");
  Copy(Built("DllModule1.OBJ"), Project() + "Module1.OBJ");
  Link("Project1.dll");
  std::vector<std::string> exports = ExportsOf(ReadObj("--coff-exports", "Project1.dll"));
  std::sort(exports.begin(), exports.end());
  ASSERT_EQ(exports.size(), 3u);
  EXPECT_EQ(exports[1], "Sum @9");
  EXPECT_EQ(exports[2], "TimesTwo @5");
  EXPECT_EQ(exports[0].substr(0, 7), "AddTwo ");
  Copy(Built("CallDll.exe"), Project() + "CallDll.exe");
  EXPECT_EQ(RunProgram(Project() + "CallDll.exe", "", Project(), Root()).exitCode, 42u);
}

// What refuses the link: each names the entry and its line, ends with a code
// that is not success, and the linker never runs (no DLL is made).
TEST_F(RealLinkTest, ExportsThatCannotBeWrittenRefuseTheLinkBeforeTheLinker) {
  const struct {
    const char* what;
    std::string exports;
    int entry;          // the number of the entry the refusal is about
    std::string extra;  // put in front of the line
    uint32_t code;
    std::string says;
  } rows[] = {
      {"found nowhere", "1=AddTwo\n2=AddTow\n", 2, "", 127, "Did you mean AddTwo"},
      {"found twice", "1=AddTwo\n", 1, "Again.OBJ", 127,
       "more than one function answers to AddTwo"},
      {"a /DEF: there", "1=AddTwo\n", 1, "/DEF:", 13,
       "already, and [Exports] has Quillmere write the .def file itself"},
      {"a broken object", "1=AddTwo\n", 1, "Broken.OBJ", 13, "cannot be read as one"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    UseRecipe("standard-dll");
    const std::string inf = ReadFile(Project() + "Quillmere.inf").value_or("");
    const std::string before = inf.substr(0, inf.find("\n[Exports]") + 1);
    WriteFile(Project() + "Quillmere.inf", before + "[Exports]\n" + row.exports);
    const int line =
        static_cast<int>(std::count(before.begin(), before.end(), '\n')) + 1 + row.entry;
    Copy(Built("DllModule1.OBJ"), Project() + "Module1.OBJ");
    Copy(Built("DllModule1.OBJ"), Project() + "Again.OBJ");
    const std::string object = ReadFile(Project() + "Module1.OBJ").value_or("");
    WriteFile(Project() + "Broken.OBJ", object.substr(0, object.size() - 16));
    WriteFile(Project() + "Mine.def", "EXPORTS\r\n");
    DeleteFileA((Project() + "Project1.dll").c_str());
    const std::string extra = row.extra.empty()     ? ""
                              : row.extra[0] == '/' ? "/DEF:" + Quoted(Project() + "Mine.def") + " "
                                                    : Quoted(Project() + row.extra) + " ";
    const RunResult run = Run(extra + Tail("Project1.dll"), Answering({kOk}));
    EXPECT_TRUE(run.finished);
    EXPECT_EQ(run.exitCode, row.code);
    EXPECT_FALSE(FileExists(Project() + "Project1.dll")) << "the linker ran";
    ASSERT_EQ(run.boxes.size(), 1u);
    const std::string& box = run.boxes[0].text;
    EXPECT_NE(box.find("[Exports] of " + Project() + "Quillmere.inf, line " + std::to_string(line)),
              std::string::npos)
        << box;
    EXPECT_NE(box.find(row.says), std::string::npos) << box;
  }
}

// The signing recipe after a real link, with a stand-in signtool that records
// what it was given: both commands run, in order, on the program the linker
// has just written.
TEST_F(RealLinkTest, SigningRecipeRunsItsCommandsOnTheLinkedProgram) {
  UseRecipe("sign-every-build");
  Copy(QM_AFTER_COMMAND_EXE, Vb98() + "signtool.exe");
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

bool Has(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// Without the recipe the bridge links as the environment's linker does; with
// it the program has every flag of a current linker, and runs.
TEST_F(RealLinkTest, DepAndAslrRecipeGivesTheFlagsOfACurrentLinker) {
  for (const char* recipe : {static_cast<const char*>(nullptr), "dep-and-aslr"}) {
    SCOPED_TRACE(recipe ? recipe : "no recipe");
    if (recipe) UseRecipe(recipe);
    Link();
    const std::string headers = ReadObj("--file-headers");
    for (const char* flag :
         {"IMAGE_DLL_CHARACTERISTICS_NX_COMPAT", "IMAGE_DLL_CHARACTERISTICS_DYNAMIC_BASE",
          "IMAGE_DLL_CHARACTERISTICS_TERMINAL_SERVER_AWARE", "IMAGE_FILE_LARGE_ADDRESS_AWARE"})
      EXPECT_EQ(Has(headers, flag), recipe != nullptr) << flag << "\n" << headers;
    // The relocations that ASLR needs: /FIXED:NO, which the recipe adds.
    EXPECT_EQ(Has(headers, "IMAGE_FILE_RELOCS_STRIPPED"), recipe == nullptr) << headers;
    const ProgramResult program = RunProject();
    EXPECT_EQ(program.exitCode, 7u);
    EXPECT_EQ(program.out, "Form1 loaded\nno extra object\nProject1 done\n");
  }
}

// A DLL marked for ASLR, whose preferred base the program that loads it
// already holds: it is loaded elsewhere, and works.
TEST_F(RealLinkTest, DynamicBaseDllIsLoadedAtAnotherBaseAndRuns) {
  UseRecipe("standard-dll");
  AddToConfig("[Image]\nDynamicBase=1\nNxCompat=1\n");
  Copy(Built("DllModule1.OBJ"), Project() + "Module1.OBJ");
  EXPECT_TRUE(Link("Project1.dll").isDll);
  EXPECT_TRUE(
      Has(ReadObj("--file-headers", "Project1.dll"), "IMAGE_DLL_CHARACTERISTICS_DYNAMIC_BASE"));
  Copy(Built("CallDll.exe"), Project() + "CallDll.exe");
  EXPECT_EQ(RunProgram(Project() + "CallDll.exe", "", Project(), Root()).exitCode, 42u);
  Copy(Built("CallDllTaken.exe"), Project() + "CallDllTaken.exe");
  EXPECT_EQ(RunProgram(Project() + "CallDllTaken.exe", "", Project(), Root()).exitCode, 142u);
}

// A DLL as lld-link lays it out gets its manifest (id 2), in a new last
// section where its resources cannot grow in place, and still loads.
TEST_F(RealLinkTest, ManifestGoesIntoADllOfAnotherLinkerAndItLoads) {
  UseRecipe("standard-dll");
  Copy(Built("DllModule1.OBJ"), Project() + "Module1.OBJ");
  Copy(Recipe("visual-styles-manifest") + "Project1.exe.manifest",
       Project() + "Project1.dll.manifest");
  AddToConfig("[Image]\nManifest=Project1.dll.manifest\nNxCompat=1\n");
  EXPECT_TRUE(Link("Project1.dll").isDll);
  const std::string resources = ReadObj("--coff-resources", "Project1.dll");
  EXPECT_TRUE(Has(resources, "Type: MANIFEST (ID 24)")) << resources;
  EXPECT_TRUE(Has(resources, "Name: (ID 2)")) << resources;
  const std::string manifest = ReadFile(Project() + "Project1.dll.manifest").value_or("?");
  EXPECT_TRUE(Has(ReadFile(Project() + "Project1.dll").value_or(""), manifest));
  Copy(Built("CallDll.exe"), Project() + "CallDll.exe");
  EXPECT_EQ(RunProgram(Project() + "CallDll.exe", "", Project(), Root()).exitCode, 42u);
}

// A manifest that is no well-formed XML refuses the link: the linker does
// not run, and the report says what is wrong and where.
TEST_F(RealLinkTest, AManifestThatIsNoXmlRefusesTheLinkBeforeTheLinker) {
  WriteFile(Project() + "Quillmere.inf", "[Image]\nManifest=Project1.exe.manifest\n");
  WriteFile(Project() + "Project1.exe.manifest", "<assembly>\n  <dependency>\n</assembly>\n");
  DeleteFileA((Project() + "Project1.exe").c_str());
  const RunResult run = Run(Tail(), Answering({kOk}));
  EXPECT_TRUE(run.finished);
  EXPECT_EQ(run.exitCode, 13u);
  ASSERT_EQ(run.boxes.size(), 1u);
  EXPECT_TRUE(Has(run.boxes[0].text,
                  "is none that Windows reads: it is not well-formed XML: "
                  "</assembly> where <dependency> is to end (line 3, column 1)"))
      << run.boxes[0].text;
  EXPECT_FALSE(FileExists(Project() + "Project1.exe"));
}

TEST_F(RealLinkTest, ManifestRecipeEmbedsTheManifestAndTheProgramRuns) {
  UseRecipe("visual-styles-manifest");
  Copy(Recipe("visual-styles-manifest") + "Project1.exe.manifest",
       Project() + "Project1.exe.manifest");
  Link();
  const std::string resources = ReadObj("--coff-resources");
  EXPECT_TRUE(Has(resources, "Type: MANIFEST (ID 24)")) << resources;
  EXPECT_TRUE(Has(resources, "Name: (ID 1)")) << resources;
  const std::string manifest = ReadFile(Project() + "Project1.exe.manifest").value_or("?");
  EXPECT_TRUE(Has(ReadFile(Project() + "Project1.exe").value_or(""), manifest));
  const ProgramResult program = RunProject();
  EXPECT_EQ(program.exitCode, 7u);
  EXPECT_EQ(program.out, "Form1 loaded\nno extra object\nProject1 done\n");
}

// Two links a second apart: new bytes each time without the recipe, the same
// with it; every timestamp is 0 and the checksum is the system's.
TEST_F(RealLinkTest, SameBytesRecipeGivesTheSameFileAtEveryLink) {
  for (const char* recipe : {static_cast<const char*>(nullptr), "same-bytes"}) {
    SCOPED_TRACE(recipe ? recipe : "no recipe");
    if (recipe) UseRecipe(recipe);
    Link();
    const std::string first = ReadFile(Project() + "Project1.exe").value_or("");
    Sleep(1100);
    Link();
    EXPECT_EQ(ReadFile(Project() + "Project1.exe").value_or("") == first, recipe != nullptr);
  }
  EXPECT_TRUE(Has(ReadObj("--file-headers"), "TimeDateStamp: 1970-01-01 00:00:00 (0x0)"));
  DWORD inHeader = 0, computed = 0;
  ASSERT_EQ(MapFileAndCheckSumA((Project() + "Project1.exe").c_str(), &inHeader, &computed),
            CHECKSUM_SUCCESS);
  EXPECT_NE(inHeader, 0u);
  EXPECT_EQ(inHeader, computed);
  // With debug information: its directory's timestamp too.
  const RunResult run = Run(Tail() + " /DEBUG");
  EXPECT_EQ(run.exitCode, 0u);
  const std::string debug = ReadObj("--coff-debug-directory");
  EXPECT_TRUE(Has(debug, "Type: CodeView")) << debug;
  EXPECT_TRUE(Has(debug, "TimeDateStamp: 1970-01-01 00:00:00 (0x0)")) << debug;
  EXPECT_TRUE(Has(debug, "PDBSignature")) << debug;
}

// A changed copy that a link ended while it wrote it left beside the image
// goes with the next link in the folder once it is a minute old; a younger
// one, which may be another link's at work, stays.
TEST_F(RealLinkTest, ACopyLeftByAnEndedLinkGoesWithTheNextLink) {
  WriteFile(Project() + "Quillmere.inf", "[Image]\nNxCompat=1\n");
  FILETIME now;
  GetSystemTimeAsFileTime(&now);
  const uint64_t utcMs =
      (static_cast<uint64_t>(now.dwHighDateTime) << 32 | now.dwLowDateTime) / 10000;
  const auto copyAged = [&](uint64_t ms) {
    char name[64];
    std::snprintf(name, sizeof name, "Project1.exe.4242-%015llu.tmp",
                  static_cast<unsigned long long>(utcMs - ms));
    return Project() + name;
  };
  const std::string old = copyAged(61000), young = copyAged(5000);
  WriteFile(old, std::string(100000, 'x'));
  WriteFile(young, "y");
  Link();
  EXPECT_FALSE(FileExists(old));
  EXPECT_TRUE(FileExists(young));
  EXPECT_TRUE(Has(ReadObj("--file-headers"), "IMAGE_DLL_CHARACTERISTICS_NX_COMPAT"));
}

// A build script's line, its objects, options and /OUT: in a response file:
// [Image] edits the program the linker wrote there, not an older one named
// after the first object, and QUILLMERE_OUT names it.
TEST_F(RealLinkTest, ResponseFileOutIsTheImageEditedAndNamed) {
  Copy(QM_AFTER_COMMAND_EXE, Work() + "signtool.exe");
  WriteFile(Project() + "Quillmere.inf",
            "[Image]\nNxCompat=1\n[AfterLink]\n1=" + Quoted(Work() + "signtool.exe") +
                " sign \"%QUILLMERE_OUT%\" /q\n");
  WriteFile(Project() + "Project1.rsp",
            "Form1.OBJ\r\nModule1.OBJ\r\n/ENTRY:__vbaS /OUT:\"Linked App.exe\"\r\n"
            "/BASE:0x400000 /SUBSYSTEM:WINDOWS,4.0 /INCREMENTAL:NO\r\n");
  WriteFile(Project() + "Form1.exe", "an older program");
  RunOptions options;
  options.currentDirectory = Project();
  const RunResult run = Run(Quoted(Vb98() + "VBAEXE6.LIB") + " @Project1.rsp", options);
  EXPECT_TRUE(run.finished);
  EXPECT_EQ(run.exitCode, 0u);
  EXPECT_TRUE(run.boxes.empty());
  const std::string image = Project() + "Linked App.exe";
  EXPECT_TRUE(
      Has(ReadObj("--file-headers", "Linked App.exe"), "IMAGE_DLL_CHARACTERISTICS_NX_COMPAT"));
  EXPECT_EQ(ReadFile(Project() + "Form1.exe"), "an older program");
  const std::vector<StubRecord> commands = Records();
  ASSERT_EQ(commands.size(), 1u);
  EXPECT_EQ(commands[0].quillmereOut, image);
  EXPECT_EQ(commands[0].commandLine,
            Quoted(Work() + "signtool.exe") + " sign " + Quoted(image) + " /q");
}

// A response file that cannot be read: the line reaches the linker as it
// came, and the steps after the link fail it, naming the file and the reason.
TEST_F(RealLinkTest, UnreadResponseFileFailsTheLinkAfterIt) {
  Copy(QM_STUB_LINKER_EXE, Link0Exe());
  WriteFile(Project() + "Quillmere.inf", "[Image]\nNxCompat=1\n");
  const std::string tail = Quoted(Project() + "Form1.OBJ") + " @gone.rsp";
  RunOptions options = Answering({kOk});
  options.currentDirectory = Project();
  const RunResult run = Run(tail, options);
  EXPECT_TRUE(run.finished);
  EXPECT_EQ(run.exitCode, 2u);
  const std::vector<StubRecord> linked = Records();
  ASSERT_EQ(linked.size(), 1u);
  EXPECT_EQ(linked[0].commandLine, Quoted(Link0Exe()) + " " + tail);
  ASSERT_EQ(run.boxes.size(), 1u);
  char message[256] = {};
  FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                 ERROR_FILE_NOT_FOUND, 0, message, sizeof message, nullptr);
  std::string reason = message;
  while (!reason.empty() && (reason.back() == '\n' || reason.back() == '\r')) reason.pop_back();
  EXPECT_TRUE(Has(run.boxes[0].text, "The response file " + Project() +
                                         "gone.rsp (@gone.rsp on the command line) cannot be "
                                         "read: " +
                                         reason))
      << run.boxes[0].text;
  EXPECT_TRUE(Has(run.boxes[0].text, "[Image] did not run, and the link fails"))
      << run.boxes[0].text;
}

// Sets the write time of `path` to `seconds` from now.
void SetWriteTime(const std::string& path, int64_t seconds) {
  HANDLE file = CreateFileA(path.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ, nullptr,
                            OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  FILETIME now;
  GetSystemTimeAsFileTime(&now);
  ULARGE_INTEGER time{{now.dwLowDateTime, now.dwHighDateTime}};
  time.QuadPart += static_cast<uint64_t>(seconds * 10000000);
  const FILETIME when{time.LowPart, time.HighPart};
  EXPECT_TRUE(SetFileTime(file, nullptr, nullptr, &when));
  CloseHandle(file);
}

// Each way the step can fail: the link fails with the report, and the image
// stays as the linker left it. The stand-in linker, which leaves the file as
// the case put it, links where the case is about the file.
TEST_F(RealLinkTest, AFailedImageStepLeavesTheImageAndFailsTheLink) {
  Link();
  const std::string linked = ReadFile(Project() + "Project1.exe").value_or("");
  struct Case {
    const char* name;
    std::function<void()> arrange;
    const char* inf;
    const char* extraLine;
    uint32_t exitCode;
    const char* says;
  };
  HANDLE held = INVALID_HANDLE_VALUE;
  bool untouched = false;  // the stand-in leaves the image's write time as it is
  const std::string image = Project() + "Project1.exe";
  const Case cases[] = {
      {"missing", [&] { DeleteFileA(image.c_str()); }, "NxCompat=1", "", 2, "cannot be read"},
      {"held",
       [&] {
         held = CreateFileA(image.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
       },
       "NxCompat=1", "", 32, "cannot be read"},
      {"read-only", [&] { SetAttributes(image, FILE_ATTRIBUTE_READONLY); }, "NxCompat=1", "", 5,
       "cannot be replaced"},
      {"not a PE", [&] { WriteFile(image, "not a program"); }, "NxCompat=1", "", 193,
       "does not start as a program"},
      {"truncated", [&] { WriteFile(image, linked.substr(0, 0x300)); }, "NxCompat=1", "", 193,
       "truncated"},
      {"relocations stripped", nullptr, "DynamicBase=1", " /FIXED", 193,
       "The option /FIXED on the command line stripped them"},
      {"not written by this link", [&] { untouched = true; }, "NxCompat=1", "", 2,
       "The linker did not write it during this link: it was last written 2 hours before the "
       "link started"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetAttributes(image, FILE_ATTRIBUTE_NORMAL);
    WriteFile(image, linked);
    WriteFile(Project() + "Quillmere.inf", std::string("[Image]\n") + c.inf + "\n");
    Copy(c.arrange ? QM_STUB_LINKER_EXE : QM_REAL_LINKER_EXE, Link0Exe());
    if (c.arrange) c.arrange();
    // What the case left there: the linked image, where the test holds it.
    const std::optional<std::string> before =
        held != INVALID_HANDLE_VALUE ? std::optional(linked) : ReadFile(image);
    RunOptions options = Answering({kOk});
    if (untouched) {
      SetWriteTime(image, -2 * 3600);
    } else {
      options.env["QM_STUB_TOUCH"] = image;  // as a linker that wrote it
    }
    untouched = false;
    const RunResult run = Run(Tail() + c.extraLine, options);
    if (held != INVALID_HANDLE_VALUE) CloseHandle(held), held = INVALID_HANDLE_VALUE;
    EXPECT_TRUE(run.finished);
    EXPECT_EQ(run.exitCode, c.exitCode);
    ASSERT_EQ(run.boxes.size(), 1u);
    EXPECT_TRUE(Has(run.boxes[0].text, c.says)) << run.boxes[0].text;
    EXPECT_TRUE(Has(run.boxes[0].text, "left as the linker wrote it")) << run.boxes[0].text;
    if (c.arrange) {
      EXPECT_EQ(ReadFile(image), before);
    } else {
      EXPECT_FALSE(Has(ReadObj("--file-headers"), "IMAGE_DLL_CHARACTERISTICS_DYNAMIC_BASE"));
    }
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA((Project() + "*.tmp").c_str(), &found);
    EXPECT_EQ(search, INVALID_HANDLE_VALUE) << "left behind: " << found.cFileName;
    if (search != INVALID_HANDLE_VALUE) FindClose(search);
  }
  SetAttributes(image, FILE_ATTRIBUTE_NORMAL);
}

}  // namespace
}  // namespace e2e
