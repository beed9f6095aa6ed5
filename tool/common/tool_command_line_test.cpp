#include "tool/common/tool_command_line.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "platform/by_name.h"
#include "platform/double_byte_samples.h"
#include "platform/fake_platform.h"
#include "tool/check/check_command.h"
#include "tool/common/fake_tool_system.h"
#include "tool/installer/installer_commands.h"
#include "tool/last/last_command.h"
#include "tool/preview/preview_command.h"
#include "tool/tool_main.h"

namespace quillmere {
namespace {

// The call a command reads from the words of `tail`, which must be right.
template <class Call, std::string (*Read)(const Words&, Call&)>
Call CallOf(const CodePage& cp, std::string_view tail) {
  const ToolRequest request = ParseToolCall(cp, tail);
  EXPECT_EQ(request.kind, ToolRequest::kCommand) << request.error;
  Call call;
  if (request.kind == ToolRequest::kCommand) {
    EXPECT_EQ(Read(request.words, call), "");
  }
  return call;
}

// What a call reads as: the command ("help", "version"; empty: a wrong call),
// the folder that install, uninstall and status or preview's --linker-dir
// name, and the linker line.
struct ReadAs {
  std::string command;
  std::string dirOrLinkerDir;
  std::string linkerLine;
  std::string error;
};

ReadAs ReadCall(std::string_view tail) {
  const ToolRequest request = ParseToolCall(CodePage(), tail);
  if (request.kind == ToolRequest::kHelp) return {"help", "", "", ""};
  if (request.kind == ToolRequest::kVersion) return {"version", "", "", ""};
  if (request.kind == ToolRequest::kWrong) return {"", "", "", request.error};
  ReadAs read{request.command->name, "", "", ""};
  if (request.command == &PreviewCommand()) {
    LineCall call;
    read.error = ReadPreviewCall(request.words, call);
    read.dirOrLinkerDir = call.linkerDir;
    read.linkerLine = call.linkerLine;
  } else if (request.command == &LastCommand()) {
    LastCall call;
    read.error = ReadLastCall(request.words, call);
  } else {
    FolderCall call;
    read.error = ReadFolderCall(request.words, call);
    read.dirOrLinkerDir = call.dir;
  }
  if (!read.error.empty()) return {"", "", "", read.error};
  return read;
}

struct CallCase {
  const char* name;
  std::string tail;
  std::string command;  // empty: a wrong call
  // Compared with linkerDir when the verb is kPreview and with dir for every other verb, because
  // no case here needs both.
  std::string dirOrLinkerDir;
  // Stays empty for `--last` and `--line-file`: the parser then notes where the line comes from
  // and does not fill the line itself.
  std::string linkerLine;
};

class ParseToolCallTest : public ::testing::TestWithParam<CallCase> {};

TEST(ParseToolCall, ReadsWhatLastAndPreviewTake) {
  const LastCall last = CallOf<LastCall, ReadLastCall>(CodePage(), "last 5 --json");
  EXPECT_EQ(last.count, 5u);
  EXPECT_TRUE(last.json);
  EXPECT_FALSE(last.clear);
  EXPECT_TRUE((CallOf<LastCall, ReadLastCall>(CodePage(), "last --clear").clear));
  EXPECT_EQ((CallOf<LastCall, ReadLastCall>(CodePage(), "last").count), 1u);
  EXPECT_EQ((CallOf<LineCall, ReadPreviewCall>(CodePage(), "preview --last").lineSource),
            LineSource::kLastLink);
  EXPECT_EQ((CallOf<LineCall, ReadPreviewCall>(CodePage(), "preview --line-file \"C:\\a b\\l.txt\"")
                 .lineFile),
            "C:\\a b\\l.txt");
}

TEST_P(ParseToolCallTest, ReadsCommandFolderAndLinkerLine) {
  const CallCase& c = GetParam();
  const ReadAs read = ReadCall(c.tail);
  EXPECT_EQ(read.command, c.command) << read.error;
  EXPECT_EQ(read.dirOrLinkerDir, c.dirOrLinkerDir);
  EXPECT_EQ(read.linkerLine, c.linkerLine);
}

INSTANTIATE_TEST_SUITE_P(
    Calls, ParseToolCallTest,
    ::testing::Values(
        // The linker line starts behind the one blank after the first "--",
        // with every later byte kept: blanks, quotes, a second "--".
        CallCase{"PreviewKeepsTheLineByteForByte", "preview -- a.obj  \"b c\"\t/X:\"\"  ",
                 "preview", "", "a.obj  \"b c\"\t/X:\"\"  "},
        CallCase{"PreviewKeepsLeadingBlanksOfTheLine", "preview --   a", "preview", "", "  a"},
        CallCase{"PreviewWithAnEmptyLine", "preview --", "preview", "", ""},
        CallCase{"OnlyTheFirstSeparatorCounts", "preview -- -- x", "preview", "", "-- x"},
        CallCase{"QuotedLinkerDir", "preview --linker-dir \"C:\\Program Files\\VB98\" -- /DEBUG",
                 "preview", "C:\\Program Files\\VB98", "/DEBUG"},
        CallCase{"LinkerDirWithEquals", "preview --linker-dir=C:\\VB98 -- x", "preview", "C:\\VB98",
                 "x"},
        CallCase{"SeparatorInsideQuotesIsNoSeparator", "preview --linker-dir \"C:\\a -- b\" -- x",
                 "preview", "C:\\a -- b", "x"},
        CallCase{"Install", "install \"C:\\Program Files\\VB98\"", "install",
                 "C:\\Program Files\\VB98", ""},
        CallCase{"Uninstall", "uninstall C:\\VB98", "uninstall", "C:\\VB98", ""},
        CallCase{"Status", "  status\tC:\\VB98  ", "status", "C:\\VB98", ""},
        CallCase{"Help", "--help", "help", "", ""},
        // The usual spellings, in any case.
        CallCase{"HelpWord", "HELP", "help", "", ""},
        CallCase{"SlashHelp", "/Help", "help", "", ""},
        CallCase{"SlashQuestionMark", "/?", "help", "", ""},
        CallCase{"DashQuestionMark", "status -?", "help", "", ""},
        CallCase{"SlashVersion", "/VERSION", "version", "", ""},
        CallCase{"CommandInCapitals", "STATUS C:\\VB98", "status", "C:\\VB98", ""},
        CallCase{"OptionInCapitals", "Preview --Linker-Dir C:\\VB98 -- x", "preview", "C:\\VB98",
                 "x"},
        // "C:\VB98\" reaches the program as C:\VB98" (the C runtime's \"): that is the folder.
        CallCase{"QuotedFolderEndingInABackslash", "install \"C:\\Program Files\\VB98\\\"",
                 "install", "C:\\Program Files\\VB98", ""},
        CallCase{"QuotedLinkerDirEndingInABackslash", "preview --linker-dir \"C:\\VB98\\\" -- x",
                 "preview", "C:\\VB98", "x"},
        CallCase{"HelpIsNoFolderVerb", "help me", "", "", ""},
        CallCase{"HelpOfAVerb", "install --help", "help", "", ""},
        CallCase{"Version", "--version", "version", "", ""}, CallCase{"Nothing", "", "", "", ""},
        CallCase{"UnknownVerb", "frobnicate C:\\VB98", "", "", ""},
        CallCase{"InstallWithoutFolderIsForTheRegistrysFolder", "install", "install", "", ""},
        CallCase{"InstallWithAnEmptyFolder", "install \"\"", "", "", ""},
        CallCase{"InstallWithTwoFolders", "install a b", "", "", ""},
        CallCase{"StatusWithALinkerLine", "status C:\\VB98 -- x", "", "", ""},
        CallCase{"PreviewOfTheLastLink", "preview --last", "preview", "", ""},
        CallCase{"PreviewOfALineFile", "preview --linker-dir C:\\VB98 --line-file l.txt", "preview",
                 "C:\\VB98", ""},
        CallCase{"PreviewFromTwoPlaces", "preview --last -- a.obj", "", "", ""},
        CallCase{"PreviewOfAnUnnamedLineFile", "preview --line-file=", "", "", ""},
        CallCase{"Last", "last", "last", "", ""},
        CallCase{"LastWithNothingToCount", "last 0", "", "", ""},
        CallCase{"LastWithTwoCounts", "last 2 3", "", "", ""},
        CallCase{"LastClearWithACount", "last --clear 2", "", "", ""},
        CallCase{"PreviewWithoutSeparator", "preview a.obj /OUT:x.exe", "", "", ""},
        CallCase{"PreviewWithAStrayArgument", "preview a.obj -- x", "", "", ""},
        CallCase{"PreviewWithEmptyLinkerDir", "preview --linker-dir= -- x", "", "", ""}),
    ByName());

// A line without a program name, and the text of each argument expected from it, in order.
struct SplitCase {
  const char* name;
  std::string line;
  std::vector<std::string> args;
};

class SplitArgumentsTest : public ::testing::TestWithParam<SplitCase> {};

// Compares the text of the arguments alone; raw, the span each was read from, plays no part in the
// comparison.
TEST_P(SplitArgumentsTest, ReadsArgumentsLikeACRuntime) {
  std::vector<std::string> args;
  for (const ArgumentSpan& a : SplitArguments(CodePage(), GetParam().line)) args.push_back(a.text);
  EXPECT_EQ(args, GetParam().args);
}

// In `"/OUT:"C:\a b\x.exe"" /DEBUG` the second quote closes the first, so the blank after C:\a is
// unquoted and ends the argument. Backslashes count only in front of a quote: `a\\"b c"` gives one
// backslash and an opening quote, hence a\b c; `d\"e` gives a literal quote; and in `f\\g` both
// backslashes stay.
INSTANTIATE_TEST_SUITE_P(
    Lines, SplitArgumentsTest,
    ::testing::Values(SplitCase{"QuotedValueInsideAnOption",
                                "/OUT:\"C:\\a b\\x.exe\" /DEBUG",
                                {"/OUT:C:\\a b\\x.exe", "/DEBUG"}},
                      SplitCase{"QuotesAroundAnOptionWithQuotesInside",
                                "\"/OUT:\"C:\\a b\\x.exe\"\" /DEBUG",
                                {"/OUT:C:\\a", "b\\x.exe", "/DEBUG"}},
                      SplitCase{"BackslashesBeforeAQuote",
                                "a\\\\\"b c\" d\\\"e f\\\\g",
                                {"a\\b c", "d\"e", "f\\\\g"}},
                      SplitCase{"EmptyQuotesAreAnArgument", "x \"\" y", {"x", "", "y"}},
                      SplitCase{"BlanksAndTabsSeparate", " \ta \t b\t", {"a", "b"}}),
    ByName());

// The C runtime of a double-byte code page reads a second byte 0x5C as part of
// its character, never as a backslash before a quote.
using DoubleByteArguments = ::testing::TestWithParam<DoubleByteSample>;

TEST_P(DoubleByteArguments, SecondByteIsNoBackslash) {
  const DoubleByteSample& sample = GetParam();
  const CodePage cp = CodePageNumbered(sample.codePage);
  std::vector<std::string> args;
  const std::string line = Spell(sample, R"(install "C:\tools\VB<so>" "C:\<pre>\\" x<front>)");
  for (const ArgumentSpan& a : SplitArguments(cp, line)) args.push_back(a.text);
  EXPECT_EQ(args,
            (std::vector<std::string>{"install", Spell(sample, R"(C:\tools\VB<so>)"),
                                      Spell(sample, R"(C:\<pre>\)"), Spell(sample, "x<front>")}));
  EXPECT_EQ(
      (CallOf<FolderCall, ReadFolderCall>(cp, Spell(sample, R"(status "C:\tools\VB<so>")")).dir),
      Spell(sample, R"(C:\tools\VB<so>)"));
}

INSTANTIATE_TEST_SUITE_P(CodePages, DoubleByteArguments,
                         ::testing::Values(kSingleByte, kShiftJis, kGbk), ByName());

// A line that ends in the lead byte of a double-byte character (a name cut
// short) still reads: that byte is the last argument's last character.
TEST(SplitArguments, LeadByteAtTheEndIsACharacterOfItsOwn) {
  // Code page 932 is Shift-JIS, where 0x95 opens a two-byte character. Here nothing follows it, so
  // a reader that skips two bytes without looking would run past the end of the line.
  const CodePage cp = CodePageNumbered(932);
  // The second line also lacks its closing quote. The end of the line closes the argument, so both
  // lines must give the same two arguments.
  for (const std::string line : {"status C:\\VB\x95", "status \"C:\\VB\x95"}) {
    SCOPED_TRACE(line);
    std::vector<std::string> args;
    for (const ArgumentSpan& a : SplitArguments(cp, line)) args.push_back(a.text);
    EXPECT_EQ(args, (std::vector<std::string>{"status", "C:\\VB\x95"}));
  }
}

// A full command line for RunTool with its exit code and a piece of each output stream. An empty
// outPart or errPart is found in any text, so it checks nothing about that stream.
struct ExitCase {
  const char* name;
  std::string commandLine;
  int exitCode;
  std::string outPart;  // found in standard output
  std::string errPart;  // found in standard error
};

class ToolExitTest : public ::testing::TestWithParam<ExitCase> {};

// The one fake object serves as both the tool's system and the platform, so it is passed twice.
TEST_P(ToolExitTest, AnswersWithTheUsualExitCodes) {
  FakeToolSystem sys;
  sys.executablePath = "C:\\Tools\\QuillmereTool.exe";
  // The only folder added to the fake. C:\Nowhere is left out, which is what makes the cases
  // naming it end with 2.
  sys.Add("C:\\Tools", FakeToolSystem::Folder());
  EXPECT_EQ(RunTool(sys, sys, GetParam().commandLine), GetParam().exitCode);
  EXPECT_NE(sys.out.find(GetParam().outPart), std::string::npos) << sys.out;
  EXPECT_NE(sys.err.find(GetParam().errPart), std::string::npos) << sys.err;
}

// Help and version requests end with 0 and answer on standard output. A wrong call and a folder
// that does not exist both end with 2 and explain themselves on standard error.
INSTANTIATE_TEST_SUITE_P(
    Calls, ToolExitTest,
    ::testing::Values(
        ExitCase{"Help", "QuillmereTool.exe --help", 0, "Usage: QuillmereTool preview", ""},
        ExitCase{"HelpSaysWhatStatusExitsWith", "QuillmereTool.exe /?", 0,
                 "status: 0 when links in DIR work, 1 when they fail.", ""},
        ExitCase{"Version", "\"C:\\Tools\\QuillmereTool.exe\" --version", 0,
                 "QuillmereTool " QUILLMERE_VERSION "\n", ""},
        ExitCase{"NoCommandPrintsUsage", "QuillmereTool.exe", 2, "",
                 "QuillmereTool: no command given\nUsage:"},
        ExitCase{"WrongCallPrintsUsage", "QuillmereTool.exe install a b", 2, "", "Usage:"},
        ExitCase{"MissingFolderIsRefused", "QuillmereTool.exe status C:\\Nowhere", 2, "",
                 "C:\\Nowhere is not a folder"},
        ExitCase{"PreviewInAMissingFolderIsRefused",
                 "QuillmereTool.exe preview --linker-dir C:\\Nowhere -- a.obj", 2, "",
                 "QuillmereTool: C:\\Nowhere is not a folder.\n"}),
    ByName());

// Each wrong call ends with 2 and says what is wrong in its first line, then
// the usage of the command it is about.
struct WrongCall {
  const char* name;
  // Without the program name, which the test puts in front.
  std::string arguments;
  // Without the leading "QuillmereTool: " and the line break; the test adds both, then compares
  // the whole line.
  std::string error;  // the first line on standard error
  std::string usage;  // the line behind it
};

class WrongCallTest : public ::testing::TestWithParam<WrongCall> {};

TEST_P(WrongCallTest, SaysWhatIsWrongAndExits2) {
  const WrongCall& c = GetParam();
  FakeToolSystem sys;
  sys.executablePath = "C:\\Tools\\QuillmereTool.exe";
  EXPECT_EQ(RunTool(sys, sys, "QuillmereTool " + c.arguments), 2);
  EXPECT_EQ(sys.out, "");
  // The length of the first line with its line break. Without any line break, npos + 1 wraps to 0,
  // the first line reads as empty and the comparison fails instead of throwing.
  const size_t first = sys.err.find('\n') + 1;
  EXPECT_EQ(sys.err.substr(0, first), "QuillmereTool: " + c.error + "\n") << sys.err;
  // Cuts out the second line, line break included. With "ab\ncd\n", first is 3 and the next break
  // is at 5, so the length is 5 + 1 - 3 = 3, which is "cd\n".
  EXPECT_EQ(sys.err.substr(first, sys.err.find('\n', first) + 1 - first), c.usage + "\n")
      << sys.err;
}

const std::string kPreviewUsage =
    "Usage: QuillmereTool preview [--linker-dir DIR] -- LINKER COMMAND LINE";
const std::string kStatusUsage = "Usage: QuillmereTool status [DIR]";
// Help for all commands opens with the usage of preview, so that is the line expected behind an
// error about no known command. It copies kPreviewUsage and must stay below it, since objects at
// namespace scope are initialized from top to bottom.
const std::string kAllUsage = kPreviewUsage;

// An error inside a known command brings that command's usage; an unknown command brings the usage
// of all. A near miss gets a suggestion ("chek" is one letter short of "check"), while
// "frobnicate" is close to nothing and gets none. An option that needs a value must not take "--"
// or another option for it, and a repeated option is noticed in any case, as in `--last --LAST`.
INSTANTIATE_TEST_SUITE_P(
    Calls, WrongCallTest,
    ::testing::Values(
        WrongCall{"UnknownCommandNamesTheNearest", "chek x.inf",
                  "unknown command 'chek'; did you mean 'check'?", kAllUsage},
        WrongCall{"UnknownCommandFarFromAny", "frobnicate", "unknown command 'frobnicate'",
                  kAllUsage},
        WrongCall{"HelpOfAnUnknownCommand", "help stauts",
                  "unknown command 'stauts'; did you mean 'status'?", kAllUsage},
        WrongCall{"UnknownOptionNamesTheNearest", "preview --lst",
                  "preview: unknown option '--lst'; did you mean '--last'?", kPreviewUsage},
        WrongCall{"WindowsSwitchNamesTheOption", "preview /last",
                  "preview: unknown option '/last'; did you mean '--last'?", kPreviewUsage},
        WrongCall{"SwitchOfACommandWithoutOptions", "status /v",
                  "status: unknown option '/v'; status takes no options", kStatusUsage},
        WrongCall{"OptionWithoutItsValue", "preview --linker-dir -- a.obj",
                  "preview: --linker-dir needs a value: --linker-dir DIR", kPreviewUsage},
        WrongCall{"OptionWithAnEmptyValue",
                  "check --line-file= ", "check: --line-file needs a value: --line-file FILE",
                  "Usage: QuillmereTool check [--json] [--warnings-as-errors] [FILE]"},
        WrongCall{"OptionFollowedByAnother", "preview --line-file --last",
                  "preview: --line-file needs a value: --line-file FILE", kPreviewUsage},
        WrongCall{"SwitchWithAValue", "last --json=yes", "last: --json takes no value",
                  "Usage: QuillmereTool last [N] [--json] | last --clear"},
        WrongCall{"OptionTwice", "preview --last --LAST", "preview: --last is given twice",
                  kPreviewUsage},
        WrongCall{"LineForACommandThatTakesNone", "status C:\\VB98 -- x",
                  "status: takes no linker command line", kStatusUsage},
        WrongCall{"TwoFolders", "status a b",
                  "status: name one folder, or none for the one the tool finds", kStatusUsage}),
    ByName());

// help COMMAND, COMMAND /? and COMMAND --help all show that command's help.
TEST(ToolHelp, EachSpellingShowsTheCommandsHelp) {
  for (const char* arguments : {"help check", "HELP CHECK", "check /?", "check --help",
                                "check -? --last", "/? check", "check -h"}) {
    SCOPED_TRACE(arguments);
    FakeToolSystem sys;
    EXPECT_EQ(RunTool(sys, sys, std::string("QuillmereTool ") + arguments), 0);
    EXPECT_EQ(sys.out, ToolHelp(&CheckCommand()));
    EXPECT_EQ(sys.err, "");
  }
  EXPECT_EQ(ToolHelp(&CheckCommand())
                .rfind("Usage: QuillmereTool check [--json] [--warnings-as-errors] [FILE]\n", 0),
            0u);
  for (const ToolCommand* command : ToolCommands()) {
    EXPECT_NE(ToolHelp(command).find("\nExit codes: 0 "), std::string::npos) << ToolHelp(command);
    EXPECT_NE(ToolHelp(command), ToolHelp(nullptr));
  }
}

// The overview gives check's exit codes as check's own help does.
TEST(ToolHelp, TheOverviewGivesChecksExitCodesAsItsHelpDoes) {
  const auto oneLine = [](std::string text) {
    for (char& c : text) {
      if (c == '\n') c = ' ';
    }
    return text;
  };
  const std::string help = oneLine(ToolHelp(&CheckCommand()));
  const size_t at = help.find("Exit codes: ");
  ASSERT_NE(at, std::string::npos);
  const std::string codes = help.substr(at + 12, help.find('.', help.find(" 2 ", at)) - at - 12);
  EXPECT_NE(oneLine(ToolHelp(nullptr)).find("check: " + codes + "."), std::string::npos)
      << codes << "\n"
      << ToolHelp(nullptr);
}

// Without a folder, install takes the one the environment's setup recorded,
// and status and uninstall take it when Quillmere is nowhere else, and say
// so; without that either, they ask for the folder.
struct RegistryCase {
  const char* name;
  std::string commandLine;
  std::optional<std::string> recorded;  // ProductDir, nothing when missing
  int exitCode;
  std::string outPart;
  std::string errPart;
};

class ToolFolderFromRegistry : public ::testing::TestWithParam<RegistryCase> {};

// C:\VB 98 exists and holds a LINK.EXE that is not Quillmere's. Status therefore reports another
// program and uninstall finds nothing to remove, both with exit code 0.
TEST_P(ToolFolderFromRegistry, SaysWhichFolderItTook) {
  const RegistryCase& c = GetParam();
  FakeToolSystem sys;
  FakePlatform& os = sys;
  os.executablePath = "C:\\Tools\\QuillmereTool.exe";
  sys.Add("C:\\Tools", FakeToolSystem::Folder());
  sys.Add("C:\\Tools\\Quillmere.exe", FakeToolSystem::StandIn("stand-in"));
  sys.Add("C:\\VB 98", FakeToolSystem::Folder());
  sys.Add("C:\\VB 98\\LINK.EXE", FakeToolSystem::Plain("real linker"));
  // Stands for the ProductDir value of the registry; nullopt plays the missing value.
  sys.environmentFolder = c.recorded;
  EXPECT_EQ(RunTool(sys, os, c.commandLine), c.exitCode) << sys.err;
  EXPECT_NE(sys.out.find(c.outPart), std::string::npos) << sys.out;
  EXPECT_NE(sys.err.find(c.errPart), std::string::npos) << sys.err;
}

// Printed on standard output. The cases join it directly to the result, so the result has to
// follow on the very next line.
const std::string kTook = "Visual Basic's folder, as its setup recorded it: C:\\VB 98\n";
// Goes to standard error with exit code 2. It ends where the example command begins, because that
// line names the command that was called.
const std::string kAsk =
    "QuillmereTool: no folder was named, and the registry names no Visual Basic folder "
    "(HKLM\\SOFTWARE\\Microsoft\\VisualStudio\\6.0\\Setup\\Microsoft Visual Basic, value "
    "ProductDir).\nName the folder that holds LINK.EXE, for example:\n";

// C:\Gone is never added to the fake. Recorded, it makes status end with 2 after saying which
// folder it took; when the call names C:\VB 98 instead, the same record does no harm and the exit
// code is 0.
INSTANTIATE_TEST_SUITE_P(
    Calls, ToolFolderFromRegistry,
    ::testing::Values(
        RegistryCase{"InstallTakesTheRecordedFolder", "QuillmereTool install", "C:\\VB 98", 0,
                     kTook + "Installed Quillmere 1.0.0 in C:\\VB 98", ""},
        RegistryCase{"StatusTakesTheRecordedFolder", "QuillmereTool status", "C:\\VB 98", 0,
                     kTook + "LINK.EXE: another program", ""},
        RegistryCase{"UninstallTakesTheRecordedFolder", "QuillmereTool uninstall", "C:\\VB 98", 0,
                     kTook + "Quillmere is not installed in C:\\VB 98", ""},
        RegistryCase{"ARecordedFolderThatIsGoneIsNamed", "QuillmereTool status", "C:\\Gone", 2,
                     "recorded it: C:\\Gone\n", "C:\\Gone is not a folder"},
        RegistryCase{"ANamedFolderWinsOverTheRecordedOne", "QuillmereTool status \"C:\\VB 98\"",
                     "C:\\Gone", 0, "Quillmere is not installed in C:\\VB 98", ""},
        RegistryCase{"WithoutTheKeyInstallAsksForTheFolder", "QuillmereTool install", std::nullopt,
                     2, "", kAsk + "  QuillmereTool install \"C:\\Program Files\\"},
        RegistryCase{
            "WithoutTheKeyStatusAsksForTheFolder", "QuillmereTool status", std::nullopt, 2, "",
            "QuillmereTool: no folder was named, and none that holds Quillmere was found: "
            "the registry names no Visual Basic folder (HKLM\\SOFTWARE\\Microsoft\\"
            "VisualStudio\\6.0\\Setup\\Microsoft Visual Basic, value ProductDir); no "
            "install by Quillmere's setup is recorded; this tool's folder, C:\\Tools, "
            "holds none.\nName the folder that holds LINK.EXE, for example:\n  "
            "QuillmereTool status \"C:\\Program Files\\Microsoft Visual Studio\\VB98\"\n"}),
    ByName());

// A failure the tool did not expect is reported on standard error, with the
// exit code of a failure, never in silence.
TEST(RunTool, ReportsAFailureItDidNotExpect) {
  // Throws as soon as the run asks whether the folder exists, which a status call with a named
  // folder does.
  struct ThrowingSystem : FakeToolSystem {
    bool standard = true;
    bool IsDirectory(const std::string&) override {
      if (standard) throw std::runtime_error("out of memory");
      // An int does not derive from std::exception, so only a catch-all handler can stop it, and
      // there is no what() text to print.
      throw 42;
    }
  };
  for (const bool standard : {true, false}) {
    ThrowingSystem sys;
    FakePlatform& os = sys;
    os.executablePath = "C:\\Tools\\QuillmereTool.exe";
    sys.standard = standard;
    // The exit code is 1, a failure during the work, and not the 2 of a wrong call: the command
    // line itself is valid.
    EXPECT_EQ(RunTool(sys, os, "QuillmereTool.exe status C:\\VB98"), 1);
    EXPECT_EQ(sys.err, std::string("QuillmereTool: stopped on an unexpected failure (") +
                           (standard ? "out of memory" : "of an unknown kind") +
                           "). What was done before it is kept; 'QuillmereTool status DIR' shows "
                           "the state of a folder.\n");
  }
}

}  // namespace
}  // namespace quillmere
