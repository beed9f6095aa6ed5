// QuillmereTool.exe on the real file system under Wine: install, uninstall
// and status in a folder laid out like the environment's, with the real
// linker's bytes compared before and after; and preview against LINK.EXE
// itself, which must agree on the command line the linker receives.
#include <windows.h>

#include <algorithm>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "coff/coff_samples.h"
#include "e2e/e2e_support.h"
#include "e2e/launch.h"
#include "image/image_samples.h"
#include "platform/double_byte_samples.h"
#include "tool/common/tool_system.h"
#include "tool/installer/installer_states.h"

namespace e2e {
namespace {

std::string WithoutBackslash(std::string folder) {
  if (!folder.empty() && folder.back() == '\\') folder.pop_back();
  return folder;
}

// A text value under HKLM, in the 32-bit view where 32-bit setups write, for
// as long as this lives; its key goes with it.
class MachineValue {
 public:
  MachineValue(const char* key, const char* name, const std::string& value) : key_(key) {
    HKEY handle = nullptr;
    ok_ = RegCreateKeyExA(HKEY_LOCAL_MACHINE, key, 0, nullptr, 0, KEY_SET_VALUE | KEY_WOW64_32KEY,
                          nullptr, &handle, nullptr) == ERROR_SUCCESS &&
          RegSetValueExA(handle, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                         static_cast<DWORD>(value.size() + 1)) == ERROR_SUCCESS;
    if (handle) RegCloseKey(handle);
  }
  ~MachineValue() { RegDeleteKeyExA(HKEY_LOCAL_MACHINE, key_, KEY_WOW64_32KEY, 0); }
  MachineValue(const MachineValue&) = delete;
  MachineValue& operator=(const MachineValue&) = delete;
  bool ok() const { return ok_; }

 private:
  const char* key_;
  bool ok_ = false;
};

// The e2e layout plus a dist folder holding the tool with Quillmere.exe beside it.
class ToolTest : public E2eTest {
 protected:
  void SetUp() override {
    E2eTest::SetUp();
    ASSERT_TRUE(CreateDirectoryA(Dist().c_str(), nullptr));
    ASSERT_TRUE(CopyFileA(WindowsPath(QM_TOOL_EXE).c_str(), ToolExe().c_str(), FALSE));
    ASSERT_TRUE(CopyFileA(WindowsPath(QM_PROGRAM_EXE).c_str(), StandInExe().c_str(), FALSE));
  }
  std::string Dist() const { return Root() + "dist\\"; }
  std::string ToolExe() const { return Dist() + "QuillmereTool.exe"; }
  std::string StandInExe() const { return Dist() + "Quillmere.exe"; }
  std::string VbArgument() const { return Quoted(WithoutBackslash(Vb98())); }

  ProgramResult Tool(const std::string& tail, const std::string& cwd = {}) {
    return RunProgram(ToolExe(), tail, cwd.empty() ? Work() : cwd, Root());
  }
};

// ---------------------------------------------------------------------------
// install, uninstall, status

std::map<std::string, std::string> Snapshot(const std::string& folder) {
  std::map<std::string, std::string> files;
  WIN32_FIND_DATAA found;
  HANDLE search = FindFirstFileA((folder + "*").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return files;
  do {
    const std::string name = found.cFileName;
    if (name != "." && name != "..") files[name] = ReadFile(folder + name).value_or("<unreadable>");
  } while (FindNextFileA(search, &found));
  FindClose(search);
  return files;
}

// VB98 holds only the real linker, as before Quillmere is installed.
class InstallTest : public ToolTest {
 protected:
  void SetUp() override {
    ToolTest::SetUp();
    ASSERT_TRUE(DeleteFileA(LinkExe().c_str()));
    ASSERT_TRUE(MoveFileA(Link0Exe().c_str(), LinkExe().c_str()));
    real = ReadFile(LinkExe()).value_or("");
    standIn = ReadFile(StandInExe()).value_or("");
    ASSERT_FALSE(real.empty());
    ASSERT_NE(real, standIn);
  }
  void InstallFirst() {
    const ProgramResult r = Tool("install " + VbArgument());
    ASSERT_EQ(r.exitCode, 0u) << r.err;
  }

  std::string real;
  std::string standIn;
};

TEST_F(InstallTest, InstallLinkThroughAndUninstall) {
  ProgramResult r = Tool("install " + VbArgument());
  EXPECT_EQ(r.exitCode, 0u) << r.err;
  EXPECT_NE(r.out.find("Installed Quillmere"), std::string::npos) << r.out;
  using Files = std::map<std::string, std::string>;
  const Files installed{{"LINK.EXE", standIn}, {"LINK0.EXE", real}};
  EXPECT_TRUE(Snapshot(Vb98()) == installed) << "the real linker must be LINK0.EXE, byte for byte";

  // The installed LINK.EXE links through the real one.
  const std::string tail = Quoted(Project() + "Form1.OBJ") + "  /OUT:\"a b.exe\"";
  RunResult link = Run(tail);
  EXPECT_EQ(link.exitCode, 0u);
  EXPECT_EQ(Record().commandLine, Quoted(Link0Exe()) + " " + tail);

  r = Tool("install " + VbArgument());
  EXPECT_EQ(r.exitCode, 0u) << r.err;
  EXPECT_NE(r.out.find("is already installed"), std::string::npos) << r.out;
  EXPECT_TRUE(Snapshot(Vb98()) == installed);

  r = Tool("status " + VbArgument());
  EXPECT_EQ(r.exitCode, 0u);
  // Both programs are of this build's word size, read from their headers.
  const std::string bits = std::to_string(sizeof(void*) * 8) + "-bit\n";
  EXPECT_NE(r.out.find("LINK.EXE: Quillmere " QUILLMERE_VERSION ", " + bits), std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("LINK0.EXE: another program (not Quillmere), " + bits), std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("Quillmere 1."), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("is installed in"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("No Quillmere.inf lies beside it."), std::string::npos) << r.out;

  r = Tool("uninstall " + VbArgument());
  EXPECT_EQ(r.exitCode, 0u) << r.err;
  EXPECT_TRUE(Snapshot(Vb98()) == (Files{{"LINK.EXE", real}})) << "the real linker is back alone";

  r = Tool("uninstall " + VbArgument());
  EXPECT_EQ(r.exitCode, 0u) << "nothing to uninstall is done, as installing twice is";
  EXPECT_NE(r.out.find("Quillmere is not installed in"), std::string::npos) << r.out;
  EXPECT_TRUE(Snapshot(Vb98()) == (Files{{"LINK.EXE", real}}));
  r = Tool("status " + VbArgument());
  EXPECT_NE(r.out.find("Quillmere is not installed"), std::string::npos) << r.out;
}

// Under a Japanese system (ctest runs this one as tool_win32_tests_932): a
// linker folder whose name ends in a character whose second byte is 0x5C. The
// files go inside it, none beside it.
TEST_F(ToolTest, InstallsIntoAFolderEndingInADoubleByteCharacter) {
  if (GetACP() != 932) GTEST_SKIP() << "runs under a Japanese locale (tool_win32_tests_932)";
  const std::string folder = Root() + "VB" + quillmere::kShiftJis.so;
  ASSERT_TRUE(CreateDirectoryA(folder.c_str(), nullptr)) << GetLastError();
  ASSERT_TRUE(CopyFileA(Link0Exe().c_str(), (folder + "\\LINK.EXE").c_str(), FALSE));
  const std::string real = ReadFile(Link0Exe()).value_or("");
  const std::string standIn = ReadFile(StandInExe()).value_or("");
  const auto beside = Snapshot(Root());

  ProgramResult r = Tool("install " + Quoted(folder));
  EXPECT_EQ(r.exitCode, 0u) << r.err;
  using Files = std::map<std::string, std::string>;
  EXPECT_TRUE(Snapshot(folder + "\\") == (Files{{"LINK.EXE", standIn}, {"LINK0.EXE", real}}));
  r = Tool("status " + Quoted(folder));
  EXPECT_NE(r.out.find("is installed in " + folder + ": the real linker is LINK0.EXE"),
            std::string::npos)
      << r.out;
  r = Tool("uninstall " + Quoted(folder));
  EXPECT_EQ(r.exitCode, 0u) << r.err;
  EXPECT_TRUE(Snapshot(folder + "\\") == (Files{{"LINK.EXE", real}}));
  // The tool's output files aside, nothing was written beside the folder.
  auto after = Snapshot(Root());
  std::erase_if(after, [](const auto& file) { return file.first.rfind("program-", 0) == 0; });
  EXPECT_TRUE(after == beside);
}

// Another program holds a file: with share mode 0 nothing can read it; with
// reading shared it can be read but not renamed, so the step fails midway
// and what was done before it is undone.
struct HeldCase {
  const char* name;
  bool installedFirst;
  bool holdLink0;
  DWORD shareMode;
  const char* verb;
  const char* reason;  // shows which step stopped it
};

class HeldFile : public InstallTest, public ::testing::WithParamInterface<HeldCase> {};

TEST_P(HeldFile, IsRefusedOrRolledBack) {
  const HeldCase& c = GetParam();
  if (c.installedFirst) InstallFirst();
  const auto before = Snapshot(Vb98());
  const std::string held = c.holdLink0 ? Link0Exe() : LinkExe();
  HANDLE file = CreateFileA(held.c_str(), GENERIC_READ, c.shareMode, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE) << GetLastError();
  const ProgramResult r = Tool(std::string(c.verb) + " " + VbArgument());
  CloseHandle(file);
  EXPECT_EQ(r.exitCode, 1u) << r.out;
  EXPECT_NE(r.err.find("Nothing was changed"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find(c.reason), std::string::npos) << r.err;
  EXPECT_TRUE(Snapshot(Vb98()) == before) << r.err;
}

// A real linker that another program holds without sharing cannot be told
// from anything else: status says so, and that links there may fail.
TEST_F(InstallTest, StatusOfARealLinkerThatCannotBeRead) {
  InstallFirst();
  HANDLE file = CreateFileA(Link0Exe().c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE) << GetLastError();
  const ProgramResult r = Tool("status " + VbArgument());
  CloseHandle(file);
  EXPECT_EQ(r.exitCode, 1u) << r.out << r.err;
  EXPECT_NE(r.out.find("\nLINK0.EXE: cannot be read (error 32: "), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("Quillmere cannot tell what is installed there."), std::string::npos)
      << r.out;
}

// Another program holds the installed LINK.EXE open and shares it every way.
// One that only reads it (a virus scanner) keeps nobody from reading it:
// status still names Quillmere, and install knows it is there. One that
// writes it leaves a program whose version cannot be told: status says the
// file cannot be read, rather than calling it another program, and install
// refuses, changing nothing.
TEST_F(InstallTest, AnInstalledLinkerHeldByAnotherProgramWithEverySharing) {
  InstallFirst();
  const auto before = Snapshot(Vb98());
  for (const bool writing : {false, true}) {
    SCOPED_TRACE(writing ? "held for writing" : "held for reading");
    HANDLE file = CreateFileA(LinkExe().c_str(), GENERIC_READ | (writing ? GENERIC_WRITE : 0),
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE) << GetLastError();
    const ProgramResult status = Tool("status " + VbArgument());
    const ProgramResult install = Tool("install " + VbArgument());
    CloseHandle(file);
    EXPECT_EQ(status.exitCode, writing ? 1u : 0u) << status.out << status.err;
    const std::string seen = writing ? "LINK.EXE: cannot be read" : "LINK.EXE: Quillmere ";
    EXPECT_NE(status.out.find(seen), std::string::npos) << status.out;
    EXPECT_EQ(install.exitCode, writing ? 1u : 0u) << install.out << install.err;
    if (!writing) {
      EXPECT_NE(install.out.find("is already installed"), std::string::npos) << install.out;
    }
    EXPECT_TRUE(Snapshot(Vb98()) == before);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HeldFile,
    ::testing::Values(
        HeldCase{"InstallOverAnUnreadableLinker", false, false, 0, "install", "cannot be read"},
        // The copy of the stand-in is made, then the rename fails: the copy goes again.
        HeldCase{"InstallOverALinkerThatCannotBeRenamed", false, false, FILE_SHARE_READ, "install",
                 "LINK.EXE to LINK0.EXE (error 32"},
        HeldCase{"UninstallWithAStandInThatCannotBeRenamed", true, false, FILE_SHARE_READ,
                 "uninstall", "LINK.EXE.quillmere-old (error 32"},
        // The stand-in is moved aside, then the real linker cannot move: it comes back.
        HeldCase{"UninstallWithARealLinkerThatCannotBeRenamed", true, true, FILE_SHARE_READ,
                 "uninstall", "LINK0.EXE to LINK.EXE (error 32"},
        // A real linker nobody can read may still be the real linker: it is left alone.
        HeldCase{"UninstallWithARealLinkerThatCannotBeRead", true, true, 0, "uninstall",
                 "LINK0.EXE cannot be read (error 32"}),
    ByName());

// Quillmere.exe with the value after `key` in its version resource (behind
// the code) changed from `from` to `to`, of the same length or padded with
// NULs, where the resource's text ends.
std::string WithVersionValue(std::string bytes, const std::string& key, const std::string& from,
                             const std::string& to) {
  const auto wide = [](const std::string& text) {
    std::string w;
    for (char c : text) w += {c, '\0'};
    return w;
  };
  const size_t at_key = bytes.rfind(wide(key));
  const size_t at = at_key == std::string::npos ? at_key : bytes.find(wide(from), at_key);
  if (at != std::string::npos)
    bytes.replace(at, from.size() * 2, wide(to + std::string(from.size() - to.size(), '\0')));
  return bytes;
}

constexpr const char* kOlderVersion = "0.9.9";

// Each row of the folder states, laid out as real files in VB98.
class FolderState : public InstallTest,
                    public ::testing::WithParamInterface<quillmere::FolderStateRow> {
 protected:
  std::string BytesOf(quillmere::FileIs file) const {
    using enum quillmere::FileIs;
    switch (file) {
      case kRealLinker:
      case kHeldRealLinker:
        return real;
      case kOtherProgram:  // shorter than Quillmere.exe, yet no start of it
        return "mine";
      case kQuillmere:
        return standIn;
      case kOlderQuillmere:
        return WithVersionValue(standIn, "ProductVersion", QUILLMERE_VERSION, kOlderVersion);
      case kOtherBuild:  // bytes behind the image change no part of the program
        return standIn + "another build";
      case kBrokenCopy:
        return standIn.substr(0, 1000);
      case kProductOnly:
        return WithVersionValue(standIn, "InternalName", "Quillmere", "LINK");
      case kInternalOnly:
        return WithVersionValue(standIn, "ProductName", "Quillmere", "Linker");
    }
    return {};
  }
  std::map<std::string, std::string> Contents(const quillmere::FolderFiles& folder) const {
    std::map<std::string, std::string> files;
    for (const auto& [name, file] : folder) files[name] = BytesOf(file);
    return files;
  }
  // The file's last write `seconds` earlier than now.
  static void AgeBy(const std::string& path, int seconds) {
    HANDLE file = CreateFileA(path.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE) << GetLastError();
    FILETIME now{};
    GetSystemTimeAsFileTime(&now);
    ULARGE_INTEGER t{};
    t.LowPart = now.dwLowDateTime;
    t.HighPart = now.dwHighDateTime;
    t.QuadPart -= static_cast<ULONGLONG>(seconds) * 10000000;
    const FILETIME then{t.LowPart, t.HighPart};
    EXPECT_TRUE(SetFileTime(file, nullptr, nullptr, &then)) << GetLastError();
    CloseHandle(file);
  }
  // Writes the files of VB98, and the row's Quillmere.exe beside the tool;
  // those another program holds are opened without sharing, for as long as
  // `held` keeps them.
  void LayOut(const quillmere::FolderStateRow& row, std::vector<HANDLE>& held) {
    if (row.besideTheTool) {
      WriteFile(StandInExe(), BytesOf(*row.besideTheTool));
    } else {
      ASSERT_TRUE(DeleteFileA(StandInExe().c_str()));
    }
    for (const auto& [name, file] : row.before) {
      WriteFile(Vb98() + name, BytesOf(file));
      // Broken off by a killed run, a while ago.
      if (file == quillmere::FileIs::kBrokenCopy) AgeBy(Vb98() + name, 120);
      if (file != quillmere::FileIs::kHeldRealLinker) continue;
      held.push_back(CreateFileA((Vb98() + name).c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                 FILE_ATTRIBUTE_NORMAL, nullptr));
      ASSERT_NE(held.back(), INVALID_HANDLE_VALUE) << GetLastError();
    }
  }
};

TEST_P(FolderState, IsRecognised) {
  const quillmere::FolderStateRow& row = GetParam();
  for (const auto file : {quillmere::FileIs::kOlderQuillmere, quillmere::FileIs::kProductOnly,
                          quillmere::FileIs::kInternalOnly})
    ASSERT_NE(BytesOf(file), standIn) << "the version resource was not found";
  ASSERT_TRUE(DeleteFileA(LinkExe().c_str()));
  std::vector<HANDLE> held;
  LayOut(row, held);
  const ProgramResult r =
      HasFatalFailure() ? ProgramResult{} : Tool(std::string(row.command) + " " + VbArgument());
  for (HANDLE handle : held) CloseHandle(handle);
  if (HasFatalFailure()) return;
  EXPECT_EQ(r.exitCode, row.exitCode) << r.out << r.err;
  EXPECT_TRUE(Snapshot(Vb98()) == Contents(row.after.value_or(row.before))) << r.out << r.err;
  const std::string says =
      quillmere::Spelled(row.says, {{"<folder>", WithoutBackslash(Vb98())},
                                    {"<tool>", WithoutBackslash(Dist())},
                                    {"<version>", QUILLMERE_VERSION},
                                    {"<older>", kOlderVersion},
                                    {"<bits>", std::to_string(sizeof(void*) * 8)}});
  EXPECT_NE(quillmere::Printed(row, r.out, r.err).find(says), std::string::npos) << r.out << r.err;
}

INSTANTIATE_TEST_SUITE_P(Cases, FolderState, ::testing::ValuesIn(quillmere::FolderStates()),
                         ByName());

// The tool killed at moments spread over its run, from its start to twice
// as long as a whole run of the same command takes on this machine: the real
// linker is always there under one of its two names, byte for byte, and the
// next run of the same command finishes what the killed one began.
TEST_F(InstallTest, KilledMidwayTheRealLinkerStaysAndTheNextRunFinishes) {
  const std::string nul = "NUL";
  // Starts the tool with `command`, waits `killAfterMs` (INFINITE: until it
  // ends by itself) and ends it; how long it ran.
  const auto runKilledAfter = [&](const std::string& command, DWORD killAfterMs) -> DWORD {
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    std::string commandLine = Quoted(ToolExe()) + " " + command + " " + VbArgument();
    PROCESS_INFORMATION process{};
    const DWORD started = GetTickCount();
    const uint32_t error = e2e::StartRetrying([&] {
      return CreateProcessA(ToolExe().c_str(), commandLine.data(), nullptr, nullptr, FALSE,
                            DETACHED_PROCESS, nullptr, Work().c_str(), &startup, &process) != 0;
    });
    if (error != 0) {
      ADD_FAILURE() << "cannot start the tool: " << error << " - " << e2e::SystemText(error);
      return 0;
    }
    if (killAfterMs != INFINITE) {
      Sleep(killAfterMs);
      TerminateProcess(process.hProcess, 9);
    }
    WaitForSingleObject(process.hProcess, 60000);
    const DWORD ran = GetTickCount() - started;
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return ran;
  };
  const std::map<std::string, std::string> before = Snapshot(Vb98());
  // Whole runs, timed, and the folder as it was again.
  const DWORD installMs = runKilledAfter("install", INFINITE);
  const DWORD uninstallMs = runKilledAfter("uninstall", INFINITE);
  ASSERT_TRUE(Snapshot(Vb98()) == before) << "install and uninstall did not give the folder back";
  for (int round = 0; round < 24; ++round) {
    const bool installing = round % 2 == 0;
    const DWORD killAfter = (installing ? installMs : uninstallMs) * round / 12;
    SCOPED_TRACE(std::string(installing ? "install" : "uninstall") + " killed after " +
                 std::to_string(killAfter) + " ms");
    runKilledAfter(installing ? "install" : "uninstall", killAfter);

    const auto files = Snapshot(Vb98());
    const bool kept = std::any_of(files.begin(), files.end(), [&](const auto& file) {
      return (file.first == "LINK.EXE" || file.first == "LINK0.EXE") && file.second == real;
    });
    ASSERT_TRUE(kept) << "the real linker was lost";
    using Files = std::map<std::string, std::string>;
    const Files done =
        installing ? Files{{"LINK.EXE", standIn}, {"LINK0.EXE", real}} : Files{{"LINK.EXE", real}};
    const ProgramResult r =
        Tool(installing ? "install " + VbArgument() : "uninstall " + VbArgument());
    // Uninstalling where the killed run had finished finds nothing to remove, and is done.
    ASSERT_EQ(r.exitCode, 0u) << r.out << r.err;
    ASSERT_TRUE(Snapshot(Vb98()) == done) << r.out << r.err;
  }
}

// ---------------------------------------------------------------------------
// check

// A file saved by hand with CR LF line ends: each finding on its own line,
// as compilers report them, then the summary.
TEST_F(ToolTest, CheckReportsEachFindingOnItsLine) {
  const std::string inf = Project() + "Quillmere.inf";
  WriteFile(inf,
            "; by hand\r\n[Options]\r\nRedirect=no\r\nLinkerTimeout=0\r\n\r\n[ReplaceOp]\r\n"
            "SUBSYSTEM=CONSOLE\r\n");
  ProgramResult r = Tool("check " + Quoted(inf));
  EXPECT_EQ(r.exitCode, 1u) << r.err;
  const std::vector<std::string> lines = {
      inf +
          "(3): warning QM1011: Redirect=no is not a number, so the default applies (on). "
          "Write 1 for on, 0 for off.",
      inf +
          "(4): error QM1013: LinkerTimeout=0 gives the linker no time at all: every link "
          "fails with a time-out. Give it milliseconds, such as 60000.",
      inf +
          "(6): warning QM1004: [ReplaceOp] is not a section Quillmere reads, so its keys do "
          "nothing. Did you mean ReplaceOpt? The sections are Options, ReplaceObj, ReplaceOpt, "
          "Remove, Insert, Append, Image, AfterLink and Exports.",
      "Checked " + inf + ": 1 error and 2 warnings."};
  std::string expected;
  for (const std::string& line : lines) expected += line + "\n";
  EXPECT_EQ(r.out, expected);

  // The current folder's file by default; a file that is not there cannot be read.
  WriteFile(inf, "[Options]\r\nRedirect=0\r\n");
  r = Tool("CHECK", Project());
  EXPECT_EQ(r.exitCode, 0u) << r.err;
  EXPECT_EQ(r.out, "Checked " + inf + ": no findings.\n");
  r = Tool("check", Work());
  EXPECT_EQ(r.exitCode, 2u);
  EXPECT_EQ(r.err, "QuillmereTool: " + Work() + "Quillmere.inf was not found.\n");
  // One held by another program cannot be read.
  HANDLE held = CreateFileA(inf.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  r = Tool("check " + Quoted(inf));
  CloseHandle(held);
  EXPECT_EQ(r.exitCode, 2u);
  EXPECT_EQ(r.err, "QuillmereTool: cannot read " + inf + ".\n");
}

// Saved as UTF-16 without a byte-order mark the file reads as empty, to a
// link as to check: its rules change nothing.
TEST_F(ToolTest, CheckSaysAFileOfTwoBytesACharacterWithoutAMarkReadsAsEmpty) {
  std::string utf16;
  for (char c : std::string("[Append]\r\n1=/DEBUG\r\n")) utf16 += {c, '\0'};
  WriteFile(Project() + "Quillmere.inf", utf16);
  const std::string tail = Quoted(Project() + "Form1.OBJ") + " /OUT:x.exe";
  ProgramResult r = Tool("check --linker-dir " + VbArgument() + " -- " + tail);
  EXPECT_EQ(r.exitCode, 0u) << r.err;  // a warning alone
  EXPECT_NE(r.out.find("(1): warning QM1001: the file is saved as UTF-16 without a byte-order"),
            std::string::npos)
      << r.out;
  r = Tool("preview --linker-dir " + VbArgument() + " -- " + tail);
  EXPECT_NE(r.out.find("\nChanged by=none\n"), std::string::npos) << r.out;
  WriteFile(Project() + "Quillmere.inf", "\xFF\xFE" + utf16);
  r = Tool("preview --linker-dir " + VbArgument() + " -- " + tail);
  EXPECT_NE(r.out.find("\nChanged by=Append\n"), std::string::npos) << r.out;
}

// With a command line: where the link looks, which file it uses, and the
// rules that match nothing in that line.
TEST_F(ToolTest, CheckOfALineNamesTheFileTheLinkUses) {
  WriteConfig(Work(), "[ReplaceOpt]\r\nSUBSYSTEM=CONSOLE\r\n[Remove]\r\n1=/MAP\r\n");
  const std::string tail = Quoted(Project() + "Form1.OBJ") + " /OUT:x.exe /SUBSYSTEM:WINDOWS";
  WriteFile(Root() + "line.txt", tail + "\r\n");
  for (const std::string& how : {"-- " + tail, "--line-file " + Quoted(Root() + "line.txt")}) {
    const ProgramResult r = Tool("check --linker-dir " + VbArgument() + " " + how);
    EXPECT_EQ(r.exitCode, 0u) << r.err;  // a warning alone
    EXPECT_EQ(r.out, "Looked in=" + Project() + "Quillmere.inf (not there)\nLooked in=" + Work() +
                         "Quillmere.inf (found)\nA link with this line uses " + Work() +
                         "Quillmere.inf.\n" + Work() +
                         "Quillmere.inf(4): warning QM1030: Remove 1=/MAP matches nothing in this "
                         "line: the line has no option /MAP.\nChecked " +
                         Work() + "Quillmere.inf: 1 warning.\n");
  }
}

// The files of options that fail the link, on the real file system: the
// exit code says whether the link fails, or, asked so, whether anything was
// found; a wrong call is 2.
TEST_F(ToolTest, CheckFindsTheFilesOfOptionsThatFailTheLink) {
  const std::string inf = Project() + "Quillmere.inf";
  const std::string def = Project() + "Project1.def";
  const std::string out = Root() + "Out\\";
  WriteFile(inf, "[Append]\r\n1=/DEF:" + def + "\r\n2=/OUT:" + out + "Project1.exe\r\n");
  const std::string tail = Quoted(Project() + "Form1.OBJ") + " /PDB:" + Quoted(out + "x.pdb");
  ProgramResult r = Tool("check " + Quoted(inf));
  EXPECT_EQ(r.exitCode, 1u) << r.err;
  EXPECT_EQ(r.out, inf + "(2): error QM1037: Append 1=/DEF:" + def + " names " + def +
                       ", which does not exist: the linker stops on it, and the link fails. Put "
                       "the file there, or correct the name.\n" +
                       inf + "(3): error QM1038: Append 2=/OUT:" + out + "Project1.exe has the " +
                       "linker write " + out + "Project1.exe, in the folder " + out + ", which " +
                       "does not exist: the linker cannot create the file, and the link fails. " +
                       "Create the folder, or name one that exists.\nChecked " + inf +
                       ": 2 errors.\n");
  r = Tool("check --linker-dir " + VbArgument() + " -- " + tail);
  EXPECT_EQ(r.exitCode, 1u) << r.err;
  for (const char* part :
       {"(2): error QM1037: ", "(3): error QM1038: ", ": error QM1038: The line's option /PDB:"})
    EXPECT_NE(r.out.find(inf + part), std::string::npos) << part << " in " << r.out;

  WriteFile(def, "EXPORTS\r\n");
  ASSERT_TRUE(CreateDirectoryA(out.c_str(), nullptr));
  r = Tool("check --linker-dir " + VbArgument() + " -- " + tail);
  EXPECT_EQ(r.exitCode, 0u) << r.out;
  EXPECT_NE(r.out.find("Checked " + inf + ": no findings.\n"), std::string::npos) << r.out;

  WriteFile(inf, "[Options]\r\nRedirect=no\r\n");
  EXPECT_EQ(Tool("check " + Quoted(inf)).exitCode, 0u);
  EXPECT_EQ(Tool("check --warnings-as-errors " + Quoted(inf)).exitCode, 1u);
  EXPECT_EQ(
      Tool("check --warnings-as-errors --linker-dir " + VbArgument() + " -- " + tail).exitCode, 1u);
  EXPECT_EQ(Tool("check " + Quoted(inf) + " " + Quoted(inf)).exitCode, 2u);
  r = Tool("check --json " + Quoted(inf));
  EXPECT_EQ(r.exitCode, 0u);
  EXPECT_EQ(r.out, "{\"file\":\"" + Replaced(inf, "\\", "\\\\") +
                       "\",\"line\":2,\"severity\":\"warning\",\"code\":\"QM1011\",\"text\":"
                       "\"Redirect=no is not a number, so the default applies (on). Write 1 for "
                       "on, 0 for off.\"}\n");
}

// A file beside the project that was meant to be its Quillmere.inf, and a
// hidden Quillmere.inf, which the system's search does not see either.
TEST_F(ToolTest, CheckNamesTheFilesMeantToBeQuillmereInf) {
  const std::string meant = Project() + "Quillmere.inf.txt";
  WriteFile(meant, "[ReplaceOpt]\r\nSUBSYSTEM=CONSOLE\r\n");
  const std::string finding = meant + ": warning QM1040: this file is not read, though a link " +
                              "looks for " + Project() + "Quillmere.inf here: its name goes on " +
                              "behind .inf (Explorer does not show .txt when it hides the " +
                              "extensions of known file types). Rename it to Quillmere.inf.\n";
  const std::string tail = Quoted(Project() + "Form1.OBJ") + " /OUT:x.exe";
  ProgramResult r = Tool("check --linker-dir " + VbArgument() + " -- " + tail);
  EXPECT_EQ(r.exitCode, 0u) << r.err;
  EXPECT_NE(r.out.find("No Quillmere.inf is found: the line goes to the linker unchanged.\n" +
                       finding + "Checked the places looked in: 1 warning.\n"),
            std::string::npos)
      << r.out;
  // The file alone: the same finding, with the same exit.
  r = Tool("check", Project());
  EXPECT_EQ(r.exitCode, 0u) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out, Project() +
                       "Quillmere.inf is not there: a link in its folder uses no "
                       "Quillmere.inf.\n" +
                       finding + "Checked the folder of " + Project() +
                       "Quillmere.inf: 1 warning.\n");

  const std::string hidden = Project() + "Quillmere.inf";
  WriteFile(hidden, "[Options]\r\nRedirect=0\r\n");
  ASSERT_TRUE(SetFileAttributesA(hidden.c_str(), FILE_ATTRIBUTE_HIDDEN));
  r = Tool("check --warnings-as-errors --linker-dir " + VbArgument() + " -- " + tail);
  EXPECT_EQ(r.exitCode, 1u) << r.err;
  EXPECT_NE(r.out.find(hidden + ": warning QM1040: this file is not read, though a link looks " +
                       "for " + hidden + " here: it is hidden (or a system file)"),
            std::string::npos)
      << r.out;
  SetFileAttributesA(hidden.c_str(), FILE_ATTRIBUTE_NORMAL);
}

// A Quillmere.inf that the one found first shadows is listed as not read.
TEST_F(ToolTest, CheckListsTheQuillmereInfALinkDoesNotRead) {
  WriteConfig(Project(), "[Options]\r\nRedirect=0\r\n");
  WriteConfig(Work(), "[Options]\r\nRedirect=0\r\n");
  const ProgramResult r =
      Tool("check --linker-dir " + VbArgument() + " -- " + Quoted(Project() + "Form1.OBJ"));
  EXPECT_EQ(r.exitCode, 0u) << r.err;
  EXPECT_EQ(r.out.substr(0, r.out.find("A link")),
            "Looked in=" + Project() + "Quillmere.inf (found)\nAlso there=" + Work() +
                "Quillmere.inf (not read: a link reads only the first found)\n");
}

// ---------------------------------------------------------------------------
// last, and preview --last

// A link run in a folder named beyond ASCII (in double-byte text under a
// Japanese system, where ctest runs it as tool_win32_tests_932) reads right
// in `last`: the text in the system's code page, the JSON in UTF-8; and
// A link whose command after it fails: last shows each command that ran,
// preview --last the program each starts, check --last a program that is gone.
TEST_F(ToolTest, TheCommandsAfterALinkThroughLastPreviewAndCheck) {
  ASSERT_TRUE(
      CopyFileA(WindowsPath(QM_AFTER_COMMAND_EXE).c_str(), (Work() + "sign.exe").c_str(), FALSE));
  WriteFile(Work() + "Quillmere.inf",
            "[Options]\r\nRedirect=0\r\n[AfterLink]\r\n1=.\\sign.exe one\r\n"
            "2=.\\sign.exe exit=5\r\n3=.\\sign.exe never\r\n");
  ASSERT_EQ(Run("Form1.OBJ /OUT:App.exe", Answering({kOk})).exitCode, 5u);

  ProgramResult r = Tool("last");
  EXPECT_EQ(r.exitCode, 0u) << r.err;
  EXPECT_NE(r.out.find(": command failed, exit code 5, "), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("\nAfterLink 1=.\\sign.exe one: exit code 0, "), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("\nAfterLink 2=.\\sign.exe exit=5: exit code 5, "), std::string::npos)
      << r.out;
  EXPECT_EQ(r.out.find("AfterLink 3="), std::string::npos) << r.out;

  r = Tool("preview --last", Project());
  EXPECT_EQ(r.exitCode, 0u) << r.err;
  EXPECT_NE(r.out.find("\nQUILLMERE_OUT=" + Work() + "App.exe\nAfterLink 1=.\\sign.exe one (runs " +
                       Work() + "sign.exe)\n"),
            std::string::npos)
      << r.out;
  r = Tool("check --last", Project());
  EXPECT_EQ(r.exitCode, 0u) << r.out << r.err;

  ASSERT_TRUE(DeleteFileA((Work() + "sign.exe").c_str()));
  r = Tool("check --last", Project());
  EXPECT_EQ(r.exitCode, 1u) << r.err;
  EXPECT_NE(r.out.find(Work() + "Quillmere.inf(4): error QM1050: the program of [AfterLink] 1, "
                                "'.\\sign.exe one', is found nowhere"),
            std::string::npos)
      << r.out;
}

// preview --last and check --last plan it again in that folder.
TEST_F(ToolTest, LastShowsALinkInANonAsciiOrDoubleByteFolder) {
  const bool japanese = GetACP() == 932;
  const std::string name = japanese ? quillmere::kShiftJis.display : "R\xE9sum\xE9";
  const std::string utf8 =
      japanese ? "\xE8\xA1\xA8\xE7\xA4\xBA" : "R\xC3\xA9sum\xC3\xA9";  // 表示, Résumé
  const std::string folder = Project() + name + "\\";
  ASSERT_TRUE(CreateDirectoryA(folder.c_str(), nullptr)) << GetLastError();
  WriteFile(folder + "Quillmere.inf", "[ReplaceOpt]\r\nSUBSYSTEM=CONSOLE\r\n");
  RunOptions inFolder;
  inFolder.currentDirectory = folder;
  ASSERT_EQ(Run("Form1.OBJ /SUBSYSTEM:WINDOWS", inFolder).exitCode, 0u);

  ProgramResult r = Tool("last");
  EXPECT_EQ(r.exitCode, 0u) << r.err;
  for (const std::string& line : std::vector<std::string>{
           " in " + WithoutBackslash(folder) + ": linked, exit code 0, ",
           "\nLooked in=" + folder + "Quillmere.inf (found)\n",
           "\nInf File=" + folder + "Quillmere.inf\n",
           "\nChange=ReplaceOpt SUBSYSTEM: /SUBSYSTEM:WINDOWS -> /SUBSYSTEM:CONSOLE\n",
           "\nCommand line=Form1.OBJ /SUBSYSTEM:CONSOLE\n"})
    EXPECT_NE(r.out.find(line), std::string::npos) << line << " in " << r.out;

  r = Tool("last --json");
  EXPECT_EQ(r.exitCode, 0u) << r.err;
  const std::string inJson = Replaced(Replaced(folder, name, utf8), "\\", "\\\\");
  EXPECT_NE(r.out.find("\"directory\":\"" + inJson.substr(0, inJson.size() - 2) + "\""),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("\"config\":\"" + inJson + "Quillmere.inf\""), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find('\n'), r.out.size() - 1) << "one line per link";

  // The same line planned again, in the folder it ran in, with the file as
  // it is now.
  WriteFile(folder + "Quillmere.inf",
            "[ReplaceOpt]\r\nSUBSYSTEM=WINDOWS,5.0\r\n[Remove]\r\n1=/MAP\r\n");
  r = Tool("preview --last");
  EXPECT_EQ(r.exitCode, 0u) << r.err;
  EXPECT_NE(r.out.find("\nLinker=" + Link0Exe() + "\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("\nCommand line=Form1.OBJ /SUBSYSTEM:WINDOWS,5.0\n"), std::string::npos)
      << r.out;
  r = Tool("check --last");
  EXPECT_EQ(r.exitCode, 0u) << r.err;  // a warning alone
  EXPECT_NE(r.out.find("A link with this line uses " + folder + "Quillmere.inf.\n"),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("Remove 1=/MAP matches nothing in this line"), std::string::npos) << r.out;
}

// ---------------------------------------------------------------------------
// Files in the record's folder that are no record a reader can take

// `json` with the first `from` replaced by `to`; unchanged when it has none.
std::string With(std::string json, const std::string& from, const std::string& to) {
  const size_t at = json.find(from);
  if (at != std::string::npos) json.replace(at, from.size(), to);
  return json;
}

struct HostileRecord {
  const char* name;
  std::string (*make)(const std::string& good);  // from the good record's text
  const char* problem;                           // what the readers say of it; none: it is read
};

class HostileRecords : public ToolTest, public ::testing::WithParamInterface<HostileRecord> {};

// Beside a good record of a real link, a newer file: the readers pass over
// it, name it and show the good link (`last` then ends with 1: what it shows
// is not the newest link); or, an older version, they read it.
TEST_P(HostileRecords, TheReadersShowTheGoodOne) {
  const HostileRecord& c = GetParam();
  WriteConfig(Project(), "[ReplaceOpt]\r\nSUBSYSTEM=CONSOLE\r\n");
  ASSERT_EQ(Run(Quoted(Project() + "Form1.OBJ") + " /SUBSYSTEM:WINDOWS").exitCode, 0u);
  ProgramResult r = Tool("last --json");
  ASSERT_EQ(r.exitCode, 0u) << r.err;
  const std::string good = r.out.substr(0, r.out.size() - 1);
  const std::string hostile = LinkRecordFolder() + "link-999999999999999-0000000001.json";
  WriteFile(hostile, c.make(good));
  const bool read = c.problem == nullptr;
  const std::string passedOver =
      read ? "" : "QuillmereTool: passed over " + hostile + ": " + c.problem;

  r = Tool("last");
  EXPECT_EQ(r.exitCode, read ? 0u : 1u) << r.err;
  EXPECT_EQ(r.err.rfind(passedOver, 0), 0u) << r.err;
  const std::string shown =
      read ? "Received=a.obj /OUT:older.exe\n"
           : "\nCommand line=" + Quoted(Project() + "Form1.OBJ") + " /SUBSYSTEM:CONSOLE\n";
  EXPECT_NE(r.out.find(shown), std::string::npos) << r.out;

  r = Tool("last --json 2");
  EXPECT_EQ(r.exitCode, read ? 0u : 1u) << r.err;
  EXPECT_EQ(r.err.rfind(passedOver, 0), 0u) << r.err;
  // Newest first: the older version's record, then the good one; or the good one alone.
  EXPECT_EQ(read ? r.out.substr(r.out.find('\n') + 1) : r.out, good + "\n");

  for (const char* verb : {"preview --last", "check --last"}) {
    SCOPED_TRACE(verb);
    r = Tool(verb);
    EXPECT_EQ(r.exitCode, 0u) << r.err;
    EXPECT_EQ(r.err.rfind(passedOver, 0), 0u) << r.err;
    EXPECT_EQ(r.err.find(", the last one that can be read.\n") != std::string::npos, !read);
  }
}

std::string Nested(size_t levels) { return std::string(levels, '[') + std::string(levels, ']'); }

INSTANTIATE_TEST_SUITE_P(
    Files, HostileRecords,
    ::testing::Values(
        HostileRecord{"NestedInTime",
                      [](const std::string& good) {
                        return With(good, "\"time\":", "\"time\":" + Nested(50000) + ",\"x\":");
                      },
                      "it is no record of a link (nested deeper than 32 levels); remove it.\n"},
        HostileRecord{"NestedInSearched",
                      [](const std::string& good) {
                        std::string objects;
                        for (int i = 0; i < 50000; ++i) objects += "{\"a\":";
                        return With(
                            good, "\"searched\":[",
                            "\"searched\":[" + objects + "1" + std::string(50000, '}') + ",");
                      },
                      "it is no record of a link (nested deeper than 32 levels); remove it.\n"},
        HostileRecord{"NestedInChanges",
                      [](const std::string& good) {
                        return With(good, "\"changes\":[", "\"changes\":[" + Nested(50000) + ",");
                      },
                      "it is no record of a link (nested deeper than 32 levels); remove it.\n"},
        HostileRecord{"HundredMegabytes",
                      [](const std::string&) { return std::string(100 << 20, '['); },
                      "it is no record of a link (larger than 16 MiB); remove it.\n"},
        HostileRecord{
            "NotUtf8",
            [](const std::string& good) { return With(good, "Form1.OBJ", "Form1\xE9.OBJ"); },
            "it is no record of a link (not JSON in UTF-8); remove it.\n"},
        HostileRecord{"NewerVersion",
                      [](const std::string& good) {
                        return With(good, "{\"version\":1,", "{\"version\":2,\"message\":\"new\",");
                      },
                      "it is a record of version 2, newer than this QuillmereTool reads "
                      "(version 1); a newer QuillmereTool shows it.\n"},
        // As a Quillmere before the record had a version wrote it.
        HostileRecord{"OlderVersion",
                      [](const std::string& good) {
                        std::string older = With(good, "{\"version\":1,", "{");
                        const size_t received = older.find("\"received\":\"");
                        const size_t end = older.find("\",\"searched\"");
                        return older.substr(0, received) + "\"received\":\"a.obj /OUT:older.exe" +
                               older.substr(end);
                      },
                      nullptr}),
    ByName());

// status says whether a link started now keeps its record, found as the link
// would write it; where it cannot, `last` says so and ends with 1.
TEST_F(ToolTest, StatusSaysWhetherLinksKeepTheirRecord) {
  ProgramResult r = Tool("status " + VbArgument());
  EXPECT_NE(r.out.find("\nRecord of links: kept in " + LinkRecordFolder() +
                       " ('QuillmereTool last' shows it).\n"),
            std::string::npos)
      << r.out;
  ASSERT_TRUE(RemoveDirectoryA(LinkRecordFolder().c_str())) << "the probe left a file there";
  WriteFile(WithoutBackslash(LinkRecordFolder()), "in the way");
  r = Tool("status " + VbArgument());
  EXPECT_NE(r.out.find("\nRecord of links: not kept for this user: the folder " +
                       LinkRecordFolder() + " cannot be made (error 183"),
            std::string::npos)
      << r.out;
  r = Tool("last");
  EXPECT_EQ(r.exitCode, 1u);
  EXPECT_EQ(r.err.rfind("QuillmereTool: links are not recorded now: the folder " +
                            LinkRecordFolder() + " cannot be made (error 183",
                        0),
            0u)
      << r.err;
}

// A record held by another program is named by `last --clear`, which ends
// with 1, removes the rest and leaves what is not the record's.
TEST_F(ToolTest, ClearSaysWhichRecordItCouldNotRemove) {
  ASSERT_EQ(Run("a.obj").exitCode, 0u);
  ASSERT_EQ(Run("b.obj").exitCode, 0u);
  WriteFile(LinkRecordFolder() + "notes.json", "mine");
  WriteFile(LinkRecordFolder() + "link-1.tmp", "mine");
  std::string held;
  WIN32_FIND_DATAA found;
  HANDLE search = FindFirstFileA((LinkRecordFolder() + "link-0*.json").c_str(), &found);
  ASSERT_NE(search, INVALID_HANDLE_VALUE);
  held = LinkRecordFolder() + found.cFileName;
  FindClose(search);
  HANDLE holder = CreateFileA(held.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(holder, INVALID_HANDLE_VALUE);
  ProgramResult r = Tool("last --clear");
  CloseHandle(holder);
  EXPECT_EQ(r.exitCode, 1u);
  EXPECT_EQ(r.err,
            "QuillmereTool: cannot remove " + held + "; close what holds it and try again.\n");
  EXPECT_EQ(r.out, "Removed 1 record(s) of links from " + LinkRecordFolder() + ".\n");
  EXPECT_TRUE(FileExists(held));
  EXPECT_EQ(ReadFile(LinkRecordFolder() + "notes.json"), "mine");
  EXPECT_EQ(ReadFile(LinkRecordFolder() + "link-1.tmp"), "mine");
}

// As typed in a command prompt: each wrong call says what is wrong, names the
// nearest command or option, and ends with 2; each command's help is there.
TEST_F(ToolTest, WrongCallPrintsTheUsageAndExits2) {
  const std::pair<std::string, std::string> calls[] = {
      {"instal " + Quoted(Vb98()), "unknown command 'instal'; did you mean 'install'?"},
      {"status /v", "status: unknown option '/v'; status takes no options"},
      {"preview --linker-dir", "preview: --linker-dir needs a value: --linker-dir DIR"},
      {"check --lst", "check: unknown option '--lst'; did you mean '--last'?"},
  };
  for (const auto& [tail, error] : calls) {
    SCOPED_TRACE(tail);
    const ProgramResult r = Tool(tail);
    EXPECT_EQ(r.exitCode, 2u);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err.rfind("QuillmereTool: " + error + "\nUsage: QuillmereTool ", 0), 0u) << r.err;
  }
  for (const char* tail : {"help check", "check /?", "CHECK --help"}) {
    const ProgramResult r = Tool(tail);
    EXPECT_EQ(r.exitCode, 0u) << tail;
    EXPECT_EQ(r.out.rfind("Usage: QuillmereTool check [--json] [--warnings-as-errors] [FILE]\n", 0),
              0u)
        << r.out;
  }
  EXPECT_EQ(Tool("--version").out, "QuillmereTool 1.0.0\n");
}

// The tool's lines end in CR LF, as a console, a file or a pipe that its
// output is redirected to gets them from any Windows program.
TEST_F(ToolTest, RedirectedOutputHasCrLfLineEnds) {
  const struct {
    const char* name;
    std::string tail;
    bool onError;  // the lines go to standard error
  } cases[] = {
      {"help", "--help", false},
      {"a preview", "preview --linker-dir " + VbArgument() + " -- a.obj /OUT:a.exe", false},
      {"a wrong call", "preview -- a.obj", true},
      {"a status", "status " + VbArgument(), false},
      {"a refusal", "status " + Quoted(Root() + "Nowhere"), true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const ProgramResult r = Tool(c.tail);
    const std::string& lines = c.onError ? r.err : r.out;
    ASSERT_GE(std::count(lines.begin(), lines.end(), '\n'), 1) << lines;
    EXPECT_EQ(c.onError ? r.errBytes : r.outBytes, Replaced(lines, "\n", "\r\n"));
  }
}

// Folders where the linker folder's files should be are not those files: a
// folder named LINK.EXE or LINK0.EXE is no linker, one named Quillmere.inf no
// configuration file.
TEST_F(ToolTest, FoldersNamedAsTheFilesAreNoFiles) {
  const struct {
    const char* name;
    const char* folder;  // made in VB98, in place of a file of that name
    std::string file;    // what lay there before, put back afterwards
    uint32_t exitCode;   // 1: links there fail
    const char* line;    // a line of what status printed
  } cases[] = {
      {"LINK.EXE", "LINK.EXE", StandInExe(), 1, "LINK.EXE: missing"},
      {"LINK0.EXE", "LINK0.EXE", WindowsPath(QM_STUB_LINKER_EXE), 1, "LINK0.EXE: missing"},
      {"Quillmere.inf", "Quillmere.inf", "", 0, "No Quillmere.inf lies beside it."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = Vb98() + c.folder;
    DeleteFileA(path.c_str());
    ASSERT_TRUE(CreateDirectoryA(path.c_str(), nullptr)) << GetLastError();
    const ProgramResult r = Tool("status " + VbArgument());
    RemoveDirectoryA(path.c_str());
    if (!c.file.empty()) CopyFileA(c.file.c_str(), path.c_str(), TRUE);
    EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
    EXPECT_NE(("\n" + r.out).find(std::string("\n") + c.line + "\n"), std::string::npos) << r.out;
  }
}

// A file where the linker's folder should be is no folder: every verb that
// takes one refuses it as a wrong call and changes nothing.
TEST_F(ToolTest, FileWhereTheFolderShouldBeIsRefused) {
  const std::string file = Root() + "VB98.txt";
  WriteFile(file, "not a folder");
  for (const std::string& tail :
       {"status " + Quoted(file), "install " + Quoted(file), "uninstall " + Quoted(file),
        "preview --linker-dir " + Quoted(file) + " -- a.obj"}) {
    SCOPED_TRACE(tail);
    const ProgramResult r = Tool(tail);
    EXPECT_EQ(r.exitCode, 2u);
    EXPECT_EQ(r.err, "QuillmereTool: " + file + " is not a folder.\n");
  }
  EXPECT_EQ(ReadFile(file), std::optional<std::string>("not a folder"));
}

// Without a folder named, preview, check and status answer for the folder of
// the environment that the registry names, where Quillmere is installed, and
// say so; never for the tool's own folder beside its Quillmere.exe, as after
// the setup. A folder named that does not exist is refused.
TEST_F(ToolTest, WithoutAFolderPreviewCheckAndStatusAnswerForTheRegistrysFolder) {
  const std::string vb98 = WithoutBackslash(Vb98());
  {
    const MachineValue environment(quillmere::kEnvironmentKey, "ProductDir", vb98);
    ASSERT_TRUE(environment.ok());
    const std::string took = "Visual Basic's folder, as its setup recorded it: " + vb98 + "\n";
    for (const char* tail : {"preview -- a.obj", "check -- a.obj", "status"}) {
      SCOPED_TRACE(tail);
      const ProgramResult r = Tool(tail);
      EXPECT_EQ(r.exitCode, 0u) << r.err;
      EXPECT_EQ(r.out.rfind(took, 0), 0u) << r.out;
    }
    EXPECT_NE(Tool("preview -- a.obj").out.find("\nLinker=" + Link0Exe() + "\n"),
              std::string::npos);
  }
  {
    const MachineValue setup(quillmere::kSetupKey, "LinkerFolder", vb98);
    ASSERT_TRUE(setup.ok());
    EXPECT_EQ(Tool("preview -- a.obj")
                  .out.rfind("The folder that Quillmere's setup installed into: " + vb98 + "\n", 0),
              0u);
  }
  ProgramResult r = Tool("preview -- a.obj");
  EXPECT_EQ(r.exitCode, 2u);
  EXPECT_EQ(r.out, "");
  EXPECT_NE(r.err.find("QuillmereTool: no folder was named, and none that holds Quillmere was "
                       "found: the registry names no Visual Basic folder"),
            std::string::npos)
      << r.err;
  EXPECT_NE(r.err.find("this tool's folder, " + WithoutBackslash(Dist()) + ", holds none.\n"),
            std::string::npos)
      << r.err;
  r = Tool("preview --linker-dir " + Quoted(Root() + "Nowhere") + " -- a.obj");
  EXPECT_EQ(r.exitCode, 2u);
  EXPECT_EQ(r.err, "QuillmereTool: " + Root() + "Nowhere is not a folder.\n");
  EXPECT_EQ(r.out, "");
}

// ---------------------------------------------------------------------------
// preview against LINK.EXE

struct Preview {
  std::map<std::string, std::string> values;  // first line of each name
  std::vector<std::string> arguments;
};

Preview ReadPreview(const std::string& out) {
  Preview preview;
  size_t start = 0;
  while (start < out.size()) {
    size_t end = out.find('\n', start);
    if (end == std::string::npos) end = out.size();
    const std::string line = out.substr(start, end - start);
    start = end + 1;
    const size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    const std::string name = line.substr(0, eq);
    if (name.rfind("Argument ", 0) == 0) {
      preview.arguments.push_back(line.substr(eq + 1));
    } else {
      preview.values.emplace(name, line.substr(eq + 1));
    }
  }
  return preview;
}

constexpr const char* kIdeTail =
    "\"<proj>Form1.OBJ\" \"<proj>Module1.OBJ\" \"C:\\Program Files\\VB98\\VBAEXE6.LIB\" "
    "/ENTRY:__vbaS /OUT:\"<proj>Project1.exe\" /BASE:0x400000 /SUBSYSTEM:WINDOWS,4.0 "
    "/VERSION:1.0 /INCREMENTAL:NO /OPT:REF /MERGE:.rdata=.text /IGNORE:4078";
constexpr const char* kTwoInputs = "\"<proj>Form1.OBJ\" \"<other>Module1.OBJ\" /OUT:x.exe";

struct AgreeCase {
  const char* name;
  std::vector<std::pair<std::string, std::string>> configs;  // folder, content
  std::string tail;
  int dialogs;            // boxes LINK.EXE shows, each answered OK
  std::string infFolder;  // where the winning Quillmere.inf lies; empty: none
};

class PreviewAgrees : public ToolTest, public ::testing::WithParamInterface<AgreeCase> {};

TEST_P(PreviewAgrees, WithTheLinkOnTheCommandLine) {
  const AgreeCase& c = GetParam();
  for (const auto& [folder, content] : c.configs) WriteConfig(Expand(folder), content);
  const std::string tail = Expand(c.tail);
  const ProgramResult shown = Tool("preview --linker-dir " + VbArgument() + " -- " + tail);
  ASSERT_EQ(shown.exitCode, 0u) << shown.err;
  const Preview preview = ReadPreview(shown.out);
  EXPECT_EQ(preview.values.at("Inf File"),
            c.infFolder.empty() ? "" : Expand(c.infFolder) + "Quillmere.inf");

  RunResult run = Run(tail, Answering(std::vector<int>(c.dialogs, kOk)));
  EXPECT_EQ(run.exitCode, 0u);
  StubRecord record = Record();
  ASSERT_EQ(record.runs, 1);
  EXPECT_TRUE(record.commandLine == Quoted(Link0Exe()) + " " + preview.values.at("Command line"))
      << "linker received: " << record.commandLine.substr(0, 300)
      << "\npreview: " << preview.values.at("Command line").substr(0, 300);
  std::vector<std::string> expected{Link0Exe()};
  expected.insert(expected.end(), preview.arguments.begin(), preview.arguments.end());
  EXPECT_TRUE(record.argvW == expected) << shown.out.substr(0, 2000);
  // The settings lines are those of the settings dialog.
  for (const Box& box : run.boxes) {
    if (box.text.rfind("Inf File=", 0) != 0) continue;
    EXPECT_EQ(box.text, "Inf File=" + preview.values.at("Inf File") +
                            "\rLinker=" + preview.values.at("Linker") +
                            "\rRedirect=" + preview.values.at("Redirect") +
                            "\rOutFile=" + preview.values.at("OutFile"));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PreviewAgrees,
    ::testing::Values(
        AgreeCase{"Plain", {}, "Form1.OBJ Module1.OBJ /OUT:Project1.exe", 0, ""},
        AgreeCase{"Quotes",
                  {},
                  "\"C:\\My Project\\Form1.OBJ\" /OUT:\"C:\\My Project\\P.exe\" \"a b\"c",
                  0,
                  ""},
        AgreeCase{"RunsOfBlanks", {}, "a.obj    b.obj\t\t/DEBUG \t /MAP", 0, ""},
        AgreeCase{"TrailingBlanks", {}, "a.obj /DEBUG   ", 0, ""},
        AgreeCase{"LeadingBlanks", {}, " \t a.obj /DEBUG", 0, ""},
        AgreeCase{"Empty", {}, "", 0, ""},
        AgreeCase{"EmptyAndOpenQuotes", {}, "x \"\" y \"open", 0, ""},
        AgreeCase{"BackslashesBeforeQuotes", {}, "\"C:\\dir\\\\\" \\\"a\\\" b\\\\\"c d\"", 0, ""},
        AgreeCase{"Near32000Characters", {}, LongTail(32000), 0, ""},
        AgreeCase{"SecondInputBeforeCurrentDirectory",
                  {{"<other>", "[Options]\r\nOutFile=found.log\r\n"},
                   {"<work>", "[Options]\r\nOutFile=found.log\r\n"}},
                  kTwoInputs,
                  0,
                  "<other>"},
        AgreeCase{"FirstInputBeforeSecond",
                  {{"<proj>", "[Options]\r\n"}, {"<other>", "[Options]\r\n"}},
                  kTwoInputs,
                  0,
                  "<proj>"},
        AgreeCase{"CurrentDirectoryBeforeProgram",
                  {{"<work>", "[Options]\r\n"}, {"<vb>", "[Options]\r\n"}},
                  "/OUT:x.exe",
                  0,
                  "<work>"},
        AgreeCase{"ProgramDirectoryLast", {{"<vb>", "[Options]\r\n"}}, "/OUT:x.exe", 0, "<vb>"},
        AgreeCase{"OptionValueIsNoInputFile",
                  {{"<other>", "[Options]\r\n"}},
                  "/OUT:\"<other>Project1.exe\"",
                  0,
                  ""},
        AgreeCase{"ConsoleSubsystemAndAppendedObject",
                  {{"<proj>",
                    "[Options]\r\nRedirect=0\r\n[ReplaceOpt]\r\nSUBSYSTEM=CONSOLE\r\n"
                    "[Append]\r\n1=Extra.OBJ\r\n"}},
                  kIdeTail,
                  0,
                  "<proj>"},
        AgreeCase{"EveryPass",
                  {{"<proj>",
                    "[ReplaceObj]\r\nModule1.OBJ=<other>Module2.OBJ\r\n"
                    "[ReplaceOpt]\r\nSUBSYSTEM=CONSOLE\r\n[Remove]\r\n1=/IGNORE\r\n"
                    "[Insert]\r\n1=/NOLOGO\r\n[Append]\r\n1=Extra.OBJ\r\n"}},
                  kIdeTail,
                  0,
                  "<proj>"},
        AgreeCase{"NothingMatches",
                  {{"<proj>", "[Remove]\r\n1=/MAP\r\n[ReplaceObj]\r\nnone.obj=x.obj\r\n"}},
                  "\"<proj>Form1.OBJ\"   /OUT:x.exe  ",
                  0,
                  "<proj>"},
        AgreeCase{"RandomBytes", {{"<proj>", RandomBytes()}}, kIdeTail, 0, "<proj>"},
        AgreeCase{"EmptyConfiguration", {{"<proj>", ""}}, kIdeTail, 0, "<proj>"},
        AgreeCase{
            "SettingsDialog", {{"<proj>", "[Options]\r\nVerbose=1\r\n"}}, kIdeTail, 1, "<proj>"},
        AgreeCase{"SettingsAndTranslatedLine",
                  {{"<proj>",
                    "[Options]\r\nVerbose=1\r\nLinker=<vb>LINK0.EXE\r\nRedirect=0\r\n"
                    "[Insert]\r\n1=/NOLOGO\r\n"}},
                  kIdeTail,
                  2,
                  "<proj>"},
        AgreeCase{
            "ReceivedLine", {{"<proj>", "[Options]\r\nShowCmd=1\r\n"}}, kIdeTail, 1, "<proj>"}),
    ByName());

// ---------------------------------------------------------------------------
// The recipes of the user guide, on the real system

constexpr const char* kRecipeProject = "C:\\My Project\\";
constexpr const char* kRecipeVb = "C:\\Program Files\\Microsoft Visual Studio\\VB98\\";

std::vector<std::string> Recipes(const std::string& examples) {
  std::vector<std::string> names;
  WIN32_FIND_DATAA found;
  HANDLE search = FindFirstFileA((examples + "*").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return names;
  do {
    const std::string name = found.cFileName;
    if (name != "." && name != ".." && (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
      names.push_back(name);
  } while (FindNextFileA(search, &found));
  FindClose(search);
  std::sort(names.begin(), names.end());
  return names;
}

// Where the link would be refused, preview exits 1 with the lines the
// unattended link writes for it on standard error, and starts nothing.

struct RefusedCase {
  const char* name;
  std::string config;  // Quillmere.inf in the project folder
  bool held;           // the file is held open without read sharing meanwhile
};

class PreviewRefuses : public ToolTest, public ::testing::WithParamInterface<RefusedCase> {};

std::string WithoutCr(const std::string& text) {
  std::string out;
  for (const char c : text) {
    if (c != '\r') out += c;
  }
  return out;
}

TEST_P(PreviewRefuses, AsTheLinkDoesWithTheSameText) {
  WriteConfig(Project(), GetParam().config);
  const std::string config = Project() + "Quillmere.inf";
  HANDLE held = GetParam().held ? CreateFileA(config.c_str(), GENERIC_READ, 0, nullptr,
                                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr)
                                : nullptr;
  ASSERT_NE(held, INVALID_HANDLE_VALUE) << GetLastError();
  const std::string tail = Quoted(Project() + "Form1.OBJ") + " /OUT:x.exe";
  RunOptions unattended;
  unattended.env["QUILLMERE_UNATTENDED"] = "1";
  unattended.stdErrorFile = Root() + "link-stderr.txt";
  const RunResult link = Run(tail, unattended);
  const ProgramResult shown = Tool("preview --linker-dir " + VbArgument() + " -- " + tail);
  if (held != nullptr) CloseHandle(held);

  EXPECT_NE(link.exitCode, 0u);
  EXPECT_EQ(Record().runs, 0);
  EXPECT_EQ(shown.exitCode, 1u);
  EXPECT_EQ(shown.err,
            "QuillmereTool: a link with this command line is refused, and the linker does not "
            "run. The link reports:\n" +
                WithoutCr(ReadFile(unattended.stdErrorFile).value_or("<none>")));
  EXPECT_NE(shown.out.find("Inf File=" + config), std::string::npos) << shown.out;
}

std::string ManyLongOptions() {
  std::string config = "[Options]\r\nRedirect=0\r\n[Append]\r\n";
  for (int i = 1; i <= 40; ++i)
    config += std::to_string(i) + "=/O" + std::to_string(i) + ":" + std::string(990, 'x') + "\r\n";
  return config;
}

INSTANTIATE_TEST_SUITE_P(
    Reasons, PreviewRefuses,
    ::testing::Values(RefusedCase{"LinkerIsQuillmere", "[Options]\r\nLinker=<vb>LINK.EXE\r\n",
                                  false},
                      RefusedCase{"LineOverTheLimit", ManyLongOptions(), false},
                      RefusedCase{"UnreadableConfiguration", "[Options]\r\n", true}),
    ByName());

// As the guide types it after the setup: without a folder, so for the one
// the registry names.
TEST_F(ToolTest, RecipesPreviewAsTheGuideShowsAndLinkSo) {
  const MachineValue environment(quillmere::kEnvironmentKey, "ProductDir",
                                 WithoutBackslash(Vb98()));
  ASSERT_TRUE(environment.ok());
  const std::string examples = WindowsPath(QUILLMERE_SOURCE_DIR) + "\\examples\\";
  const std::vector<std::string> recipes = Recipes(examples);
  ASSERT_EQ(recipes.size(), 10u);
  // The signing recipe's signtool: a stand-in that records what it was given,
  // beside LINK.EXE, where a program named alone is looked for first (the
  // SDK's would be on the PATH).
  const std::string signTool = Vb98() + "signtool.exe";
  ASSERT_TRUE(CopyFileA(WindowsPath(QM_AFTER_COMMAND_EXE).c_str(), signTool.c_str(), FALSE));
  const std::string sdkSignTool =
      "C:\\Program Files (x86)\\Windows Kits\\10\\bin\\x86\\signtool.exe";
  for (const std::string& name : recipes) {
    SCOPED_TRACE(name);
    const std::string folder = examples + name + "\\";
    const std::string inf = ReadFile(folder + "Quillmere.inf").value_or("");
    WriteFile(Project() + "Quillmere.inf", inf);
    CopyFileA((folder + "Project1.exe.manifest").c_str(),
              (Project() + "Project1.exe.manifest").c_str(), FALSE);
    // The project's objects as Visual Basic compiles them, for [Exports].
    WriteFile(Project() + "Form1.OBJ",
              quillmere::samples::SampleObject(quillmere::kMachineI386, {{".text"}},
                                               {{"_Form1_Load@4", 1}}));
    WriteFile(Project() + "Module1.OBJ", quillmere::samples::DllModuleObject());
    // The stand-in linker writes no image: one for [Image] to change.
    if (inf.find("[Image]") != std::string::npos)
      WriteFile(Project() + "Project1.exe", quillmere::samples::SampleImage());
    std::string line = ReadFile(folder + "command-line.txt").value_or("");
    line = line.substr(0, line.find('\n'));
    const std::string tail = Replaced(Replaced(line, kRecipeProject, Project()), kRecipeVb, Vb98());
    const ProgramResult shown = Tool("preview -- " + tail);
    EXPECT_EQ(shown.exitCode, 0u) << shown.err;
    const std::string out =
        Replaced(Replaced(Replaced(shown.out, signTool, sdkSignTool), Project(), kRecipeProject),
                 WithoutBackslash(Vb98()), WithoutBackslash(kRecipeVb));
    EXPECT_EQ(out, ReadFile(folder + "preview.txt").value_or(""));

    const Preview preview = ReadPreview(shown.out);
    const std::string& dialogs = preview.values.at("Dialogs");
    const int boxes = dialogs == "none"
                          ? 0
                          : 1 + static_cast<int>(std::count(dialogs.begin(), dialogs.end(), ','));
    DeleteFileA(RecordPath().c_str());
    RunResult run = Run(tail, Answering(std::vector<int>(boxes, kOk)));
    EXPECT_EQ(run.exitCode, 0u);
    ASSERT_FALSE(Records().empty());
    EXPECT_EQ(Records()[0].commandLine,
              Quoted(Link0Exe()) + " " + preview.values.at("Command line"));
  }
}

}  // namespace
}  // namespace e2e

namespace e2e {
namespace {

constexpr const char* kEnvironmentKey =
    "SOFTWARE\\Microsoft\\VisualStudio\\6.0\\Setup\\Microsoft Visual Basic";

void WriteProductDir(REGSAM view, DWORD type, const std::string& value) {
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, kEnvironmentKey, 0, nullptr, 0,
                            KEY_SET_VALUE | view, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  ASSERT_EQ(RegSetValueExA(key, "ProductDir", 0, type, reinterpret_cast<const BYTE*>(value.c_str()),
                           static_cast<DWORD>(value.size() + 1)),
            ERROR_SUCCESS);
  RegCloseKey(key);
}

// The folder the environment's setup recorded is read from the 32-bit view of
// the registry, where its 32-bit setup writes it, by either build of the tool;
// a REG_EXPAND_SZ value is expanded.
TEST_F(ToolTest, TakesTheRecordedFolderFromThe32BitViewExpanded) {
  SetEnvironmentVariableA("QM_TEST_VB98", WithoutBackslash(Vb98()).c_str());
  WriteProductDir(KEY_WOW64_64KEY, REG_SZ, Root() + "64-bit view");
  WriteProductDir(KEY_WOW64_32KEY, REG_EXPAND_SZ, "%QM_TEST_VB98%");
  const ProgramResult r = Tool("status");
  for (REGSAM view : {KEY_WOW64_32KEY, KEY_WOW64_64KEY})
    RegDeleteKeyExA(HKEY_LOCAL_MACHINE, kEnvironmentKey, view, 0);
  SetEnvironmentVariableA("QM_TEST_VB98", nullptr);
  EXPECT_NE(r.out.find(": " + WithoutBackslash(Vb98()) + "\n"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("64-bit view"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("%QM_TEST_VB98%"), std::string::npos) << r.out;
  EXPECT_EQ(r.exitCode, 0u) << r.err;
}

}  // namespace
}  // namespace e2e
