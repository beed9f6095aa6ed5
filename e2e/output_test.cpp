// Where the linker writes when no log takes its output: where the caller
// reads Quillmere's own, exactly as the linker would write run alone (a pipe,
// a file, the console of a prompt), byte for byte and to the end, with the
// linker's exit code; to a console of its own, minimised, for a caller that
// gives none (the development environment).
#include <windows.h>

#include <cstdint>
#include <optional>
#include <string>
#include <thread>

#include "e2e/e2e_support.h"

namespace e2e {
namespace {

constexpr uint32_t kExit = 0xC0000135;  // a full 32-bit code, as a crash of the linker ends
constexpr uint64_t kHundredMb = 100ull * 1024 * 1024;
const std::string kStubOut = "stub stdout\r\n";
const std::string kStubErr = "stub stderr\r\n";

// What arrives on one output of the program, checked as it comes against
// what belongs there: `head`, then `printed` bytes of StubPrintedByte.
class Expected {
 public:
  Expected(std::string head, uint64_t printed) : head_(std::move(head)), printed_(printed) {}

  void Take(const char* data, size_t n) {
    for (size_t i = 0; i < n; ++i, ++taken_) {
      if (taken_ < 64) start_ += data[i];
      if (!difference_ && data[i] != At(taken_)) difference_ = taken_;
    }
  }
  bool Whole() const { return !difference_ && taken_ == head_.size() + printed_; }
  std::string Describe() const {
    std::string text = std::to_string(taken_) + " bytes of " +
                       std::to_string(head_.size() + printed_) + ", starting \"" +
                       Replaced(Replaced(start_, "\r", "\\r"), "\n", "\\n") + "\"";
    if (difference_) text += ", first difference at byte " + std::to_string(*difference_);
    return text;
  }

 private:
  char At(uint64_t position) const {
    if (position < head_.size()) return head_[static_cast<size_t>(position)];
    const uint64_t printed = position - head_.size();
    return printed < printed_ ? StubPrintedByte(printed) : '\0';
  }

  std::string head_;
  uint64_t printed_;
  uint64_t taken_ = 0;
  std::string start_;
  std::optional<uint64_t> difference_;
};

void ReadAll(HANDLE from, Expected& into) {
  std::string buffer(1 << 16, '\0');
  DWORD n = 0;
  while (::ReadFile(from, buffer.data(), static_cast<DWORD>(buffer.size()), &n, nullptr) && n > 0)
    into.Take(buffer.data(), n);
}

SECURITY_ATTRIBUTES Inheritable() { return {sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE}; }

// One output of the program: a pipe that a thread drains while the program
// runs, or a file read back after it.
class Sink {
 public:
  Sink(bool pipe, const std::string& file) : pipe_(pipe), file_(file) {
    SECURITY_ATTRIBUTES inheritable = Inheritable();
    if (pipe_) {
      CreatePipe(&read_, &write_, &inheritable, 0);
      SetHandleInformation(read_, HANDLE_FLAG_INHERIT, 0);
    } else {
      write_ = CreateFileA(file.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inheritable,
                           CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    }
  }
  ~Sink() {
    if (reader_.joinable()) reader_.join();
    if (read_) CloseHandle(read_);
  }
  Sink(const Sink&) = delete;
  Sink& operator=(const Sink&) = delete;

  HANDLE Handle() const { return write_; }
  void Start(Expected& expected) {
    if (pipe_) reader_ = std::thread([this, &expected] { ReadAll(read_, expected); });
  }
  // Once the program has ended: all it wrote is read.
  void Finish(Expected& expected) {
    CloseHandle(write_);
    if (pipe_) {
      reader_.join();
      return;
    }
    HANDLE file = CreateFileA(file_.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    ReadAll(file, expected);
    CloseHandle(file);
  }

 private:
  bool pipe_;
  std::string file_;
  HANDLE read_ = nullptr;
  HANDLE write_ = nullptr;
  std::thread reader_;
};

struct OutputCase {
  const char* name;
  bool pipe;               // else a file
  const char* config;      // Quillmere.inf beside the project; nullptr: none
  uint64_t printed;        // bytes the linker prints behind its line
  bool toCaller;           // else to the log
  bool errorGiven = true;  // else the caller gives a standard output alone
};

using CallersOutput = E2eTestWithParam<OutputCase>;

TEST_P(CallersOutput, GetsTheLinkersOutputByteForByteAndItsExitCode) {
  const OutputCase& c = GetParam();
  if (c.config) WriteConfig(Project(), c.config);
  Sink out(c.pipe, Root() + "out.txt");
  Sink err(c.pipe, Root() + "err.txt");
  Expected gotOut(c.toCaller ? kStubOut : "", c.toCaller ? c.printed : 0);
  Expected gotErr(c.toCaller && c.errorGiven ? kStubErr : "", 0);
  out.Start(gotOut);
  err.Start(gotErr);
  RunOptions options;
  options.stdHandles =
      RunOptions::Handles{nullptr, out.Handle(), c.errorGiven ? err.Handle() : nullptr};
  options.env["QM_STUB_EXIT"] = std::to_string(kExit);
  if (c.printed) options.env["QM_STUB_PRINT_BYTES"] = std::to_string(c.printed);
  options.boundMs = 120000;
  const RunResult run = Run(Quoted(Project() + "Form1.OBJ"), options);
  out.Finish(gotOut);
  err.Finish(gotErr);

  EXPECT_EQ(run.exitCode, kExit);
  // Wine passes them on without it too; Windows does not.
  if (c.toCaller) {
    EXPECT_TRUE(Record().startFlags & STARTF_USESTDHANDLES);
  }
  EXPECT_TRUE(gotOut.Whole()) << "standard output: " << gotOut.Describe();
  EXPECT_TRUE(gotErr.Whole()) << "standard error: " << gotErr.Describe();
  if (!c.toCaller) {
    const std::optional<std::string> log = ReadFile(Project() + "Link.log");
    EXPECT_EQ(log.value_or("<none>").substr(0, kStubOut.size() + kStubErr.size()),
              kStubOut + kStubErr);
  } else {
    EXPECT_FALSE(FileExists(Project() + "Link.log"));
  }
}

constexpr const char* kRedirectOff = "[Options]\r\nRedirect=0\r\n";

INSTANTIATE_TEST_SUITE_P(
    Callers, CallersOutput,
    ::testing::Values(OutputCase{"PipeWithoutConfiguration", true, nullptr, 0, true},
                      OutputCase{"PipeWithRedirectOff", true, kRedirectOff, 0, true},
                      OutputCase{"FileWithoutConfiguration", false, nullptr, 0, true},
                      OutputCase{"FileWithRedirectOff", false, kRedirectOff, 0, true},
                      OutputCase{"PipeOf100MiB", true, nullptr, kHundredMb, true},
                      OutputCase{"FileOf100MiB", false, kRedirectOff, kHundredMb, true},
                      OutputCase{"PipeForOutputAlone", true, nullptr, 0, true, false},
                      // The log takes it, as before: the caller gets nothing.
                      OutputCase{"PipeWithRedirectOn", true, "[Options]\r\nRedirect=1\r\n", 4096,
                                 false}),
    ByName());

struct ConsoleCase {
  const char* name;
  // How the prompt starts it (QM_STUB_RUN_HANDLES): its console's handles
  // given; on the console from its start, with no handles ("none"); as
  // Windows starts a GUI program typed at a prompt ("detached").
  const char* handles;
};

using PromptsConsole = E2eTestWithParam<ConsoleCase>;

// A console's prompt starts LINK.EXE; what the prompt's console then shows.
// The prompt is a copy of the stand-in: its own two lines come first.
TEST_P(PromptsConsole, ShowsTheLinkersOutputAndKeepsItsExitCode) {
  const std::string prompt = Root() + "prompt.exe";
  ASSERT_TRUE(CopyFileA(Link0Exe().c_str(), prompt.c_str(), FALSE)) << GetLastError();
  RunOptions options;
  options.program = prompt;
  options.env["QM_STUB_RUN"] = LinkExe();
  options.env["QM_STUB_RUN_HANDLES"] = GetParam().handles;
  options.env["QM_STUB_SCREEN"] = Root() + "screen.txt";
  options.env["QM_STUB_EXIT"] = std::to_string(kExit);
  const RunResult run = Run("/?", options);
  EXPECT_EQ(run.exitCode, kExit);
  EXPECT_EQ(Records().size(), 2u);  // the prompt's and the linker's
  // Row by row, up to the cursor's, which the last line end left empty.
  EXPECT_EQ(ReadFile(Root() + "screen.txt").value_or("<none>"),
            "stub stdout\nstub stderr\nstub stdout\nstub stderr\n\n");
}

INSTANTIATE_TEST_SUITE_P(Starts, PromptsConsole,
                         ::testing::Values(ConsoleCase{"HandedTheConsole", ""},
                                           ConsoleCase{"AttachedNoHandles", "none"},
                                           ConsoleCase{"TypedAtThePrompt", "detached"}),
                         ByName());

// Run from a terminal, Wine attaches the test to a console that its
// children share.
bool OnAConsole() { return GetConsoleWindow() != nullptr; }

// The development environment gives no handles and has no console: the
// linker gets a console of its own, titled and minimised, as always.
TEST_F(E2eTest, CallerWithoutHandlesOrConsoleGivesTheLinkerAConsoleOfItsOwn) {
  if (OnAConsole()) GTEST_SKIP() << "the test itself runs on a console";
  RunOptions options;
  options.env["QM_STUB_EXIT"] = std::to_string(kExit);
  EXPECT_EQ(Run(Quoted(Project() + "Form1.OBJ"), options).exitCode, kExit);
  const StubRecord record = Record();
  ASSERT_EQ(record.runs, 1);
  EXPECT_EQ(record.startFlags & STARTF_USESTDHANDLES, 0u);
  EXPECT_EQ(record.consoleTitle, "Linker run by Quillmere");
  EXPECT_EQ(record.showWindow, static_cast<uint32_t>(SW_SHOWMINNOACTIVE));
}

}  // namespace
}  // namespace e2e
