// The real linker of the end-to-end tests and the demo: a Winelib program
// that, installed as LINK0.EXE, runs the Linux lld-link with the Windows
// command line it received and ends with lld-link's exit code.
//
// Wine starts a Linux program without a process handle, loses its exit code
// and its standard error; this bridge is loaded by Wine as a Windows program
// but can call POSIX, so it starts lld-link with posix_spawn, copies both of
// its output streams into the Windows standard handles it was given (a log
// that Quillmere redirected them to gets everything) and waits with waitpid.
//
// Where it differs from the Microsoft linker it stands in for:
// - lld-link ends with 1 for every error, where the Microsoft linker has its
//   own numbers (1181 for a missing input file, ...).
// - Windows paths are mapped to Unix paths before lld-link sees them: whole
//   file arguments, the values of the options that carry a path, the file
//   of @file (not the paths inside it). 8.3 short names (PROGRA~1) do not
//   resolve, since Wine's short names are hashed. A bare name stays as it is
//   and is looked for by lld-link, case-sensitively, in the current folder
//   and the /LIBPATH folders.
// - Windows-only environment variables (LIB, LINK) do not reach lld-link, and
//   its messages name Unix paths.
// - A signal ends it with 128 + the signal, a lld-link that cannot be started
//   with 9009.
//
// It links as the environment's linker does by default: without the DEP,
// ASLR and terminal-server flags, and a program without relocations unless
// the line says /FIXED:NO. lld-link's own defaults are the other way round,
// so these options go in front of the line, where the line's own override
// them (lld-link takes the last of each).
//
// Built a second time without QM_LINKER_DEFAULTS, as READOBJ.EXE, it runs
// llvm-readobj the same way, so that a Windows-side test reads what a link
// produced with a reader that is not the project's own.
//
// Set QM_BRIDGE_RECORD (in the Windows environment) to a file name and the
// bridge writes there, before it runs the link, the command line it received
// and then, one per line, the arguments lld-link gets.
#include <windows.h>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

extern "C" char** environ;

namespace {

// Wide text as char16_t: winegcc makes wchar_t 16 bits wide, but the C
// library's wcslen and wmemcpy, which std::wstring calls, count 32 bits.
using WString = std::u16string;

WString Wide(const char* ascii) { return WString(ascii, ascii + strlen(ascii)); }
const char16_t* Chars(const WCHAR* text) { return reinterpret_cast<const char16_t*>(text); }
const WCHAR* Win(const WString& text) { return reinterpret_cast<const WCHAR*>(text.c_str()); }

constexpr DWORD kCannotStart = 9009;

std::string Utf8(const WCHAR* text) {
  const int size = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  std::string out(size > 0 ? size - 1 : 0, '\0');
  if (size > 1) WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), size, nullptr, nullptr);
  return out;
}

// The Unix form of a Windows path; the path itself when Wine knows none.
std::string UnixPath(const WString& path) {
  char* unix = wine_get_unix_file_name(Win(path));
  if (unix == nullptr) return Utf8(Win(path));
  std::string out(unix);
  HeapFree(GetProcessHeap(), 0, unix);
  return out;
}

// A path with a folder or a drive in it; a bare name is left to lld-link.
bool HasFolder(const WString& path) { return path.find_first_of(Wide("\\/:")) != WString::npos; }

std::string FilePath(const WString& path) {
  return HasFolder(path) ? UnixPath(path) : Utf8(Win(path));
}

// The options whose value is a file or folder.
bool CarriesPath(WString name) {
  for (auto& c : name)
    if (c >= 'a' && c <= 'z') c = static_cast<WCHAR>(c - 'a' + 'A');
  static const char* const kNames[] = {
      "OUT",        "DEF",          "IMPLIB",     "PDB",          "MAP",
      "LIBPATH",    "ORDER",        "DEFAULTLIB", "MANIFESTFILE", "MANIFESTINPUT",
      "PDBALTPATH", "WHOLEARCHIVE", "NATVIS",     "STUB",         "LLDMAP"};
  for (const char* known : kNames)
    if (name == Wide(known)) return true;
  return false;
}

// One argument as lld-link gets it.
std::string Translate(const WString& arg) {
  if (arg.empty()) return {};
  if (arg[0] == '@') return "@" + FilePath(arg.substr(1));
  if (arg[0] != '/' && arg[0] != '-') return FilePath(arg);
  const size_t colon = arg.find(':');
  if (colon == WString::npos || !CarriesPath(arg.substr(1, colon - 1))) return Utf8(Win(arg));
  WString value = arg.substr(colon + 1);
  std::string prefix = Utf8(Win(arg.substr(0, colon + 1)));
  // /ORDER:@file names its file behind an at sign.
  if (!value.empty() && value[0] == '@') {
    prefix += "@";
    value.erase(0, 1);
  }
  return prefix + FilePath(value);
}

void WriteAll(HANDLE handle, const char* data, size_t size) {
  while (size > 0 && handle != INVALID_HANDLE_VALUE && handle != nullptr) {
    DWORD written = 0;
    if (!WriteFile(handle, data, static_cast<DWORD>(size), &written, nullptr) || written == 0)
      return;
    data += written;
    size -= written;
  }
}

void Record(const WCHAR* commandLine, const std::vector<std::string>& args) {
  WCHAR file[MAX_PATH];
  if (GetEnvironmentVariableW(Win(Wide("QM_BRIDGE_RECORD")), file, MAX_PATH) == 0) return;
  HANDLE h = CreateFileW(file, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) return;
  std::string text = Utf8(commandLine) + "\n";
  for (const auto& arg : args) text += arg + "\n";
  WriteAll(h, text.data(), text.size());
  CloseHandle(h);
}

// Copies what arrives on the two pipes into the two handles until both end.
void Pump(int out, int err) {
  std::array<pollfd, 2> fds{{{out, POLLIN, 0}, {err, POLLIN, 0}}};
  const std::array<HANDLE, 2> to{GetStdHandle(STD_OUTPUT_HANDLE), GetStdHandle(STD_ERROR_HANDLE)};
  int open = 2;
  char buffer[65536];
  while (open > 0) {
    if (poll(fds.data(), fds.size(), -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    for (size_t i = 0; i < fds.size(); ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      const ssize_t got = read(fds[i].fd, buffer, sizeof buffer);
      if (got > 0) {
        WriteAll(to[i], buffer, static_cast<size_t>(got));
      } else {
        close(fds[i].fd);
        fds[i].fd = -1;
        --open;
      }
    }
  }
}

DWORD Link(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);

  int out[2], err[2];
  if (pipe(out) != 0 || pipe(err) != 0) return kCannotStart;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_adddup2(&actions, err[1], 2);
  for (int fd : {out[0], out[1], err[0], err[1]}) posix_spawn_file_actions_addclose(&actions, fd);
  WCHAR cwd[MAX_PATH];
  std::string unixCwd;
  if (GetCurrentDirectoryW(MAX_PATH, cwd) > 0) {
    unixCwd = UnixPath(Chars(cwd));
    posix_spawn_file_actions_addchdir_np(&actions, unixCwd.c_str());
  }
  pid_t pid = 0;
  const int failed = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(out[1]);
  close(err[1]);
  if (failed != 0) {
    close(out[0]);
    close(err[0]);
    return kCannotStart;
  }
  Pump(out[0], err[0]);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0)
    if (errno != EINTR) return kCannotStart;
  if (WIFEXITED(status)) return static_cast<DWORD>(WEXITSTATUS(status));
  if (WIFSIGNALED(status)) return 128 + static_cast<DWORD>(WTERMSIG(status));
  return kCannotStart;
}

}  // namespace

[[maybe_unused]] bool IsDllOption(const std::string& arg) {
  std::string upper = arg;
  for (auto& c : upper)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return upper == "/DLL" || upper == "-DLL";
}

int main() {
  const WCHAR* commandLine = GetCommandLineW();
  int count = 0;
  WCHAR** wargv = CommandLineToArgvW(commandLine, &count);
  std::vector<std::string> line;
  for (int i = 1; wargv != nullptr && i < count; ++i) line.push_back(Translate(Chars(wargv[i])));
  std::vector<std::string> args{QM_PROGRAM};
#ifdef QM_LINKER_DEFAULTS
  args.insert(args.end(), {"/DYNAMICBASE:NO", "/NXCOMPAT:NO", "/TSAWARE:NO"});
  bool dll = false;
  for (const auto& arg : line) dll = dll || IsDllOption(arg);
  if (!dll) args.push_back("/FIXED");
#endif
  args.insert(args.end(), line.begin(), line.end());
  LocalFree(wargv);
  Record(commandLine, args);
  ExitProcess(Link(args));
}
