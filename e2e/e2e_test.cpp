// End-to-end properties of the program installed as LINK.EXE, with the
// stand-in linker LINK0.EXE beside it, as the development environment runs it.
#include <windows.h>

#include <string>
#include <vector>

#include "e2e/e2e_support.h"

namespace e2e {
namespace {

constexpr uint32_t kLaunchFailed = 2;     // ERROR_FILE_NOT_FOUND
constexpr uint32_t kPathNotFound = 3;     // ERROR_PATH_NOT_FOUND
constexpr uint32_t kTimedOutCode = 1460;  // ERROR_TIMEOUT

// Without a configuration file the command line reaches the linker byte for
// byte: no re-quoting, no collapsing of blanks.

struct TailCase {
  const char* name;
  std::string tail;
};

using PassThrough = E2eTestWithParam<TailCase>;

TEST_P(PassThrough, ReachesTheDefaultLinkerUnchanged) {
  const std::string& tail = GetParam().tail;
  RunResult run = Run(tail);
  EXPECT_EQ(run.exitCode, 0u);
  StubRecord record = Record();
  ASSERT_EQ(record.runs, 1);
  EXPECT_TRUE(record.commandLine == Quoted(Link0Exe()) + " " + tail)
      << "received " << record.commandLine.size()
      << " bytes: " << record.commandLine.substr(0, 300);
  EXPECT_EQ(record.module, Link0Exe());
  EXPECT_FALSE(FileExists(Work() + "Link.log"));
  EXPECT_FALSE(FileExists(Vb98() + "Link.log"));
}

INSTANTIATE_TEST_SUITE_P(
    Tails, PassThrough,
    ::testing::Values(
        TailCase{"Plain", "Form1.OBJ Module1.OBJ /OUT:Project1.exe"},
        TailCase{"Quotes", "\"C:\\My Project\\Form1.OBJ\" /OUT:\"C:\\My Project\\P.exe\" \"a b\"c"},
        TailCase{"RunsOfBlanks", "a.obj    b.obj\t\t/DEBUG \t /MAP"},
        TailCase{"TrailingBlanks", "a.obj /DEBUG   "}, TailCase{"Empty", ""},
        TailCase{"EmptyAndOpenQuotes", "x \"\" y \"open"},
        TailCase{"BackslashesBeforeQuotes", "\"C:\\dir\\\\\" \\\"a\\\" b\\\\\"c d\""},
        TailCase{"Near32000Characters", LongTail(32000)}),
    ByName());

// The linker's line is its quoted path, one blank and the tail: one character
// longer than LINK.EXE's own, since LINK0.EXE has one more. At 32766
// characters it still starts; one more and the run is refused with a message.

constexpr size_t kLongestCommandLine = 32766;  // 32767 with the terminating NUL

struct LimitCase {
  const char* name;
  size_t linkerLineLength;
  bool runs;
};

using CommandLineLimit = E2eTestWithParam<LimitCase>;

TEST_P(CommandLineLimit, LongestLineRunsOneMoreIsRefused) {
  const size_t head = Quoted(Link0Exe()).size() + 1;
  const std::string tail = LongTail(GetParam().linkerLineLength - head);
  RunResult run = Run(tail, Answering(GetParam().runs ? std::vector<int>{} : std::vector{kOk}));
  StubRecord record = Record();
  if (GetParam().runs) {
    EXPECT_EQ(run.exitCode, 0u);
    ASSERT_EQ(record.runs, 1);
    EXPECT_TRUE(record.commandLine == Quoted(Link0Exe()) + " " + tail);
    return;
  }
  EXPECT_EQ(record.runs, 0);
  EXPECT_EQ(run.exitCode, 206u);  // ERROR_FILENAME_EXCED_RANGE
  ASSERT_EQ(run.boxes.size(), 1u);
  EXPECT_EQ(run.boxes[0].caption, "Quillmere: Error");
  const std::string start = "Error launching '" + Link0Exe() + "':\r\r206 - ";
  EXPECT_EQ(run.boxes[0].text.substr(0, start.size()), start) << run.boxes[0].text;
}

INSTANTIATE_TEST_SUITE_P(Lengths, CommandLineLimit,
                         ::testing::Values(LimitCase{"AtTheLimit", kLongestCommandLine, true},
                                           LimitCase{"OneOver", kLongestCommandLine + 1, false}),
                         ByName());

TEST_F(E2eTest, DefaultLinkerIsLink0BesideTheProgramNotInTheCurrentDirectory) {
  // A decoy in the current directory must not be the one that runs.
  ASSERT_TRUE(CopyFileA(Link0Exe().c_str(), (Other() + "LINK0.EXE").c_str(), FALSE));
  RunOptions options;
  options.currentDirectory = Other();
  Run("a.obj", options);
  StubRecord record = Record();
  ASSERT_EQ(record.runs, 1);
  EXPECT_EQ(record.module, Link0Exe());
  EXPECT_EQ(record.currentDirectory + "\\", Other());  // inherited
  EXPECT_EQ(record.consoleTitle, "Linker run by Quillmere");
  EXPECT_EQ(record.showWindow, static_cast<uint32_t>(SW_SHOWMINNOACTIVE));
  EXPECT_TRUE(record.startFlags & STARTF_USESHOWWINDOW);
}

// The linker's exit code is passed on in full, beyond the 8 bits that a Unix
// exit status keeps; 259 is an ordinary code, not "still running". (The code
// of a crash is passed on too, with a report: crash_test.cpp.)

struct ExitCase {
  const char* name;
  const char* stubExit;
  uint32_t expected;
};

using ExitCodes = E2eTestWithParam<ExitCase>;

TEST_P(ExitCodes, ArePassedOnInFull) {
  RunOptions options;
  options.env["QM_STUB_EXIT"] = GetParam().stubExit;
  RunResult run = Run("a.obj /OUT:a.exe", options);  // no box expected
  EXPECT_EQ(run.exitCode, GetParam().expected);
  EXPECT_EQ(Record().runs, 1);
}

INSTANTIATE_TEST_SUITE_P(Codes, ExitCodes,
                         ::testing::Values(ExitCase{"Five", "5", 5},
                                           ExitCase{"StillActiveValue", "259", 259},
                                           ExitCase{"DllNotFound", "0xC0000135", 0xC0000135}),
                         ByName());

TEST_F(E2eTest, MissingLinkerIsReportedAndFailsTheLink) {
  ASSERT_TRUE(DeleteFileA(Link0Exe().c_str()));
  RunResult run = Run("a.obj", Answering({kOk}));
  ASSERT_EQ(run.boxes.size(), 1u);
  const Box& box = run.boxes[0];
  EXPECT_EQ(box.caption, "Quillmere: Error");
  const std::string start = "Error launching '" + Link0Exe() + "':\r\r2 - ";
  EXPECT_EQ(box.text.substr(0, start.size()), start) << box.text;
  EXPECT_GT(box.text.size(), start.size()) << "the system's text for code 2 is missing";
  EXPECT_FALSE(box.hasCancel);
  EXPECT_TRUE(box.hasIcon);
  // The Win32 code of the failed launch: a link that did not run must not look good.
  EXPECT_EQ(run.exitCode, kLaunchFailed);
}

// A linker still running when LinkerTimeout has passed is reported with its
// process id and left running, also after Quillmere has ended (its job no
// longer ends it); 0 or below means no wait at all.

struct TimeoutCase {
  const char* name;
  const char* linkerTimeout;
};

using LinkerTimeout = E2eTestWithParam<TimeoutCase>;

TEST_P(LinkerTimeout, LinkerThatRunsTooLongIsReportedAndLeftRunning) {
  WriteConfig(Project(),
              std::string("[Options]\r\nLinkerTimeout=") + GetParam().linkerTimeout + "\r\n");
  RunOptions options;
  options.env["QM_STUB_SLEEP_MS"] = kRunsUntilEnded;
  options.answers = {kOk};
  RunResult run = Run(Quoted(Project() + "Form1.OBJ"), options);
  StubRecord record = WaitForRecord();
  ASSERT_EQ(record.runs, 1);
  Sleep(200);  // time for a job that still held it to end it
  EXPECT_TRUE(EndLeftoverProcess(record.pid)) << "the linker is never terminated";
  ASSERT_EQ(run.boxes.size(), 1u);
  EXPECT_EQ(run.boxes[0].caption, "Quillmere: Error");
  EXPECT_EQ(run.boxes[0].text,
            "Error executing Linker '" + Link0Exe() + "':\r\r = &H800407D3 - Linker process '" +
                Link0Exe() + "' timed out. It is left running, process id " +
                std::to_string(record.pid) + ".\rThe linker took longer than LinkerTimeout (" +
                GetParam().linkerTimeout + " ms). " +
                WhereToLook("LinkerTimeout", 2, Project() + "Quillmere.inf"));
  EXPECT_EQ(run.exitCode, kTimedOutCode);
}

INSTANTIATE_TEST_SUITE_P(Limits, LinkerTimeout,
                         ::testing::Values(TimeoutCase{"HalfASecond", "500"},
                                           TimeoutCase{"Zero", "0"}, TimeoutCase{"Negative", "-1"}),
                         ByName());

// Where the configuration file is looked for: beside each input file in
// command-line order, then the current directory, then the program's
// directory. Each file names its own log, so the log shows which one won.

enum Place { kProject, kOther, kWork, kProgram, kOutput };

struct SearchCase {
  const char* name;
  std::vector<Place> configs;
  int winner;  // a Place, or -1 for none
};

class SearchOrder : public E2eTestWithParam<SearchCase> {
 protected:
  std::string Folder(Place place) const {
    switch (place) {
      case kProject:
        return Project();
      case kOther:
        return Other();
      case kWork:
        return Work();
      case kProgram:
        return Vb98();
      case kOutput:
        return Root() + "Output Dir\\";
    }
    return {};
  }
};

TEST_P(SearchOrder, FirstPlaceWithTheFileWins) {
  ASSERT_TRUE(CreateDirectoryA(Folder(kOutput).c_str(), nullptr));
  for (Place place : GetParam().configs)
    WriteConfig(Folder(place), "[Options]\r\nOutFile=found.log\r\n");
  const std::string tail = Quoted(Project() + "Form1.OBJ") + " " + Quoted(Other() + "Module1.OBJ") +
                           " /OUT:\"" + Folder(kOutput) + "Project1.exe\"";
  RunResult run = Run(tail);
  EXPECT_EQ(run.exitCode, 0u);
  StubRecord record = Record();
  ASSERT_EQ(record.runs, 1);
  // Only Options: no pass changes anything, so the line is passed on as received.
  EXPECT_EQ(record.commandLine, Quoted(Link0Exe()) + " " + tail);
  for (Place place : {kProject, kOther, kWork, kProgram, kOutput}) {
    std::optional<std::string> log = ReadFile(Folder(place) + "found.log");
    if (place == GetParam().winner) {
      EXPECT_EQ(log, std::optional<std::string>(kStubOutput)) << Folder(place);
    } else {
      EXPECT_FALSE(log) << "log beside a configuration file that should have lost: "
                        << Folder(place);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Places, SearchOrder,
    ::testing::Values(SearchCase{"SecondInputBeforeCurrentDirectory", {kOther, kWork}, kOther},
                      SearchCase{"FirstInputBeforeSecond", {kProject, kOther, kWork}, kProject},
                      SearchCase{"CurrentDirectoryBeforeProgram", {kWork, kProgram}, kWork},
                      SearchCase{"ProgramDirectoryLast", {kProgram}, kProgram},
                      SearchCase{"OptionValueIsNoInputFile", {kOutput}, -1}),
    ByName());

// A Quillmere.inf that is hidden, a system file or a folder is passed over;
// the search goes on to the next place, here the program's folder.

struct AttributeCase {
  const char* name;
  uint32_t attribute;  // FILE_ATTRIBUTE_DIRECTORY: a folder named Quillmere.inf
  bool found;
};

using ConfigAttributes = E2eTestWithParam<AttributeCase>;

TEST_P(ConfigAttributes, OnlyAnOrdinaryFileIsFound) {
  const std::string config = Project() + "Quillmere.inf";
  if (GetParam().attribute == FILE_ATTRIBUTE_DIRECTORY) {
    ASSERT_TRUE(CreateDirectoryA(config.c_str(), nullptr));
  } else {
    WriteConfig(Project(), "[Options]\r\nOutFile=found.log\r\n");
    ASSERT_TRUE(SetAttributes(config, GetParam().attribute));
  }
  ASSERT_TRUE(Attributes(config) & GetParam().attribute)
      << "attribute not kept on this file system";
  WriteConfig(Vb98(), "[Options]\r\nOutFile=fallback.log\r\n");
  Run(Quoted(Project() + "Form1.OBJ"));
  EXPECT_EQ(Record().runs, 1);
  EXPECT_EQ(FileExists(Project() + "found.log"), GetParam().found);
  EXPECT_EQ(FileExists(Vb98() + "fallback.log"), !GetParam().found);
}

INSTANTIATE_TEST_SUITE_P(Attributes, ConfigAttributes,
                         ::testing::Values(AttributeCase{"Hidden", FILE_ATTRIBUTE_HIDDEN, false},
                                           AttributeCase{"System", FILE_ATTRIBUTE_SYSTEM, false},
                                           AttributeCase{"Folder", FILE_ATTRIBUTE_DIRECTORY, false},
                                           AttributeCase{"ReadOnly", FILE_ATTRIBUTE_READONLY,
                                                         true}),
                         ByName());

// The settings dialog shows the values in effect: the linker expanded, the
// log placed beside the configuration file.

struct SettingsCase {
  const char* name;
  const char* config;
  const char* text;
  const char* log;  // nullptr: no log is written
};

using SettingsDialog = E2eTestWithParam<SettingsCase>;

TEST_P(SettingsDialog, ShowsTheSettingsInEffect) {
  WriteConfig(Project(), GetParam().config);
  RunOptions options;
  options.env["QM_TOOLS"] = Root() + "VB98";
  options.answers = {kOk};
  RunResult run = Run(Quoted(Project() + "Form1.OBJ"), options);
  ASSERT_EQ(run.boxes.size(), 1u);
  const Box& box = run.boxes[0];
  EXPECT_EQ(box.caption, "Quillmere");
  EXPECT_EQ(box.text, Expand(GetParam().text));
  EXPECT_TRUE(box.hasCancel);
  EXPECT_TRUE(box.hasIcon);
  EXPECT_EQ(run.exitCode, 0u);
  EXPECT_EQ(Record().runs, 1);
  if (GetParam().log) {
    EXPECT_EQ(ReadFile(Expand(GetParam().log)), std::optional<std::string>(kStubOutput));
  } else {
    EXPECT_FALSE(FileExists(Project() + "Link.log"));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Settings, SettingsDialog,
    ::testing::Values(
        SettingsCase{"Defaults", "[Options]\r\nVerbose=1\r\n",
                     "Inf File=<proj>Quillmere.inf\rLinker=<vb>LINK0.EXE\rRedirect=True\r"
                     "OutFile=<proj>Link.log",
                     "<proj>Link.log"},
        SettingsCase{"ExpandedLinkerNoRedirect",
                     "[Options]\r\nVerbose=1\r\nLinker=%QM_TOOLS%\\LINK0.EXE\r\nRedirect=0\r\n"
                     "OutFile=<other>quiet.log\r\n",
                     "Inf File=<proj>Quillmere.inf\rLinker=<vb>LINK0.EXE\rRedirect=False\r"
                     "OutFile=<other>quiet.log",
                     nullptr}),
    ByName());

// Cancel in any of the three dialogs ends the run: exit code 0, no link, no log.

struct CancelCase {
  const char* name;
  const char* config;
  std::vector<int> answers;  // the last one is the Cancel
  const char* lastBoxStart;
};

using CancelDialog = E2eTestWithParam<CancelCase>;

TEST_P(CancelDialog, EndsTheRunWithoutLinking) {
  ClipboardLock clipboard;
  WriteConfig(Project(), GetParam().config);
  RunResult run =
      Run(Quoted(Project() + "Form1.OBJ") + " /OUT:a.exe", Answering(GetParam().answers));
  EXPECT_EQ(run.exitCode, 0u);
  EXPECT_EQ(Record().runs, 0) << "the linker ran";
  EXPECT_FALSE(FileExists(Project() + "Link.log"));
  ASSERT_EQ(run.boxes.size(), GetParam().answers.size());
  for (const Box& box : run.boxes) {
    EXPECT_EQ(box.caption, "Quillmere");
    EXPECT_TRUE(box.hasCancel);
  }
  const std::string start = GetParam().lastBoxStart;
  EXPECT_EQ(run.boxes.back().text.substr(0, start.size()), start);
}

INSTANTIATE_TEST_SUITE_P(
    Dialogs, CancelDialog,
    ::testing::Values(CancelCase{"ReceivedCommandLine",
                                 "[Options]\r\nShowCmd=1\r\n",
                                 {kCancel},
                                 "Received command line:\r"},
                      CancelCase{"Settings", "[Options]\r\nVerbose=1\r\n", {kCancel}, "Inf File="},
                      CancelCase{"TranslatedCommandLine",
                                 "[Options]\r\nVerbose=1\r\n[Append]\r\n1=/EXTRA\r\n",
                                 {kOk, kCancel},
                                 "Translated command line:\r"}),
    ByName());

TEST_F(E2eTest, ShowCmdPutsTheReceivedLineOnTheClipboardWhileItsDialogIsOpen) {
  ClipboardLock clipboard;
  WriteConfig(Project(), "[Options]\r\nShowCmd=1\r\n");
  const std::string tail = Quoted(Project() + "Form1.OBJ") + "   /OUT:\"" + Project() + "P.exe\"  ";
  RunResult run = Run(tail, Answering({kOk}));
  ASSERT_EQ(run.boxes.size(), 1u);
  EXPECT_EQ(run.boxes[0].caption, "Quillmere");
  EXPECT_EQ(run.boxes[0].text, "Received command line:\r" + tail);
  EXPECT_EQ(run.boxes[0].clipboard, std::optional<std::string>(tail));
  EXPECT_EQ(run.exitCode, 0u);
  StubRecord record = Record();
  ASSERT_EQ(record.runs, 1);
  EXPECT_EQ(record.commandLine, Quoted(Link0Exe()) + " " + tail);
}

TEST_F(E2eTest, ShowCmdWithAnEmptyLineShowsNoDialog) {
  // With no input files the file is found in the current directory.
  WriteConfig(Work(), "[Options]\r\nShowCmd=1\r\nRedirect=0\r\n");
  RunResult run = Run("");  // no box expected
  EXPECT_EQ(run.exitCode, 0u);
  StubRecord record = Record();
  ASSERT_EQ(record.runs, 1);
  EXPECT_EQ(record.commandLine, Quoted(Link0Exe()) + " ");
}

// The log holds the linker's standard output and standard error, appended.

struct LogCase {
  const char* name;
  const char* config;
  const char* log;
  const char* before;  // nullptr: no file before the run
  const char* after;   // nullptr: no file after the run
};

using LogFile = E2eTestWithParam<LogCase>;

TEST_P(LogFile, HoldsTheLinkerOutputAppended) {
  WriteConfig(Project(), GetParam().config);
  const std::string log = Expand(GetParam().log);
  if (GetParam().before) WriteFile(log, GetParam().before);
  RunResult run = Run(Quoted(Project() + "Form1.OBJ"));
  EXPECT_EQ(run.exitCode, 0u);
  EXPECT_EQ(Record().runs, 1);
  const std::optional<std::string> expected =
      GetParam().after ? std::optional<std::string>(GetParam().after) : std::nullopt;
  EXPECT_EQ(ReadFile(log), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Logs, LogFile,
    ::testing::Values(LogCase{"AppendedAfterExistingContent", "[Options]\r\n", "<proj>Link.log",
                              "old line\r\n", "old line\r\nstub stdout\r\nstub stderr\r\n"},
                      LogCase{"CreatedWhenMissing", "", "<proj>Link.log", nullptr, kStubOutput},
                      LogCase{"BareNameLiesBesideTheConfiguration",
                              "[Options]\r\nOutFile=build.log\r\n", "<proj>build.log", nullptr,
                              kStubOutput},
                      LogCase{"FullPathTakenAsWritten", "[Options]\r\nOutFile=<other>full.log\r\n",
                              "<other>full.log", nullptr, kStubOutput},
                      LogCase{"NotWrittenWithRedirect0", "[Options]\r\nRedirect=0\r\n",
                              "<proj>Link.log", nullptr, nullptr}),
    ByName());

TEST_F(E2eTest, LogThatCannotBeCreatedIsReportedAndNothingIsLinked) {
  const std::string log = Root() + "missing folder\\x.log";
  WriteConfig(Project(), "[Options]\r\nOutFile=" + log + "\r\n");
  RunResult run = Run(Quoted(Project() + "Form1.OBJ"), Answering({kOk}));
  ASSERT_EQ(run.boxes.size(), 1u);
  EXPECT_EQ(run.boxes[0].caption, "Quillmere: Error");
  const std::string start = "Error creating output file '" + log + "':\r\r3 - ";
  EXPECT_EQ(run.boxes[0].text.substr(0, start.size()), start) << run.boxes[0].text;
  EXPECT_EQ(Record().runs, 0);
  EXPECT_EQ(run.exitCode, kPathNotFound);  // the Win32 code of the failed step
}

// A rewritten line, shaped like the one the IDE passes, must split in the
// linker's C runtime into the arguments the rules asked for.

struct RewriteCase {
  const char* name;
  const char* config;
  std::vector<std::string> arguments;  // after the linker's own name
};

using RewrittenLine = E2eTestWithParam<RewriteCase>;

TEST_P(RewrittenLine, SplitsIntoTheExpectedArguments) {
  WriteConfig(Project(), GetParam().config);
  const std::string tail = Expand(
      "\"<proj>Form1.OBJ\" \"<proj>Module1.OBJ\" \"C:\\Program Files\\VB98\\VBAEXE6.LIB\" "
      "/ENTRY:__vbaS /OUT:\"<proj>Project1.exe\" /BASE:0x400000 /SUBSYSTEM:WINDOWS,4.0 "
      "/VERSION:1.0 /INCREMENTAL:NO /OPT:REF /MERGE:.rdata=.text /IGNORE:4078");
  RunResult run = Run(tail);
  EXPECT_EQ(run.exitCode, 0u);
  StubRecord record = Record();
  ASSERT_EQ(record.runs, 1);
  std::vector<std::string> expected{Link0Exe()};
  for (const std::string& argument : GetParam().arguments) expected.push_back(Expand(argument));
  EXPECT_EQ(record.argv, expected) << "command line: " << record.commandLine;
  EXPECT_EQ(record.argvW, expected) << "command line: " << record.commandLine;
}

INSTANTIATE_TEST_SUITE_P(
    Lines, RewrittenLine,
    ::testing::Values(RewriteCase{"ConsoleSubsystemAndAppendedObject",
                                  "[Options]\r\nRedirect=0\r\n[ReplaceOpt]\r\nSUBSYSTEM=CONSOLE\r\n"
                                  "[Append]\r\n1=Extra.OBJ\r\n",
                                  {"<proj>Form1.OBJ", "<proj>Module1.OBJ",
                                   "C:\\Program Files\\VB98\\VBAEXE6.LIB", "<proj>Extra.OBJ",
                                   "/ENTRY:__vbaS", "/OUT:<proj>Project1.exe", "/BASE:0x400000",
                                   "/SUBSYSTEM:CONSOLE", "/VERSION:1.0", "/INCREMENTAL:NO",
                                   "/OPT:REF", "/MERGE:.rdata=.text", "/IGNORE:4078"}},
                      RewriteCase{"EveryPass",
                                  "[ReplaceObj]\r\nModule1.OBJ=<other>Module2.OBJ\r\n"
                                  "[ReplaceOpt]\r\nSUBSYSTEM=CONSOLE\r\n[Remove]\r\n1=/IGNORE\r\n"
                                  "[Insert]\r\n1=/NOLOGO\r\n[Append]\r\n1=Extra.OBJ\r\n",
                                  {"<proj>Form1.OBJ", "<other>Module2.OBJ",
                                   "C:\\Program Files\\VB98\\VBAEXE6.LIB", "<proj>Extra.OBJ",
                                   "/NOLOGO", "/ENTRY:__vbaS", "/OUT:<proj>Project1.exe",
                                   "/BASE:0x400000", "/SUBSYSTEM:CONSOLE", "/VERSION:1.0",
                                   "/INCREMENTAL:NO", "/OPT:REF", "/MERGE:.rdata=.text"}}),
    ByName());

// A configuration file that is garbage does not stop the link: it goes ahead
// with the defaults, the line as received and the log beside the file.

std::string LongLinesAndManySections() {
  std::string text = "[Options]\r\nComment=" + std::string(100000, 'x') + "\r\n";
  text += "Verbose=" + std::string(1500, 'v') + "\r\n";
  text += std::string(100000, 'y') + "\r\n[" + std::string(5000, 'z') + "]\r\n";
  for (int i = 0; i < 3000; ++i) text += "[Section" + std::to_string(i) + "]\r\nKey=Value\r\n";
  return text;
}

struct BadConfigCase {
  const char* name;
  std::string content;
};

using BadConfig = E2eTestWithParam<BadConfigCase>;

TEST_P(BadConfig, LinkGoesAheadWithDefaults) {
  WriteFile(Project() + "Quillmere.inf", GetParam().content);
  const std::string tail = Quoted(Project() + "Form1.OBJ") + " /OUT:a.exe";
  RunResult run = Run(tail);
  ASSERT_TRUE(run.finished);
  EXPECT_EQ(run.exitCode, 0u);
  StubRecord record = Record();
  ASSERT_EQ(record.runs, 1);
  EXPECT_EQ(record.commandLine, Quoted(Link0Exe()) + " " + tail);
  EXPECT_EQ(ReadFile(Project() + "Link.log"), std::optional<std::string>(kStubOutput));
}

INSTANTIATE_TEST_SUITE_P(
    Files, BadConfig,
    ::testing::Values(BadConfigCase{"RandomBytes", RandomBytes()}, BadConfigCase{"Empty", ""},
                      BadConfigCase{"LongLinesAndManySections", LongLinesAndManySections()}),
    ByName());

// A caller that starts LINK.EXE with a Unicode command line: when no rule
// changes the line, the linker gets it exactly, also the characters that the
// ANSI code page cannot hold; when rules would rewrite it, the link is
// refused rather than handing the linker look-alike names.

struct UnicodeCase {
  const char* name;
  const char* config;  // Quillmere.inf beside the objects; empty: none
  bool refused;
};

using UnicodeCaller = E2eTestWithParam<UnicodeCase>;

TEST_P(UnicodeCaller, GetsTheLineExactlyOrARefusal) {
  if (*GetParam().config) WriteConfig(Project(), GetParam().config);
  const std::string tail = Quoted(Project() + "\xCE\xA9mega.obj") + "  " +       // Ωmega.obj
                           Quoted(Project() + "\xE6\x97\xA5\xE6\x9C\xAC.obj") +  // 日本.obj
                           " /OUT:x.exe";
  RunOptions options = Answering(GetParam().refused ? std::vector<int>{kOk} : std::vector<int>{});
  options.unicode = true;
  const RunResult run = Run(tail, options);
  const StubRecord record = Record();
  if (!GetParam().refused) {
    EXPECT_EQ(run.exitCode, 0u);
    ASSERT_EQ(record.runs, 1);
    EXPECT_EQ(record.commandLineW, Quoted(Link0Exe()) + " " + tail);
    return;
  }
  EXPECT_EQ(record.runs, 0);
  EXPECT_EQ(run.exitCode, 1113u);  // ERROR_NO_UNICODE_TRANSLATION
  ASSERT_EQ(run.boxes.size(), 1u);
  EXPECT_EQ(run.boxes[0].text,
            "Error launching '" + Link0Exe() +
                "':\r\r1113 - The command line holds characters that this system's ANSI code page "
                "cannot hold, and the rules of " +
                Project() +
                "Quillmere.inf would rewrite it: the linker would get look-alike names in their "
                "place. Rename those files, or link without rules that change this line (it then "
                "reaches the linker exactly as received).\r" +
                WhereToLook("OUT", 4, Project() + "Quillmere.inf", "ReplaceOpt"));
}

INSTANTIATE_TEST_SUITE_P(
    Lines, UnicodeCaller,
    ::testing::Values(UnicodeCase{"NoConfiguration", "", false},
                      UnicodeCase{"RulesThatChangeNothing",
                                  "[Options]\r\nRedirect=0\r\n[ReplaceOpt]\r\nDEBUG=x\r\n", false},
                      UnicodeCase{"RulesThatRewrite",
                                  "[Options]\r\nRedirect=0\r\n[ReplaceOpt]\r\nOUT=y.exe\r\n",
                                  true}),
    ByName());

}  // namespace
}  // namespace e2e
