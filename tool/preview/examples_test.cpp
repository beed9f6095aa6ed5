// The recipes of the user guide: each folder of examples/ holds a
// Quillmere.inf, the command line the environment passes, and the preview
// that the guide shows for it. The preview must still come out so, and the
// guide must still show all three, so that neither drifts from the program.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "coff/coff_samples.h"
#include "tool/common/fake_tool_system.h"
#include "tool/preview/preview.h"
#include "tool/tool_main.h"

namespace quillmere {
namespace {

// The folders the recipes are written for.
constexpr const char* kProject = "C:\\My Project";
constexpr const char* kVb = "C:\\Program Files\\Microsoft Visual Studio\\VB98";
// The folder of the programs the recipes' commands start, on the PATH.
constexpr const char* kSdk = "C:\\Program Files (x86)\\Windows Kits\\10\\bin\\x86";

void PutSdkOnThePath(FakeToolSystem& sys) {
  sys.environment["PATH"] = kSdk;
  sys.AddFile(std::string(kSdk) + "\\signtool.exe", "a program");
}

// The project's objects as Visual Basic compiles them: a form, and a module
// with the functions of the standard DLL's recipe.
void AddObjects(FakeToolSystem& sys) {
  sys.AddFile(std::string(kProject) + "\\Form1.OBJ",
              samples::SampleObject(kMachineI386, {{".text"}}, {{"_Form1_Load@4", 1}}));
  sys.AddFile(std::string(kProject) + "\\Module1.OBJ", samples::DllModuleObject());
}

std::filesystem::path SourcePath(const std::string& relative) {
  std::string root = QUILLMERE_SOURCE_DIR;
#ifdef _WIN32
  if (!root.empty() && root[0] == '/') root = "Z:" + root;  // Wine shows / as Z:
#endif
  return std::filesystem::path(root) / relative;
}

std::string ReadText(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::string FirstLine(const std::string& text) { return text.substr(0, text.find('\n')); }

std::vector<std::string> Recipes() {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(SourcePath("examples"))) {
    if (entry.is_directory()) names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

TEST(Examples, EveryRecipeIsThere) {
  EXPECT_EQ(Recipes(), (std::vector<std::string>{"console-program", "dep-and-aslr",
                                                 "diagnostic-dialogs", "extra-files", "output-log",
                                                 "remove-option", "same-bytes", "sign-every-build",
                                                 "standard-dll", "visual-styles-manifest"}));
}

// As the user types it after the setup: no folder named, so the one the
// registry names, where Quillmere is installed.
TEST(Examples, PreviewOfEachRecipeIsTheOneShipped) {
  for (const std::string& name : Recipes()) {
    const auto folder = SourcePath("examples/" + name);
    FakeToolSystem sys;
    sys.currentDirectory = kProject;
    PutSdkOnThePath(sys);
    sys.executablePath = "C:\\Program Files\\Quillmere\\QuillmereTool.exe";
    sys.environmentFolder = kVb;
    sys.Add(kVb, FakeToolSystem::Folder());
    sys.Add(std::string(kVb) + "\\LINK.EXE", FakeToolSystem::StandIn("Quillmere"));
    sys.Add(std::string(kVb) + "\\LINK0.EXE", FakeToolSystem::Plain("the real linker"));
    sys.AddFile(std::string(kProject) + "\\Quillmere.inf", ReadText(folder / "Quillmere.inf"));
    AddObjects(sys);
    // The files the recipe names beside it, such as its manifest.
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
      const std::string file = entry.path().filename().string();
      if (file != "command-line.txt" && file != "preview.txt")
        sys.AddFile(std::string(kProject) + "\\" + file, ReadText(entry.path()));
    }
    const std::string line = FirstLine(ReadText(folder / "command-line.txt"));
    EXPECT_EQ(RunTool(sys, sys, "QuillmereTool preview -- " + line), 0) << name << sys.err;
    EXPECT_EQ(sys.out, ReadText(folder / "preview.txt")) << name;
  }
}

// Each recipe, in the project folder with the files it names, checks clean:
// the file alone and with the recipe's command line.
TEST(Examples, EachRecipeChecksWithoutFindings) {
  for (const std::string& name : Recipes()) {
    const auto folder = SourcePath("examples/" + name);
    const std::string inf = ReadText(folder / "Quillmere.inf");
    FakeToolSystem sys;
    sys.currentDirectory = kProject;
    sys.executablePath = "C:\\Tools\\QuillmereTool.exe";
    for (const std::string& dir : {std::string(kProject), std::string(kVb), std::string(kSdk)})
      sys.Add(dir, FakeToolSystem::Folder());
    PutSdkOnThePath(sys);
    sys.Add(std::string(kProject) + "\\Quillmere.inf", FakeToolSystem::Plain(inf));
    for (const char* file : {"Extra.OBJ", "Resources.RES", "Project1.def"})
      sys.Add(std::string(kProject) + "\\" + file, FakeToolSystem::Plain("object"));
    // A manifest is read before the link: the recipe's own.
    sys.Add(std::string(kProject) + "\\Project1.exe.manifest",
            FakeToolSystem::Plain(
                ReadText(SourcePath("examples/visual-styles-manifest/Project1.exe.manifest"))));
    AddObjects(sys);
    sys.Add(std::string(kVb) + "\\LINK.EXE", FakeToolSystem::StandIn("Quillmere"));
    sys.Add(std::string(kVb) + "\\LINK0.EXE", FakeToolSystem::Plain("the real linker"));
    const std::string line = FirstLine(ReadText(folder / "command-line.txt"));
    // Warnings alone would exit 0 too: each run must end in "no findings".
    for (const std::string& call :
         {std::string("check"), "check --linker-dir \"" + std::string(kVb) + "\" -- " + line}) {
      sys.out.clear();
      EXPECT_EQ(RunTool(sys, sys, "QuillmereTool.exe " + call), 0) << name << "\n" << sys.out;
      EXPECT_NE(sys.out.find("Quillmere.inf: no findings.\n"), std::string::npos) << name << "\n"
                                                                                  << sys.out;
    }
  }
}

TEST(Examples, GuideShowsEachRecipeAsShipped) {
  const std::string guide = ReadText(SourcePath("docs/user-guide.md"));
  ASSERT_FALSE(guide.empty());
  for (const std::string& name : Recipes()) {
    const auto folder = SourcePath("examples/" + name);
    for (const char* file : {"Quillmere.inf", "preview.txt"}) {
      EXPECT_NE(guide.find(ReadText(folder / file)), std::string::npos)
          << "docs/user-guide.md does not show examples/" << name << "/" << file << " as it is";
    }
    EXPECT_NE(guide.find(FirstLine(ReadText(folder / "command-line.txt"))), std::string::npos)
        << "docs/user-guide.md does not show the command line of examples/" << name;
  }
}

}  // namespace
}  // namespace quillmere
