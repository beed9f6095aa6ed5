#include "tool/common/linker_folder.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/by_name.h"
#include "tool/common/fake_tool_system.h"
#include "tool/preview/preview_command.h"
#include "tool/tool_main.h"

namespace quillmere {
namespace {

// Where Quillmere is, as the folders of a test hold it.
enum class Holds { kRealLinker, kQuillmere, kNothing };

struct FolderCase {
  const char* name;
  Holds registryFolder;    // C:\VB98, which the registry names unless kNothing
  Holds setupFolder;       // C:\Other, which Quillmere's setup recorded unless kNothing
  Holds toolFolder;        // C:\Tools, the tool's own, beside its Quillmere.exe
  std::string took;        // the line that says which; empty: none found
  std::string statusTook;  // the same for status, which falls back on the registry's
};

class WhichQuillmere : public ::testing::TestWithParam<FolderCase> {
 protected:
  void SetUp() override {
    const FolderCase& c = GetParam();
    sys.executablePath = "C:\\Tools\\QuillmereTool.exe";
    sys.currentDirectory = "C:\\work";
    sys.Add("C:\\work", FakeToolSystem::Folder());
    sys.Add("C:\\Tools\\Quillmere.exe", FakeToolSystem::StandIn("Quillmere"));
    Lay("C:\\VB98", c.registryFolder);
    Lay("C:\\Other", c.setupFolder);
    Lay("C:\\Tools", c.toolFolder);
    if (c.registryFolder != Holds::kNothing) sys.environmentFolder = "C:\\VB98";
    if (c.setupFolder != Holds::kNothing) sys.setupFolder = "C:\\Other";
  }
  void Lay(const std::string& folder, Holds holds) {
    sys.Add(folder, FakeToolSystem::Folder());
    if (holds == Holds::kNothing) return;
    sys.Add(folder + "\\LINK" + (holds == Holds::kQuillmere ? "0" : "") + ".EXE",
            FakeToolSystem::Plain("the real linker"));
    if (holds == Holds::kQuillmere)
      sys.Add(folder + "\\LINK.EXE", FakeToolSystem::StandIn("Quillmere"));
  }
  int Tool(const std::string& arguments) {
    sys.out.clear();
    sys.err.clear();
    return RunTool(sys, sys, "QuillmereTool " + arguments);
  }
  FakeToolSystem sys;
};

// preview, check and status answer for the same folder, and say which and
// why; the linker a preview names lies there.
TEST_P(WhichQuillmere, PreviewCheckAndStatusTakeTheSameFolder) {
  const FolderCase& c = GetParam();
  for (const char* command : {"preview -- a.obj", "check -- a.obj"}) {
    SCOPED_TRACE(command);
    const int code = Tool(command);
    if (c.took.empty()) {
      EXPECT_EQ(code, 2);
      EXPECT_EQ(sys.out, "");
      EXPECT_NE(sys.err.find("QuillmereTool: no folder was named, and none that holds Quillmere "
                             "was found: "),
                std::string::npos)
          << sys.err;
      EXPECT_NE(sys.err.find("this tool's folder, C:\\Tools, holds none.\nName the folder that "
                             "holds LINK.EXE, for example:\n  QuillmereTool "),
                std::string::npos)
          << sys.err;
      continue;
    }
    EXPECT_EQ(code, 0) << sys.err;
    EXPECT_EQ(sys.out.substr(0, sys.out.find('\n') + 1), c.took + "\n") << sys.out;
    if (std::string(command).rfind("preview", 0) == 0) {
      const std::string folder = c.took.substr(c.took.rfind(": ") + 2);
      EXPECT_NE(sys.out.find("\nLinker=" + folder + "\\LINK0.EXE\n"), std::string::npos) << sys.out;
    }
  }
  const int status = Tool("status");
  EXPECT_EQ(status, c.statusTook.empty() ? 2 : 0) << sys.err;
  EXPECT_EQ(sys.out.substr(0, sys.out.find('\n') + 1),
            c.statusTook.empty() ? "" : c.statusTook + "\n")
      << sys.out;
}

const std::string kRegistry = "Visual Basic's folder, as its setup recorded it: C:\\VB98";
const std::string kSetup = "The folder that Quillmere's setup installed into: C:\\Other";
const std::string kTool = "This tool's folder, where Quillmere is installed: C:\\Tools";

INSTANTIATE_TEST_SUITE_P(
    Folders, WhichQuillmere,
    ::testing::Values(FolderCase{"TheRegistrysFolderFirst", Holds::kQuillmere, Holds::kQuillmere,
                                 Holds::kQuillmere, kRegistry, kRegistry},
                      FolderCase{"ThenTheSetupsFolder", Holds::kRealLinker, Holds::kQuillmere,
                                 Holds::kQuillmere, kSetup, kSetup},
                      FolderCase{"TheSetupsFolderWithoutTheRegistrysKey", Holds::kNothing,
                                 Holds::kQuillmere, Holds::kNothing, kSetup, kSetup},
                      FolderCase{"ThenTheToolsOwnFolderWhereQuillmereIsInstalled", Holds::kNothing,
                                 Holds::kNothing, Holds::kQuillmere, kTool, kTool},
                      // The tool after the setup: its folder holds Quillmere.exe, not an
                      // installed LINK.EXE, so it is never taken for the linker's.
                      FolderCase{"NeverTheToolsOwnFolderBesideItsQuillmereExe", Holds::kRealLinker,
                                 Holds::kNothing, Holds::kNothing, "", kRegistry},
                      FolderCase{"NeverTheSetupsFolderOnceQuillmereIsGone", Holds::kNothing,
                                 Holds::kRealLinker, Holds::kNothing, "", ""},
                      FolderCase{"NoneAtAll", Holds::kNothing, Holds::kNothing, Holds::kNothing, "",
                                 ""}),
    ByName());

// A folder named wins over every folder found, and is said by no line.
TEST(LinkerFolder, ANamedFolderWinsAndNeedsNoWord) {
  FakeToolSystem sys;
  sys.executablePath = "C:\\Tools\\QuillmereTool.exe";
  sys.environmentFolder = "C:\\VB98";
  sys.Add("C:\\VB98\\LINK.EXE", FakeToolSystem::StandIn("Quillmere"));
  sys.Add("C:\\Mine", FakeToolSystem::Folder());
  const std::optional<LinkerFolder> folder =
      FindLinkerFolder(sys, sys, PreviewCommand(), "C:\\Mine");
  ASSERT_TRUE(folder);
  EXPECT_EQ(folder->path, "C:\\Mine");
  EXPECT_EQ(FolderLine(*folder), "");
  EXPECT_EQ(RunTool(sys, sys, "QuillmereTool preview --linker-dir C:\\Mine -- a.obj"), 0);
  EXPECT_EQ(sys.out.rfind("No Quillmere.inf found", 0), 0u) << sys.out;
  EXPECT_NE(sys.out.find("\nLinker=C:\\Mine\\LINK0.EXE\n"), std::string::npos) << sys.out;
}

// check --json keeps its output one JSON object a line: which folder it took
// is said on standard error.
TEST(LinkerFolder, IsSaidOnStandardErrorWhereTheOutputIsJson) {
  FakeToolSystem sys;
  sys.executablePath = "C:\\Tools\\QuillmereTool.exe";
  sys.currentDirectory = "C:\\work";
  sys.Add("C:\\work", FakeToolSystem::Folder());
  sys.Add("C:\\work\\Quillmere.inf", FakeToolSystem::Plain("[Options]\nBogus=1\n"));
  sys.environmentFolder = "C:\\VB98";
  sys.Add("C:\\VB98", FakeToolSystem::Folder());
  sys.Add("C:\\VB98\\LINK.EXE", FakeToolSystem::StandIn("Quillmere"));
  sys.Add("C:\\VB98\\LINK0.EXE", FakeToolSystem::Plain("the real linker"));
  RunTool(sys, sys, "QuillmereTool check --json -- a.obj");
  ASSERT_FALSE(sys.out.empty());
  for (size_t at = 0; at < sys.out.size(); at = sys.out.find('\n', at) + 1)
    EXPECT_EQ(sys.out[at], '{') << sys.out;
  EXPECT_EQ(sys.err, "Visual Basic's folder, as its setup recorded it: C:\\VB98\n");
}

}  // namespace
}  // namespace quillmere

namespace quillmere {
namespace {

// A tool in a drive's root answers for that root, not for the drive's
// current folder ("C:").
TEST(LinkerFolder, AToolInADrivesRootAnswersForTheRoot) {
  FakeToolSystem sys;
  sys.executablePath = "D:\\QuillmereTool.exe";
  sys.currentDirectory = "C:\\work";
  sys.Add("C:\\work", FakeToolSystem::Folder());
  sys.Add("D:\\", FakeToolSystem::Folder());
  sys.Add("D:\\Quillmere.exe", FakeToolSystem::StandIn("Quillmere"));
  sys.Add("D:\\LINK.EXE", FakeToolSystem::StandIn("Quillmere"));
  sys.Add("D:\\LINK0.EXE", FakeToolSystem::Plain("the real linker"));
  EXPECT_EQ(RunTool(sys, sys, "QuillmereTool status"), 0) << sys.err;
  EXPECT_EQ(sys.out.substr(0, sys.out.find('\n')),
            "This tool's folder, where Quillmere is installed: D:\\")
      << sys.out;
  EXPECT_NE(sys.out.find("is installed in D:\\"), std::string::npos) << sys.out;
}

}  // namespace
}  // namespace quillmere
