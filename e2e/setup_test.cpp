// The setup program under Wine, in a prefix of its own (ctest's setup_tests):
// the registry names a folder laid out like the environment's, holding a
// stand-in real linker; the silent setup installs, a link goes through, the
// silent uninstaller puts the real linker back byte for byte, a newer setup
// updates, and a setup or uninstaller that meets a refusal changes nothing.
// Also QuillmereTool, 32- and 64-bit, taking that folder from the registry,
// and the manifests of the three programs.
#include <windows.h>
//
#include <shlobj.h>

#include <functional>
#include <iostream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "e2e/e2e_support.h"

namespace e2e {
namespace {

constexpr const char* kEnvironmentKey =
    "SOFTWARE\\Microsoft\\VisualStudio\\6.0\\Setup\\Microsoft Visual Basic";
constexpr const char* kUninstallKey =
    "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Quillmere";

using Files = std::map<std::string, std::string>;

// The files of a folder and their contents (not its subfolders).
Files Snapshot(const std::string& folder) {
  Files files;
  WIN32_FIND_DATAA found;
  HANDLE search = FindFirstFileA((folder + "*").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return files;
  do {
    if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
      files[found.cFileName] = ReadFile(folder + found.cFileName).value_or("<unreadable>");
  } while (FindNextFileA(search, &found));
  FindClose(search);
  return files;
}

void RemoveFolder(const std::string& folder) {
  WIN32_FIND_DATAA found;
  HANDLE search = FindFirstFileA((folder + "\\*").c_str(), &found);
  if (search != INVALID_HANDLE_VALUE) {
    do {
      const std::string name = found.cFileName;
      if (name == "." || name == "..") continue;
      const std::string path = folder + "\\" + name;
      if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
        RemoveFolder(path);
      } else {
        SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
        DeleteFileA(path.c_str());
      }
    } while (FindNextFileA(search, &found));
    FindClose(search);
  }
  RemoveDirectoryA(folder.c_str());
}

// HKLM in the 32-bit view (KEY_WOW64_32KEY) or the 64-bit one.
std::optional<std::string> ReadValue(const char* key, const char* name,
                                     REGSAM view = KEY_WOW64_32KEY) {
  HKEY handle = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, key, 0, KEY_QUERY_VALUE | view, &handle) != ERROR_SUCCESS)
    return std::nullopt;
  char value[1024] = {};
  DWORD size = sizeof value - 1;
  DWORD type = 0;
  const LONG status =
      RegQueryValueExA(handle, name, nullptr, &type, reinterpret_cast<BYTE*>(value), &size);
  RegCloseKey(handle);
  if (status != ERROR_SUCCESS || type != REG_SZ) return std::nullopt;
  return std::string(value);
}

void WriteValue(const char* key, const char* name, const std::string& value,
                REGSAM view = KEY_WOW64_32KEY) {
  HKEY handle = nullptr;
  ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, key, 0, nullptr, 0, KEY_SET_VALUE | view, nullptr,
                            &handle, nullptr),
            ERROR_SUCCESS);
  ASSERT_EQ(RegSetValueExA(handle, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                           static_cast<DWORD>(value.size() + 1)),
            ERROR_SUCCESS);
  RegCloseKey(handle);
}

void DeleteKey(const char* key, REGSAM view = KEY_WOW64_32KEY) {
  RegDeleteKeyExA(HKEY_LOCAL_MACHINE, key, view, 0);
}

bool KeyExists(const char* key) {
  HKEY handle = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, key, 0, KEY_READ | KEY_WOW64_32KEY, &handle) !=
      ERROR_SUCCESS) {
    return false;
  }
  RegCloseKey(handle);
  return true;
}

// The system's PATH as the registry holds it, and its type.
constexpr const wchar_t* kSystemEnvironmentKey =
    L"SYSTEM\\CurrentControlSet\\Control\\Session Manager\\Environment";

struct RegistryText {
  std::wstring text;
  DWORD type = REG_EXPAND_SZ;
  bool operator==(const RegistryText&) const = default;
};

std::optional<RegistryText> ReadSystemPath() {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kSystemEnvironmentKey, 0, KEY_QUERY_VALUE, &key) !=
      ERROR_SUCCESS)
    return std::nullopt;
  RegistryText value;
  DWORD size = 0;
  LONG status = RegQueryValueExW(key, L"Path", nullptr, &value.type, nullptr, &size);
  if (status == ERROR_SUCCESS) {
    value.text.resize(size / sizeof(wchar_t));
    status = RegQueryValueExW(key, L"Path", nullptr, &value.type,
                              reinterpret_cast<BYTE*>(value.text.data()), &size);
  }
  RegCloseKey(key);
  if (status != ERROR_SUCCESS) return std::nullopt;
  while (!value.text.empty() && value.text.back() == L'\0') value.text.pop_back();
  return value;
}

void WriteSystemPath(const RegistryText& value) {
  HKEY key = nullptr;
  ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, kSystemEnvironmentKey, 0, KEY_SET_VALUE, &key),
            ERROR_SUCCESS);
  ASSERT_EQ(
      RegSetValueExW(key, L"Path", 0, value.type, reinterpret_cast<const BYTE*>(value.text.c_str()),
                     static_cast<DWORD>((value.text.size() + 1) * sizeof(wchar_t))),
      ERROR_SUCCESS);
  RegCloseKey(key);
}

std::wstring Wide(const std::string& text) {
  std::wstring wide(text.size(), L'\0');
  wide.resize(
      static_cast<size_t>(MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()),
                                              wide.data(), static_cast<int>(wide.size()))));
  return wide;
}

// Polls `done` every 100 ms for up to `boundMs`: an NSIS uninstaller hands its
// work to a copy of itself and ends at once.
template <typename Done>
bool WaitUntil(Done done, DWORD boundMs = 30000) {
  for (DWORD waited = 0; !done(); waited += 100) {
    if (waited >= boundMs) return false;
    Sleep(100);
  }
  return true;
}

// The same, looking as often as it can, for a state that may last only a
// moment; bounded by the clock.
template <typename Done>
bool WaitUntilPolled(Done done, DWORD boundMs = 60000) {
  const ULONGLONG until = GetTickCount64() + boundMs;
  while (!done()) {
    if (GetTickCount64() > until) return false;
    Sleep(0);
  }
  return true;
}

std::string WithoutBackslash(std::string folder) {
  if (!folder.empty() && folder.back() == '\\') folder.pop_back();
  return folder;
}

// The version of an older build: 0.y.z where the build is x.y.z.
const std::string kOlderVersion = "0" + std::string(QM_PROJECT_VERSION).substr(1);

// `program` as an older build: its version resource (the fixed numbers and
// the texts) says kOlderVersion.
std::string AsOlderBuild(std::string program) {
  const std::string version = QM_PROJECT_VERSION;
  std::string wide, older;
  for (size_t i = 0; i < version.size(); ++i) {
    wide += {version[i], '\0'};
    older += {kOlderVersion[i], '\0'};
  }
  for (size_t at = program.find(wide); at != std::string::npos; at = program.find(wide, at))
    program.replace(at, older.size(), older);
  const std::string signature = "\xBD\x04\xEF\xFE";  // VS_FIXEDFILEINFO
  if (const size_t at = program.find(signature); at != std::string::npos) {
    program[at + 10] = program[at + 11] = 0;  // dwFileVersionMS, major
    program[at + 18] = program[at + 19] = 0;  // dwProductVersionMS, major
  }
  return program;
}

// The environment's folder holds only its real linker (the stand-in that
// records what it received), and the registry names it; nothing of a setup
// is on the machine.
class SetupTest : public E2eTest {
 protected:
  void SetUp() override {
    E2eTest::SetUp();
    ForgetInstall();
    DeleteFileA(SetupLogPath().c_str());
    ASSERT_TRUE(DeleteFileA(LinkExe().c_str()));
    ASSERT_TRUE(MoveFileA(Link0Exe().c_str(), LinkExe().c_str()));
    real = ReadFile(LinkExe()).value_or("");
    standIn = ReadFile(WindowsPath(QM_PROGRAM_EXE)).value_or("");
    ASSERT_FALSE(real.empty());
    ASSERT_NE(real, standIn);
    WriteValue(kEnvironmentKey, "ProductDir", WithoutBackslash(Vb98()));
    systemPath = ReadSystemPath();
    ASSERT_TRUE(systemPath);
  }
  void TearDown() override {
    DeleteKey(kEnvironmentKey);
    ForgetInstall();
    if (systemPath) WriteSystemPath(*systemPath);
    E2eTest::TearDown();
  }
  void ForgetInstall() {
    RemoveFolder(InstallDir());
    DeleteKey(kUninstallKey);
  }

  static std::string InstallDir() {
    char folder[MAX_PATH];
    const DWORD length = GetEnvironmentVariableA("ProgramFiles", folder, MAX_PATH);
    return std::string(folder, length) + "\\Quillmere";
  }
  static std::string Uninstaller() { return InstallDir() + "\\Uninstall.exe"; }

  ProgramResult Setup(const std::string& tail) {
    return RunProgram(WindowsPath(QM_SETUP_EXE), tail, Work(), Root());
  }
  // The silent uninstaller, waited for until its copy has removed the folder.
  bool Uninstall() {
    const ProgramResult r = RunProgram(Uninstaller(), "/S", Work(), Root());
    EXPECT_EQ(r.exitCode, 0u);
    return WaitUntil([] { return !FileExists(InstallDir()) && !KeyExists(kUninstallKey); });
  }
  void InstallSilently() {
    const ProgramResult r = Setup("/S");
    ASSERT_EQ(r.exitCode, 0u) << SetupLog();
    ASSERT_TRUE(Snapshot(Vb98()) == (Files{{"LINK.EXE", standIn}, {"LINK0.EXE", real}}));
  }
  static std::string SetupLogPath() {
    char temp[MAX_PATH];
    const DWORD length = GetTempPathA(MAX_PATH, temp);
    return std::string(temp, length) + "Quillmere setup.log";
  }
  static std::string SetupLog() { return ReadFile(SetupLogPath()).value_or("<no log>"); }

  static std::string StartMenuGuide() {
    char folder[MAX_PATH] = {};
    SHGetFolderPathA(nullptr, CSIDL_COMMON_PROGRAMS, nullptr, 0, folder);
    return std::string(folder) + "\\Quillmere\\Quillmere user guide.lnk";
  }

  // The exit code of `command` typed in a command prompt whose PATH is the
  // system's, expanded, as a new prompt gets it: 9009 when the prompt finds
  // no such program. (Under Wine a prompt started without a console hands
  // its programs no output handles, so the exit code is what tells.)
  uint32_t TypedInANewPrompt(const std::string& command) {
    const std::optional<RegistryText> path = ReadSystemPath();
    if (!path) return 0xFFFFFFFF;
    std::wstring expanded(32768, L'\0');
    expanded.resize(ExpandEnvironmentStringsW(path->text.c_str(), expanded.data(), 32768) - 1);
    std::wstring before(32768, L'\0');
    before.resize(GetEnvironmentVariableW(L"PATH", before.data(), 32768));
    SetEnvironmentVariableW(L"PATH", expanded.c_str());
    char system[MAX_PATH] = {};
    GetSystemDirectoryA(system, MAX_PATH);
    const ProgramResult r =
        RunProgram(std::string(system) + "\\cmd.exe", "/c " + command, Work(), Root());
    SetEnvironmentVariableW(L"PATH", before.c_str());
    return r.exitCode;
  }

  std::string real;
  std::string standIn;
  std::optional<RegistryText> systemPath;  // as it was before the test
};

TEST_F(SetupTest, SilentSetupInstallsLinksAndUninstallsByteForByte) {
  InstallSilently();
  for (const char* file :
       {"Quillmere.exe", "QuillmereTool.exe", "Uninstall.exe", "README.txt", "LICENSE.txt",
        "docs\\user-guide.md", "examples\\console-program\\Quillmere.inf"}) {
    EXPECT_TRUE(FileExists(InstallDir() + "\\" + file)) << file;
  }
  EXPECT_EQ(ReadFile(InstallDir() + "\\Quillmere.exe"), standIn);
  EXPECT_EQ(ReadValue(kUninstallKey, "DisplayName"), "Quillmere");
  EXPECT_EQ(ReadValue(kUninstallKey, "DisplayVersion"), QM_PROJECT_VERSION);
  EXPECT_EQ(ReadValue(kUninstallKey, "UninstallString"), Quoted(Uninstaller()));
  EXPECT_EQ(ReadValue(kUninstallKey, "LinkerFolder"), WithoutBackslash(Vb98()));
  EXPECT_NE(SetupLog().find("Installed Quillmere " QM_PROJECT_VERSION), std::string::npos)
      << SetupLog();
  EXPECT_TRUE(FileExists(StartMenuGuide()));

  const std::string tail = Quoted(Project() + "Form1.OBJ") + "  /OUT:\"a b.exe\"";
  EXPECT_EQ(Run(tail).exitCode, 0u);
  EXPECT_EQ(Record().commandLine, Quoted(Link0Exe()) + " " + tail);

  ASSERT_TRUE(Uninstall()) << "the uninstaller left its folder or its registry entry";
  EXPECT_TRUE(Snapshot(Vb98()) == (Files{{"LINK.EXE", real}})) << "the real linker is back alone";
  EXPECT_FALSE(FileExists(StartMenuGuide()));
}

// After the setup, the tool in its folder answers for the folder it installed
// Quillmere into without one named: preview, check and status agree, and say
// which it is; without the registry's key of the environment, for the folder
// the setup recorded.
TEST_F(SetupTest, ToolOfTheSetupAnswersForTheFolderItInstalledInto) {
  InstallSilently();
  const std::string tool = InstallDir() + "\\QuillmereTool.exe";
  const std::string vb98 = WithoutBackslash(Vb98());
  const auto firstLine = [&](const char* tail) {
    const ProgramResult r = RunProgram(tool, tail, Work(), Root());
    EXPECT_NE(r.exitCode, 2u) << tail << "\n" << r.err;
    return r.out.substr(0, r.out.find('\n'));
  };
  for (const char* tail : {"preview -- a.obj", "check -- a.obj", "status"})
    EXPECT_EQ(firstLine(tail), "Visual Basic's folder, as its setup recorded it: " + vb98) << tail;
  const ProgramResult preview = RunProgram(tool, "preview -- a.obj", Work(), Root());
  EXPECT_NE(preview.out.find("\nLinker=" + Link0Exe() + "\n"), std::string::npos) << preview.out;
  DeleteKey(kEnvironmentKey);
  for (const char* tail : {"preview -- a.obj", "check -- a.obj", "status"})
    EXPECT_EQ(firstLine(tail), "The folder that Quillmere's setup installed into: " + vb98) << tail;
  ASSERT_TRUE(Uninstall());
}

// The setup's folder goes on the system's PATH as one entry, so that a new
// command prompt finds QuillmereTool; the uninstaller takes out exactly that
// entry. A PATH of any length keeps every character, and a folder that was on
// the PATH before stays there.
TEST_F(SetupTest, PathOfANewPromptFindsTheToolAndUninstallRestoresItExactly) {
  const RegistryText before = *systemPath;
  constexpr uint32_t kNotFound = 9009;
  EXPECT_EQ(TypedInANewPrompt("QuillmereTool --version"), kNotFound);
  InstallSilently();
  const std::optional<RegistryText> installed = ReadSystemPath();
  ASSERT_TRUE(installed);
  EXPECT_EQ(installed->type, before.type) << "the value keeps its type";
  EXPECT_TRUE(installed->text == before.text + L";" + Wide(InstallDir()))
      << "one entry is appended, the rest untouched";
  EXPECT_EQ(TypedInANewPrompt("QuillmereTool --version"), 0u);
  EXPECT_EQ(TypedInANewPrompt("QuillmereTool nonsense"), 2u) << "it is QuillmereTool";
  ASSERT_TRUE(Uninstall());
  EXPECT_TRUE(ReadSystemPath() == before) << "the PATH is as it was, character for character";
  EXPECT_EQ(TypedInANewPrompt("QuillmereTool --version"), kNotFound);

  RegistryText longPath{L"%SystemRoot%\\system32;%SystemRoot%", REG_EXPAND_SZ};
  for (int i = 0; longPath.text.size() < 9000; ++i)
    longPath.text += L";C:\\Tools\\Kit " + std::to_wstring(i) + L"\\bin";
  longPath.text += L";";  // a PATH that ends in a separator keeps it
  WriteSystemPath(longPath);
  InstallSilently();
  EXPECT_TRUE(ReadSystemPath() ==
              (RegistryText{longPath.text + Wide(InstallDir()) + L";", REG_EXPAND_SZ}));
  ASSERT_TRUE(Uninstall());
  EXPECT_TRUE(ReadSystemPath() == longPath);

  // Already on the PATH (in another case): neither added nor taken out.
  const RegistryText withFolder{L"C:\\Windows;" + Wide(InstallDir()) + L"\\", REG_SZ};
  WriteSystemPath(withFolder);
  InstallSilently();
  EXPECT_TRUE(ReadSystemPath() == withFolder);
  ASSERT_TRUE(Uninstall());
  EXPECT_TRUE(ReadSystemPath() == withFolder);
}

// Runs `exe` once for each tail, all at once (each started before any is
// waited for), and gives what each printed and its exit code.
std::vector<ProgramResult> RunAtOnce(const std::string& exe, const std::vector<std::string>& tails,
                                     const std::string& cwd, const std::string& scratch) {
  std::vector<PROCESS_INFORMATION> processes;
  std::vector<std::string> outputs;
  for (size_t i = 0; i < tails.size(); ++i) {
    outputs.push_back(scratch + "at-once-" + std::to_string(i) + ".txt");
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE out =
        CreateFileA(outputs.back().c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    &inherit, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdOutput = out;
    startup.hStdError = out;
    std::string commandLine = Quoted(exe) + " " + tails[i];
    PROCESS_INFORMATION process{};
    if (!CreateProcessA(exe.c_str(), commandLine.data(), nullptr, nullptr, TRUE, DETACHED_PROCESS,
                        nullptr, cwd.c_str(), &startup, &process)) {
      ADD_FAILURE() << "cannot start " << exe << ": " << GetLastError();
    }
    CloseHandle(out);
    CloseHandle(process.hThread);
    processes.push_back(process);
  }
  std::vector<ProgramResult> results;
  for (size_t i = 0; i < processes.size(); ++i) {
    ProgramResult result;
    if (processes[i].hProcess != nullptr) {
      if (WaitForSingleObject(processes[i].hProcess, 120000) != WAIT_OBJECT_0) {
        ADD_FAILURE() << tails[i] << " still running after 120 s; terminated";
        TerminateProcess(processes[i].hProcess, 0xDEAD);
        WaitForSingleObject(processes[i].hProcess, 5000);
      }
      DWORD code = 0;
      GetExitCodeProcess(processes[i].hProcess, &code);
      CloseHandle(processes[i].hProcess);
      result.exitCode = code;
    }
    result.out = Replaced(ReadFile(outputs[i]).value_or(""), "\r\n", "\n");
    results.push_back(result);
  }
  return results;
}

// Tools that edit the PATH at once each keep their entry, and each says
// truthfully what it did: two and five at a time, twenty rounds each, adding
// their folders and taking them out again.
TEST_F(SetupTest, PathEditsAtOnceNeverLoseAnEntry) {
  const std::string tool = WindowsPath(QM_TOOL_EXE);
  for (const size_t count : {2u, 5u}) {
    std::vector<std::string> folders;
    for (size_t i = 0; i < count; ++i) {
      folders.push_back(Root() + "Kit " + std::to_string(i));
      CreateDirectoryA(folders.back().c_str(), nullptr);
    }
    for (int round = 0; round < 20; ++round) {
      const std::optional<RegistryText> before = ReadSystemPath();
      ASSERT_TRUE(before);
      for (const char* verb : {"add", "remove"}) {
        std::vector<std::string> tails;
        for (const std::string& folder : folders)
          tails.push_back(std::string("path ") + verb + " " + Quoted(folder));
        const std::vector<ProgramResult> results = RunAtOnce(tool, tails, Work(), Root());
        for (size_t i = 0; i < count; ++i) {
          EXPECT_EQ(results[i].exitCode, 0u) << tails[i] << "\n" << results[i].out;
          const std::string said = folders[i] + (*verb == 'a' ? " is on the system's PATH now:"
                                                              : " is off the system's PATH now (");
          EXPECT_EQ(results[i].out.rfind(said, 0), 0u)
              << "round " << round << ": " << tails[i] << "\n"
              << results[i].out;
        }
        const std::optional<RegistryText> after = ReadSystemPath();
        ASSERT_TRUE(after);
        if (*verb == 'r') {
          ASSERT_TRUE(after == before) << "round " << round << " of " << count;
          continue;
        }
        for (const std::string& folder : folders) {
          const std::wstring entry = L";" + Wide(folder);
          const size_t at = (after->text + L";").find(entry + L";");
          ASSERT_NE(at, std::wstring::npos)
              << "round " << round << " of " << count << " lost " << folder;
        }
        ASSERT_EQ(
            after->text.size(), before->text.size() +
                                    [&] {
                                      size_t added = 0;
                                      for (const std::string& folder : folders)
                                        added += 1 + folder.size();
                                      return added;
                                    }())
            << "each entry once, the rest as it was";
      }
    }
  }
}

// A setup started in a job of its own, so that ending the job ends it and
// the tool it runs, as a setup ended midway is; the destructor ends what is
// still running.
class SetupInAJob {
 public:
  SetupInAJob(const std::string& exe, const std::string& tail, const std::string& cwd)
      : job_(CreateJobObjectA(nullptr, nullptr)) {
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    std::string commandLine = Quoted(exe) + " " + tail;
    if (CreateProcessA(exe.c_str(), commandLine.data(), nullptr, nullptr, FALSE, CREATE_SUSPENDED,
                       nullptr, cwd.c_str(), &startup, &process_)) {
      AssignProcessToJobObject(job_, process_.hProcess);
      ResumeThread(process_.hThread);
      CloseHandle(process_.hThread);
    }
  }
  ~SetupInAJob() {
    End();
    if (process_.hProcess != nullptr) CloseHandle(process_.hProcess);
    CloseHandle(job_);
  }
  SetupInAJob(const SetupInAJob&) = delete;
  SetupInAJob& operator=(const SetupInAJob&) = delete;

  bool Started() const { return process_.hProcess != nullptr; }
  bool Ended() const { return WaitForSingleObject(process_.hProcess, 0) == WAIT_OBJECT_0; }
  DWORD ExitCode() const {
    DWORD code = 0xFFFFFFFF;
    GetExitCodeProcess(process_.hProcess, &code);
    return code;
  }
  // Ends the setup and every process of its job, and waits until they have.
  void End() {
    TerminateJobObject(job_, 0xDEAD);
    if (process_.hProcess != nullptr) WaitForSingleObject(process_.hProcess, 30000);
    JOBOBJECT_BASIC_ACCOUNTING_INFORMATION info{};
    WaitUntil([&] {
      return !QueryInformationJobObject(job_, JobObjectBasicAccountingInformation, &info,
                                        sizeof info, nullptr) ||
             info.ActiveProcesses == 0;
    });
  }

 private:
  HANDLE job_;
  PROCESS_INFORMATION process_{};
};

// The setup ended at each of the moments it passes through, each seen as it
// appears on the disk or in the registry: afterwards either nothing of
// Quillmere is there, or its entry in "Programs and Features" is, and its
// uninstaller takes out exactly what the setup added, the PATH entry too.
TEST_F(SetupTest, ASetupEndedAtAnyMomentLeavesNothingOrAnUninstallableQuillmere) {
  const RegistryText pathBefore = *systemPath;
  const Files vb98Before = Snapshot(Vb98());
  const auto inInstallDir = [](const char* file) {
    return [file] { return FileExists(InstallDir() + "\\" + file); };
  };
  const auto inVb98 = [this](const char* file) {
    return [this, file] { return FileExists(Vb98() + file); };
  };
  const std::vector<std::pair<std::string, std::function<bool()>>> moments = {
      {"at once", [] { return true; }},
      {"its entry is there", [] { return KeyExists(kUninstallKey); }},
      {"its entry names the folder",
       [] { return ReadValue(kUninstallKey, "LinkerFolder").has_value(); }},
      {"the uninstaller is being written", inInstallDir("Uninstall.exe.new")},
      {"the uninstaller is there", inInstallDir("Uninstall.exe")},
      {"the tool installs",
       [] { return SetupLog().find("QuillmereTool install") != std::string::npos; }},
      {"the copy of Quillmere is made", inVb98("LINK.EXE.quillmere-new")},
      {"the real linker is moved aside", inVb98("LINK0.EXE")},
      {"Quillmere is LINK.EXE", [this] { return ReadFile(LinkExe()) == standIn; }},
      {"Quillmere.exe is copied", inInstallDir("Quillmere.exe")},
      {"QuillmereTool.exe is copied", inInstallDir("QuillmereTool.exe")},
      {"README.txt is copied", inInstallDir("README.txt")},
      {"LICENSE.txt is copied", inInstallDir("LICENSE.txt")},
      {"the guide is copied", inInstallDir("docs\\user-guide.md")},
      {"the first recipe is copied", inInstallDir("examples\\console-program\\Quillmere.inf")},
      {"the last recipe is copied",
       inInstallDir("examples\\visual-styles-manifest\\Quillmere.inf")},
      {"the Start menu entry is there", [] { return FileExists(StartMenuGuide()); }},
      {"the PATH entry is recorded",
       [] { return ReadValue(kUninstallKey, "PathEntry").has_value(); }},
      {"the PATH entry is there",
       [] {
         const std::optional<RegistryText> path = ReadSystemPath();
         return path && path->text.find(Wide(InstallDir())) != std::wstring::npos;
       }},
      {"the entry names the version",
       [] { return ReadValue(kUninstallKey, "DisplayVersion").has_value(); }},
  };
  ASSERT_EQ(moments.size(), 20u);
  std::map<std::string, int> outcomes;
  for (const auto& [moment, reached] : moments) {
    SCOPED_TRACE(moment);
    {
      SetupInAJob setup(WindowsPath(QM_SETUP_EXE), "/S", Work());
      ASSERT_TRUE(setup.Started());
      ASSERT_TRUE(WaitUntilPolled([&] { return reached() || setup.Ended(); }));
      setup.End();
    }
    if (!KeyExists(kUninstallKey)) {
      ++outcomes["nothing there"];
      EXPECT_TRUE(Snapshot(Vb98()) == vb98Before) << "Visual Basic's folder changed";
      EXPECT_TRUE(ReadSystemPath() == pathBefore) << "the PATH changed";
      EXPECT_FALSE(FileExists(InstallDir())) << "its folder is there without its entry";
    } else if (!FileExists(Uninstaller())) {
      // Ended between recording its entry and writing the uninstaller:
      // nothing else is changed yet.
      ++outcomes["its entry alone"];
      EXPECT_TRUE(Snapshot(Vb98()) == vb98Before) << "Visual Basic's folder changed";
      EXPECT_TRUE(ReadSystemPath() == pathBefore) << "the PATH changed";
      EXPECT_NE(ReadValue(kUninstallKey, "DisplayName"), "Quillmere") << "named as finished";
    } else {
      ++outcomes[ReadValue(kUninstallKey, "DisplayVersion") ? "installed" : "unfinished"];
      EXPECT_TRUE(Uninstall()) << SetupLog();
      EXPECT_TRUE(Snapshot(Vb98()) == vb98Before) << "the uninstaller left Visual Basic's folder "
                                                  << "changed\n"
                                                  << SetupLog();
      EXPECT_TRUE(ReadSystemPath() == pathBefore) << "the uninstaller left the PATH changed\n"
                                                  << SetupLog();
      EXPECT_FALSE(FileExists(StartMenuGuide()));
    }
    // The next moment starts from the same machine, whatever this one left.
    ForgetInstall();
    for (const auto& [name, content] : Snapshot(Vb98())) DeleteFileA((Vb98() + name).c_str());
    for (const auto& [name, content] : vb98Before) WriteFile(Vb98() + name, content);
    WriteSystemPath(pathBefore);
    DeleteFileA(StartMenuGuide().c_str());
    DeleteFileA(SetupLogPath().c_str());
  }
  std::string seen;
  for (const auto& [outcome, count] : outcomes)
    seen += " " + outcome + ": " + std::to_string(count);
  RecordProperty("outcomes", seen);
  std::cout << "ended setups left" << seen << "\n";
}

// Two setups at once: the second waits for the first, and both end well,
// with one install.
TEST_F(SetupTest, TwoSetupsAtOnceBothEndWellWithOneInstall) {
  SetupInAJob first(WindowsPath(QM_SETUP_EXE), "/S", Work());
  SetupInAJob second(WindowsPath(QM_SETUP_EXE), "/S", Work());
  ASSERT_TRUE(first.Started() && second.Started());
  ASSERT_TRUE(WaitUntil([&] { return first.Ended() && second.Ended(); }, 240000));
  EXPECT_EQ(first.ExitCode(), 0u) << SetupLog();
  EXPECT_EQ(second.ExitCode(), 0u) << SetupLog();
  EXPECT_TRUE(Snapshot(Vb98()) == (Files{{"LINK.EXE", standIn}, {"LINK0.EXE", real}}))
      << SetupLog();
  EXPECT_EQ(ReadValue(kUninstallKey, "DisplayName"), "Quillmere");
  const std::optional<RegistryText> path = ReadSystemPath();
  ASSERT_TRUE(path);
  EXPECT_TRUE(path->text == systemPath->text + L";" + Wide(InstallDir())) << "one PATH entry";
  ASSERT_TRUE(Uninstall()) << SetupLog();
  EXPECT_TRUE(ReadSystemPath() == systemPath);
  EXPECT_TRUE(Snapshot(Vb98()) == (Files{{"LINK.EXE", real}}));
}

// /VB98= wins over the registry; a trailing backslash is no stray quote.
TEST_F(SetupTest, FolderNamedOnTheCommandLineWins) {
  WriteValue(kEnvironmentKey, "ProductDir", Root() + "Nowhere");
  const ProgramResult r = Setup("/S /VB98=\"" + Vb98() + "\"");
  ASSERT_EQ(r.exitCode, 0u) << SetupLog();
  EXPECT_TRUE(Snapshot(Vb98()) == (Files{{"LINK.EXE", standIn}, {"LINK0.EXE", real}}));
  ASSERT_TRUE(Uninstall());
  EXPECT_TRUE(Snapshot(Vb98()) == (Files{{"LINK.EXE", real}}));
}

// Relies on `QuillmereTool install` updating an older Quillmere in place.
TEST_F(SetupTest, NewerSetupUpdatesAndKeepsTheRealLinker) {
  InstallSilently();
  // What an older setup left: its Quillmere in both places, its version.
  const std::string older = AsOlderBuild(standIn);
  ASSERT_NE(older, standIn);
  WriteFile(LinkExe(), older);
  WriteFile(InstallDir() + "\\Quillmere.exe", older);
  WriteValue(kUninstallKey, "DisplayVersion", kOlderVersion);

  const ProgramResult r = Setup("/S");
  EXPECT_EQ(r.exitCode, 0u) << SetupLog();
  EXPECT_TRUE(Snapshot(Vb98()) == (Files{{"LINK.EXE", standIn}, {"LINK0.EXE", real}}))
      << SetupLog();
  EXPECT_EQ(ReadFile(InstallDir() + "\\Quillmere.exe"), standIn);
  EXPECT_EQ(ReadValue(kUninstallKey, "DisplayVersion"), QM_PROJECT_VERSION);
  ASSERT_TRUE(Uninstall());
  EXPECT_TRUE(Snapshot(Vb98()) == (Files{{"LINK.EXE", real}}));
}

struct Refusal {
  const char* name;
  const char* arguments;
  bool foreignLink0;     // a LINK0.EXE that is not Quillmere's lies beside LINK.EXE
  bool registryNamesIt;  // the environment's key is there
  uint32_t exitCode;
  const char* logged;  // found in the setup's log
};

class SetupRefusal : public SetupTest, public ::testing::WithParamInterface<Refusal> {};

TEST_P(SetupRefusal, ExitsNonZeroAndChangesNothing) {
  const Refusal& c = GetParam();
  if (c.foreignLink0) WriteFile(Link0Exe(), "another program");
  if (!c.registryNamesIt) DeleteKey(kEnvironmentKey);
  const Files before = Snapshot(Vb98());
  const ProgramResult r = Setup(c.arguments);
  EXPECT_EQ(r.exitCode, c.exitCode);
  EXPECT_TRUE(Snapshot(Vb98()) == before);
  EXPECT_FALSE(FileExists(InstallDir())) << "nothing may be installed";
  EXPECT_FALSE(KeyExists(kUninstallKey));
  if (*c.logged) {
    EXPECT_NE(SetupLog().find(c.logged), std::string::npos) << SetupLog();
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, SetupRefusal,
                         ::testing::Values(Refusal{"ForeignLink0", "/S", true, true, 1,
                                                   "already exists"},
                                           Refusal{"NoFolderFound", "/S", false, false, 2,
                                                   "Setup stopped with exit code 2: Setup found "
                                                   "no folder of Visual Basic"}),
                         ByName());

// The setup built with a certificate (test package_signed): it installs and
// uninstalls as the unsigned one, and the tool it installed recognises the
// signed Quillmere as Quillmere. The uninstaller it wrote is kept for
// signed_uninstaller to verify.
TEST_F(SetupTest, SignedSetupInstallsAndTheSignedQuillmereIsRecognised) {
  const ProgramResult r = RunProgram(WindowsPath(QM_SIGNED_SETUP_EXE), "/S", Work(), Root());
  ASSERT_EQ(r.exitCode, 0u) << SetupLog();
  const std::string signedQuillmere = ReadFile(InstallDir() + "\\Quillmere.exe").value_or("");
  EXPECT_NE(signedQuillmere, standIn) << "the setup holds the signed programs";
  EXPECT_TRUE(Snapshot(Vb98()) == (Files{{"LINK.EXE", signedQuillmere}, {"LINK0.EXE", real}}));
  const std::string tool = InstallDir() + "\\QuillmereTool.exe";
  const std::string folder = Quoted(WithoutBackslash(Vb98()));
  ProgramResult status = RunProgram(tool, "status " + folder, Work(), Root());
  EXPECT_EQ(status.exitCode, 0u) << status.out << status.err;
  EXPECT_NE(status.out.find("Quillmere " QM_PROJECT_VERSION " is installed"), std::string::npos)
      << status.out;
  status = RunProgram(tool, "install " + folder, Work(), Root());
  EXPECT_EQ(status.exitCode, 0u) << status.err;
  EXPECT_NE(status.out.find("already installed"), std::string::npos) << status.out;
  EXPECT_TRUE(
      CopyFileA(Uninstaller().c_str(), WindowsPath(QM_SIGNED_UNINSTALLER_COPY).c_str(), FALSE));
  ASSERT_TRUE(Uninstall());
  EXPECT_TRUE(Snapshot(Vb98()) == (Files{{"LINK.EXE", real}}));
}

// A silent setup does not replace a newer Quillmere unless told to.
TEST_F(SetupTest, SilentDowngradeIsRefusedUnlessAskedFor) {
  InstallSilently();
  WriteValue(kUninstallKey, "DisplayVersion", "99.0.0");
  const Files before = Snapshot(Vb98());
  ProgramResult r = Setup("/S");
  EXPECT_EQ(r.exitCode, 3u);
  EXPECT_TRUE(Snapshot(Vb98()) == before);
  EXPECT_EQ(ReadValue(kUninstallKey, "DisplayVersion"), "99.0.0");
  EXPECT_NE(SetupLog().find("Setup stopped with exit code 3: Quillmere 99.0.0 is installed, which "
                            "is newer than the Quillmere " QM_PROJECT_VERSION),
            std::string::npos)
      << SetupLog();
  EXPECT_NE(SetupLog().find("/DOWNGRADE"), std::string::npos) << SetupLog();

  r = Setup("/S /DOWNGRADE");
  EXPECT_EQ(r.exitCode, 0u) << SetupLog();
  EXPECT_EQ(ReadValue(kUninstallKey, "DisplayVersion"), QM_PROJECT_VERSION);
  ASSERT_TRUE(Uninstall());
}

// A silent uninstaller started with _?= runs in place, so its exit code is
// its own. Where the real linker would be lost it keeps everything.
TEST_F(SetupTest, UninstallerThatMeetsARefusalKeepsEverything) {
  InstallSilently();
  WriteFile(Link0Exe(), standIn);  // the real linker is lost: LINK0.EXE is Quillmere too
  const Files before = Snapshot(Vb98());
  const ProgramResult r = RunProgram(Uninstaller(), "/S _?=" + InstallDir(), Work(), Root());
  EXPECT_NE(r.exitCode, 0u);
  EXPECT_TRUE(Snapshot(Vb98()) == before);
  EXPECT_TRUE(FileExists(InstallDir() + "\\QuillmereTool.exe"));
  EXPECT_TRUE(KeyExists(kUninstallKey));
  EXPECT_NE(SetupLog().find("is Quillmere too"), std::string::npos) << SetupLog();
}

// Where Quillmere is no longer in the environment's folder (someone put a
// linker back as LINK.EXE), the uninstaller leaves that folder alone and
// removes only its own folder and entry.
TEST_F(SetupTest, UninstallerWhereQuillmereIsGoneRemovesOnlyItsOwn) {
  InstallSilently();
  WriteFile(LinkExe(), "another linker");
  const Files before = Snapshot(Vb98());
  ASSERT_TRUE(Uninstall()) << SetupLog();
  EXPECT_TRUE(Snapshot(Vb98()) == before);
  EXPECT_NE(SetupLog().find("not installed"), std::string::npos) << SetupLog();
}

// ---------------------------------------------------------------------------
// The setup as a user sees it: its pages, driven from outside.

struct WindowSearch {
  DWORD pid;
  std::string caption;  // how it starts
  bool messageBox;      // a message box, or the main window (the one with a page title, 1037)
  HWND found = nullptr;
};

BOOL CALLBACK MatchWindow(HWND window, LPARAM data) {
  auto* search = reinterpret_cast<WindowSearch*>(data);
  DWORD pid = 0;
  GetWindowThreadProcessId(window, &pid);
  char caption[256] = {};
  GetWindowTextA(window, caption, sizeof caption);
  if (pid == search->pid && IsWindowVisible(window) &&
      std::string(caption).rfind(search->caption, 0) == 0 &&
      (GetDlgItem(window, 1037) == nullptr) == search->messageBox) {
    search->found = window;
    return FALSE;
  }
  return TRUE;
}

struct ControlSearch {
  int id;
  HWND found = nullptr;
};

BOOL CALLBACK MatchControl(HWND window, LPARAM data) {
  auto* search = reinterpret_cast<ControlSearch*>(data);
  if (GetDlgCtrlID(window) == search->id && IsWindowVisible(window)) {
    search->found = window;
    return FALSE;
  }
  return TRUE;
}

struct DumpContext {
  DWORD pid;
  std::string text;
};

std::string WindowText(HWND window) {
  char text[256] = {};
  DWORD_PTR copied = 0;
  SendMessageTimeoutA(window, WM_GETTEXT, sizeof text, reinterpret_cast<LPARAM>(text),
                      SMTO_ABORTIFHUNG, 2000, &copied);
  return text;
}

BOOL CALLBACK DumpControl(HWND control, LPARAM data) {
  auto* text = reinterpret_cast<std::string*>(data);
  *text += "  " + std::to_string(GetDlgCtrlID(control)) + " '" + WindowText(control) + "'" +
           (IsWindowVisible(control) ? "" : " (hidden)") + "\n";
  return TRUE;
}

BOOL CALLBACK DumpWindow(HWND window, LPARAM data) {
  auto* context = reinterpret_cast<DumpContext*>(data);
  DWORD pid = 0;
  GetWindowThreadProcessId(window, &pid);
  if (pid != context->pid) return TRUE;
  context->text +=
      "window '" + WindowText(window) + "'" + (IsWindowVisible(window) ? "" : " (hidden)") + "\n";
  EnumChildWindows(window, DumpControl, reinterpret_cast<LPARAM>(&context->text));
  return TRUE;
}

// The setup started with its pages, and what a user does with them. Every
// wait is bounded; the destructor ends a setup that is still running.
class SetupWindow {
 public:
  static constexpr int kNext = 1;
  static constexpr int kFolderEdit = 1019;  // the text field of a folder page
  static constexpr int kHeader = 1037;      // the page's title
  static constexpr int kPageText = 1006;    // the text above a folder page's field

  // `tail` behind the program's quoted path; `caption` how its windows'
  // captions start.
  explicit SetupWindow(const std::string& exe, const std::string& cwd, const std::string& tail = {},
                       std::string caption = "Quillmere " QM_PROJECT_VERSION " Setup")
      : caption_(std::move(caption)) {
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    std::string commandLine = Quoted(exe) + (tail.empty() ? "" : " " + tail);
    started_ = CreateProcessA(exe.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                              cwd.c_str(), &startup, &process_) != FALSE;
    if (started_) CloseHandle(process_.hThread);
  }
  ~SetupWindow() {
    if (!started_) return;
    if (WaitForSingleObject(process_.hProcess, 0) == WAIT_TIMEOUT) {
      TerminateProcess(process_.hProcess, 0xDEAD);
      WaitForSingleObject(process_.hProcess, 5000);
    }
    CloseHandle(process_.hProcess);
  }
  SetupWindow(const SetupWindow&) = delete;
  SetupWindow& operator=(const SetupWindow&) = delete;

  bool started() const { return started_; }

  HWND Window(bool messageBox) const {
    WindowSearch search{process_.dwProcessId, caption_, messageBox};
    EnumWindows(MatchWindow, reinterpret_cast<LPARAM>(&search));
    return search.found;
  }
  HWND Control(int id) const {
    ControlSearch search{id};
    if (HWND main = Window(false))
      EnumChildWindows(main, MatchControl, reinterpret_cast<LPARAM>(&search));
    return search.found;
  }
  static std::string Text(HWND window) {
    char text[1024] = {};
    DWORD_PTR copied = 0;
    if (window != nullptr)
      SendMessageTimeoutA(window, WM_GETTEXT, sizeof text, reinterpret_cast<LPARAM>(text),
                          SMTO_ABORTIFHUNG, 5000, &copied);
    return text;
  }
  std::string Header() const { return Text(Control(kHeader)); }

  // The process's windows and their controls, for a failure message.
  std::string Dump() const {
    DumpContext context{process_.dwProcessId, {}};
    EnumWindows(DumpWindow, reinterpret_cast<LPARAM>(&context));
    return context.text;
  }

  // Waits for the page titled `header`.
  bool WaitForPage(const std::string& header) const {
    return WaitUntil([&] { return Header() == header; }, 20000);
  }
  void SetFolder(const std::string& folder) const {
    SendMessageTimeoutA(Control(kFolderEdit), WM_SETTEXT, 0,
                        reinterpret_cast<LPARAM>(folder.c_str()), SMTO_ABORTIFHUNG, 5000, nullptr);
  }
  void Press(int id) const {
    HWND button = Control(id);
    PostMessageA(Window(false), WM_COMMAND, MAKEWPARAM(id, BN_CLICKED),
                 reinterpret_cast<LPARAM>(button));
  }
  // The text of the message box that opens, once answered (OK, or `answer`);
  // empty when none opened.
  std::string AnswerBox(int answer = IDOK) const {
    HWND box = nullptr;
    if (!WaitUntil([&] { return (box = Window(true)) != nullptr; }, 10000)) return {};
    const std::string text = Text(GetDlgItem(box, 0xFFFF));
    PostMessageA(box, WM_COMMAND, answer, 0);
    WaitUntil([&] { return !IsWindow(box); }, 10000);
    return text;
  }
  std::optional<DWORD> ExitCode(DWORD boundMs) const {
    if (WaitForSingleObject(process_.hProcess, boundMs) != WAIT_OBJECT_0) return std::nullopt;
    DWORD code = 0;
    GetExitCodeProcess(process_.hProcess, &code);
    return code;
  }

 private:
  std::string caption_;
  PROCESS_INFORMATION process_{};
  bool started_ = false;
};

// The page shows the folder of the registry; a folder without LINK.EXE is
// refused on the page; the one the user types in is the one installed into.
TEST_F(SetupTest, PageShowsTheRegistrysFolderAndTakesTheUsersChoice) {
  const std::string chosen = Root() + "Other VB98";
  ASSERT_TRUE(CreateDirectoryA(chosen.c_str(), nullptr));
  WriteFile(chosen + "\\LINK.EXE", real);
  const Files before = Snapshot(Vb98());

  SetupWindow setup(WindowsPath(QM_SETUP_EXE), Work());
  ASSERT_TRUE(setup.started());
  ASSERT_TRUE(setup.WaitForPage("Choose Install Location")) << setup.Dump();
  EXPECT_EQ(SetupWindow::Text(setup.Control(SetupWindow::kFolderEdit)), InstallDir());
  setup.Press(SetupWindow::kNext);
  ASSERT_TRUE(setup.WaitForPage("Visual Basic's folder")) << setup.Dump();
  EXPECT_EQ(SetupWindow::Text(setup.Control(SetupWindow::kFolderEdit)), WithoutBackslash(Vb98()));
  EXPECT_NE(SetupWindow::Text(setup.Control(SetupWindow::kPageText))
                .find("Below is the folder that Visual Basic's setup recorded in the registry"),
            std::string::npos)
      << setup.Dump();

  setup.SetFolder(Root() + "Nowhere");
  setup.Press(SetupWindow::kNext);
  EXPECT_NE(setup.AnswerBox().find("Nowhere holds no LINK.EXE"), std::string::npos);
  EXPECT_EQ(setup.Header(), "Visual Basic's folder") << "the page stays";

  setup.SetFolder(chosen);
  setup.Press(SetupWindow::kNext);
  ASSERT_TRUE(setup.WaitForPage("Installation Complete")) << setup.Dump();
  // Close, once the setup has enabled it.
  EXPECT_TRUE(WaitUntil([&] {
    HWND close = setup.Control(SetupWindow::kNext);
    if (close != nullptr && IsWindowEnabled(close)) setup.Press(SetupWindow::kNext);
    return setup.ExitCode(200).has_value();
  })) << setup.Dump();
  EXPECT_EQ(setup.ExitCode(0), 0u) << SetupLog();

  EXPECT_TRUE(Snapshot(chosen + "\\") == (Files{{"LINK.EXE", standIn}, {"LINK0.EXE", real}}));
  EXPECT_TRUE(Snapshot(Vb98()) == before) << "the folder of the registry is left alone";
  EXPECT_EQ(ReadValue(kUninstallKey, "LinkerFolder"), chosen);
  ASSERT_TRUE(Uninstall());
  EXPECT_TRUE(Snapshot(chosen + "\\") == (Files{{"LINK.EXE", real}}));
}

// Cancelled on its first page, the setup says so in its log, and nothing is
// installed.
TEST_F(SetupTest, CancelOnAPageIsLoggedAndChangesNothing) {
  const Files before = Snapshot(Vb98());
  SetupWindow setup(WindowsPath(QM_SETUP_EXE), Work());
  ASSERT_TRUE(setup.started());
  ASSERT_TRUE(setup.WaitForPage("Choose Install Location")) << setup.Dump();
  setup.Press(IDCANCEL);
  EXPECT_NE(setup.AnswerBox(IDYES).find("Are you sure"), std::string::npos) << setup.Dump();
  const std::optional<DWORD> code = setup.ExitCode(20000);
  ASSERT_TRUE(code) << setup.Dump();
  EXPECT_NE(*code, 0u);
  EXPECT_NE(SetupLog().find("the user cancelled it before it changed anything; nothing was "
                            "installed."),
            std::string::npos)
      << SetupLog();
  EXPECT_TRUE(Snapshot(Vb98()) == before);
  EXPECT_FALSE(KeyExists(kUninstallKey));
  EXPECT_FALSE(FileExists(InstallDir()));
}

// The uninstaller with its pages asks first: its confirmation page names
// what it removes, and cancelling there keeps everything.
TEST_F(SetupTest, PagedUninstallerAsksFirstAndCancelKeepsEverything) {
  InstallSilently();
  const Files installed = Snapshot(Vb98());
  {
    // In place (_?=), so that its windows are this process's.
    SetupWindow uninstaller(Uninstaller(), Work(), "_?=" + InstallDir(),
                            "Quillmere " QM_PROJECT_VERSION " Uninstall");
    ASSERT_TRUE(uninstaller.started());
    ASSERT_TRUE(uninstaller.WaitForPage("Uninstall Quillmere " QM_PROJECT_VERSION))
        << uninstaller.Dump();
    uninstaller.Press(IDCANCEL);
    EXPECT_TRUE(uninstaller.ExitCode(20000).has_value()) << uninstaller.Dump();
  }
  EXPECT_TRUE(Snapshot(Vb98()) == installed);
  EXPECT_TRUE(KeyExists(kUninstallKey));
  EXPECT_TRUE(FileExists(InstallDir() + "\\QuillmereTool.exe"));
  ASSERT_TRUE(Uninstall());
}

// ---------------------------------------------------------------------------
// QuillmereTool without a folder: the 32-bit view of the registry, also from
// the 64-bit tool.

struct ToolBuild {
  const char* name;
  const char* tool;
  const char* program;
};

class ToolTakesTheRegistrysFolder : public SetupTest,
                                    public ::testing::WithParamInterface<ToolBuild> {
 protected:
  ProgramResult Tool(const std::string& verb) {
    const std::string dist = Root() + "dist\\";
    CreateDirectoryA(dist.c_str(), nullptr);
    CopyFileA(WindowsPath(GetParam().tool).c_str(), (dist + "QuillmereTool.exe").c_str(), FALSE);
    CopyFileA(WindowsPath(GetParam().program).c_str(), (dist + "Quillmere.exe").c_str(), FALSE);
    return RunProgram(dist + "QuillmereTool.exe", verb, Work(), Root());
  }
};

TEST_P(ToolTakesTheRegistrysFolder, AndSaysWhichOrThatThereIsNone) {
  const std::string vb = WithoutBackslash(Vb98());
  WriteValue(kEnvironmentKey, "ProductDir", Root() + "64-bit view", KEY_WOW64_64KEY);
  const std::string took = "Visual Basic's folder, as its setup recorded it: " + vb + "\n";
  ProgramResult r = Tool("install");
  EXPECT_EQ(r.exitCode, 0u) << r.err;
  EXPECT_EQ(r.out.rfind(took + "Installed Quillmere", 0), 0u) << r.out;
  EXPECT_EQ(ReadFile(Link0Exe()), real);
  r = Tool("status");
  EXPECT_EQ(r.out.rfind(took, 0), 0u) << r.out;
  EXPECT_NE(r.out.find("Quillmere " QM_PROJECT_VERSION " is installed in " + vb), std::string::npos)
      << r.out;
  r = Tool("uninstall");
  EXPECT_EQ(r.exitCode, 0u) << r.err;
  EXPECT_TRUE(Snapshot(Vb98()) == (Files{{"LINK.EXE", real}}));

  DeleteKey(kEnvironmentKey);
  r = Tool("install");
  EXPECT_EQ(r.exitCode, 2u);
  EXPECT_NE(r.err.find("the registry names no Visual Basic folder"), std::string::npos) << r.err;
  EXPECT_TRUE(Snapshot(Vb98()) == (Files{{"LINK.EXE", real}}));
  DeleteKey(kEnvironmentKey, KEY_WOW64_64KEY);
}

INSTANTIATE_TEST_SUITE_P(Builds, ToolTakesTheRegistrysFolder,
                         ::testing::Values(ToolBuild{"Bits32", QM_TOOL_EXE, QM_PROGRAM_EXE},
                                           ToolBuild{"Bits64", QM_TOOL64_EXE, QM_PROGRAM64_EXE}),
                         ByName());

// ---------------------------------------------------------------------------
// Manifests: the setup asks for administrator rights, the tool runs with the
// rights it is given, Quillmere.exe has none, like the linker it replaces.

std::optional<std::string> Manifest(const std::string& path) {
  HMODULE module = LoadLibraryExA(path.c_str(), nullptr,
                                  LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
  if (module == nullptr) {
    ADD_FAILURE() << "cannot load " << path << ": " << GetLastError();
    return std::nullopt;
  }
  std::optional<std::string> text;
  if (HRSRC found = FindResourceA(module, MAKEINTRESOURCEA(1), MAKEINTRESOURCEA(24))) {
    const void* data = LockResource(LoadResource(module, found));
    text = std::string(static_cast<const char*>(data), SizeofResource(module, found));
  }
  FreeLibrary(module);
  return text;
}

TEST(Manifests, SayWhichRightsEachProgramAsksFor) {
  for (const char* tool : {QM_TOOL_EXE, QM_TOOL64_EXE}) {
    EXPECT_NE(Manifest(WindowsPath(tool)).value_or("").find("level=\"asInvoker\""),
              std::string::npos)
        << tool;
  }
  for (const char* program : {QM_PROGRAM_EXE, QM_PROGRAM64_EXE})
    EXPECT_EQ(Manifest(WindowsPath(program)), std::nullopt) << program;
  EXPECT_NE(Manifest(WindowsPath(QM_SETUP_EXE)).value_or("").find("requireAdministrator"),
            std::string::npos);
}

}  // namespace
}  // namespace e2e
