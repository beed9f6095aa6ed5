// QuillmereTool exports as a user meets it: the objects of the last link,
// or those named; the table, the .def file and the JSON; files that are no
// objects named and skipped.
#include "tool/exports/exports.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "coff/coff_samples.h"
#include "startup/link_record.h"
#include "tool/common/fake_tool_system.h"
#include "tool/tool_main.h"
#ifdef QM_LLVM_NM
#include "coff/nm_samples.h"
#endif

namespace quillmere {
namespace {

class ExportsRun : public ::testing::Test {
 protected:
  ExportsRun() {
    sys.executablePath = "C:\\Tools\\QuillmereTool.exe";
    sys.environment["LOCALAPPDATA"] = "C:\\Local";
    for (const char* folder : {"C:", "C:\\Local", "C:\\Tools", "C:\\proj"}) sys.AddFolder(folder);
    sys.AddFile("C:\\proj\\Module1.OBJ", samples::DllModuleObject());
    sys.AddFile("C:\\proj\\Form1.OBJ",
                samples::SampleObject(kMachineI386, {{".text"}}, {{"_Form1_Load@4", 1}}));
    sys.AddFile("C:\\proj\\Module64.obj", samples::DllModuleObject(kMachineAmd64));
    sys.AddFile("C:\\proj\\VBAEXE6.LIB", "!<arch>\n");
    sys.AddFile("C:\\proj\\Resources.RES", std::string(32, '\0'));
    sys.AddFile("C:\\proj\\notes.txt", "AddTwo and TimesTwo\n");
  }
  int Tool(const std::string& arguments) {
    sys.out.clear();
    sys.err.clear();
    return RunTool(sys, sys, "QuillmereTool.exe " + arguments);
  }
  // The last link ran in C:\proj with this line.
  void Linked(const std::string& line) {
    LinkRecord record;
    record.directory = "C:\\proj";
    record.program = "C:\\VB98\\LINK.EXE";
    record.received = line;
    record.linker = "C:\\VB98\\LINK0.EXE";
    record.commandLine = line;
    record.outcome = kOutcomeLinked;
    SaveRecord(sys, record);
  }

  FakeToolSystem sys;
};

TEST_F(ExportsRun, TheLastLinksObjectsAsATable) {
  Linked("Form1.OBJ \"C:\\proj\\Module1.OBJ\" VBAEXE6.LIB Resources.RES /DLL /OUT:Project1.dll");
  EXPECT_EQ(Tool("exports --last"), 0) << sys.err;
  EXPECT_EQ(sys.out,
            "Name        Object's name  Arguments  Object file\n"
            "Form1_Load  _Form1_Load@4  4 bytes    C:\\proj\\Form1.OBJ\n"
            "DllMain     _DllMain@12    12 bytes   C:\\proj\\Module1.OBJ\n"
            "AddTwo      _AddTwo@8      8 bytes    C:\\proj\\Module1.OBJ\n"
            "TimesTwo    _TimesTwo@4    4 bytes    C:\\proj\\Module1.OBJ\n"
            "SumOfAll    _SumOfAll      -          C:\\proj\\Module1.OBJ\n"
            "5 function(s). [Exports] of Quillmere.inf takes the names of the first column, or "
            "of the second.\n");
  EXPECT_EQ(sys.err, "");
}

TEST_F(ExportsRun, FilesNamedAsDefAndAsJson) {
  EXPECT_EQ(Tool("exports --def C:\\proj\\Module1.OBJ C:\\proj\\Module64.obj"), 0) << sys.err;
  EXPECT_EQ(sys.out,
            "; The functions of the objects, as 'QuillmereTool exports --def' lists them\n"
            "EXPORTS\n"
            "  DllMain = _DllMain@12\n"
            "  AddTwo = _AddTwo@8\n"
            "  TimesTwo = _TimesTwo@4\n"
            "  SumOfAll = SumOfAll\n"
            "  DllMain = DllMain\n"
            "  AddTwo = AddTwo\n"
            "  TimesTwo = TimesTwo\n"
            "  SumOfAll = SumOfAll\n");
  EXPECT_EQ(Tool("exports --json C:\\proj\\Module1.OBJ"), 0) << sys.err;
  EXPECT_EQ(sys.out.substr(0, sys.out.find('\n')),
            R"({"name":"DllMain","symbol":"_DllMain@12","argumentBytes":12,)"
            R"("object":"C:\\proj\\Module1.OBJ","bits":32})");
  EXPECT_NE(sys.out.find(R"({"name":"SumOfAll","symbol":"_SumOfAll","argumentBytes":null,)"),
            std::string::npos);
}

TEST_F(ExportsRun, AFileThatIsNoObjectIsNamedAndSkipped) {
  std::string broken = samples::DllModuleObject();
  sys.AddFile("C:\\proj\\Broken.OBJ", broken.substr(0, broken.size() - 40));
  EXPECT_EQ(Tool("exports C:\\proj\\notes.txt C:\\proj\\Broken.OBJ C:\\proj\\Missing.OBJ "
                 "C:\\proj\\VBAEXE6.LIB C:\\proj\\Form1.OBJ"),
            1);
  EXPECT_NE(sys.out.find("Form1_Load"), std::string::npos);
  EXPECT_NE(sys.err.find("QuillmereTool: C:\\proj\\notes.txt is skipped: not a COFF object file"),
            std::string::npos)
      << sys.err;
  EXPECT_NE(sys.err.find("C:\\proj\\Broken.OBJ is skipped: its string table reaches past its end"),
            std::string::npos)
      << sys.err;
  EXPECT_NE(sys.err.find("C:\\proj\\Missing.OBJ is skipped: cannot be read (error 2"),
            std::string::npos)
      << sys.err;
  EXPECT_NE(sys.err.find("C:\\proj\\VBAEXE6.LIB is skipped: a library"), std::string::npos);
}

TEST_F(ExportsRun, WrongCalls) {
  for (const char* call : {"exports", "exports --last C:\\proj\\Module1.OBJ",
                           "exports --def --json --last", "exports --lats"}) {
    SCOPED_TRACE(call);
    EXPECT_EQ(Tool(call), 2);
    EXPECT_NE(sys.err.find("Usage: QuillmereTool exports"), std::string::npos) << sys.err;
  }
  EXPECT_EQ(Tool("exports --last"), 1);  // no link recorded
}

#ifdef QM_LLVM_NM
// The objects clang compiles for x86 and x64 (and as big objects): exports
// lists the functions llvm-nm lists, each once.
TEST_F(ExportsRun, ListsWhatLlvmNmListsAsFunctions) {
  for (const char* name : samples::kClangObjects) {
    SCOPED_TRACE(name);
    const std::string bytes = samples::ClangObject(QM_COFF_OBJECTS, name);
    sys.AddFile("C:\\proj\\f.obj", bytes);
    ASSERT_EQ(Tool("exports --json C:\\proj\\f.obj"), 0) << sys.err;
    std::vector<std::string> symbols;
    std::istringstream lines(sys.out);
    for (std::string line; std::getline(lines, line);) {
      const size_t at = line.find("\"symbol\":\"") + 10;
      symbols.push_back(line.substr(at, line.find('"', at) - at));
    }
    std::sort(symbols.begin(), symbols.end());
    const std::vector<std::string> nm =
        samples::NmFunctions(QM_LLVM_NM, std::string(QM_COFF_OBJECTS) + "/" + name);
    EXPECT_FALSE(nm.empty());
    EXPECT_EQ(symbols, nm);
  }
}
#endif

}  // namespace
}  // namespace quillmere
