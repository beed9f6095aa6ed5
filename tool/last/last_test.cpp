/*
 * Runs whole command lines of the tool against a fake system held in memory and compares its
 * output, its error text and its exit code. LastSystem supplies the folders, saves records under a
 * clock that moves on, and runs the tool. Rewritten and PassThrough give the two records most
 * tests start from: one changed by a Quillmere.inf, one passed on as received. Tests save or
 * damage records first, then run `last`, `status`, `preview` or `check` on what is there.
 */
#include "tool/last/last.h"

#include <gtest/gtest.h>

#include "platform/fake_platform.h"
#include "tool/common/fake_tool_system.h"
#include "tool/tool_main.h"

namespace quillmere {
namespace {

// The tool's system with LOCALAPPDATA and the linker's folder.
struct LastSystem {
  // Only the parent of the record folder is made here. C:\Local\Quillmere is left out on purpose
  // of the setup, so tests that need it or need something else in its place add that themselves.
  LastSystem() {
    os.executablePath = "C:\\Tools\\QuillmereTool.exe";
    os.environment["LOCALAPPDATA"] = "C:\\Local";
    os.AddFolder("C:");
    os.AddFolder("C:\\Local");
    sys.Add("C:\\Tools", FakeToolSystem::Folder());
    sys.Add("C:\\VB98", FakeToolSystem::Folder());
  }
  // The clock moves on by a second before each save, so that records have a definite order and
  // file names that can be foretold: the second one saved is link-013420000002000-0000001234.json,
  // which ClearSaysWhatItCouldNotRemove relies on.
  void Save(const LinkRecord& record) {
    os.wallTime.utcMs += 1000;
    SaveRecord(os, record);
  }
  // Empties both streams first, so what a test compares comes from this run alone, and a test can
  // run several commands in a row. The program name goes in front, as in a real command line.
  int Tool(const std::string& arguments) {
    sys.out.clear();
    sys.err.clear();
    return RunTool(sys, os, "QuillmereTool.exe " + arguments);
  }
  FakeToolSystem sys;
  FakePlatform& os = sys;  // one system, one file table
};

// Each test gets a new system, so no record leaks from one to the next. LastSystem is a struct of
// its own because the status test makes one for each of its cases.
class LastTest : public ::testing::Test, public LastSystem {};

// A link that a Quillmere.inf changed. Fields left unset matter as well: with no message, no
// output tail and no commands after the link, the text must have no lines for them.
LinkRecord Rewritten() {
  LinkRecord r;
  r.time = "2026-12-22T10:15:30.250+01:00";
  r.directory = "C:\\work";
  r.program = "C:\\VB98\\LINK.EXE";
  r.received = "a.obj /SUBSYSTEM:WINDOWS /OPT:REF";
  r.searched = {{"C:\\work\\Quillmere.inf", true}};
  r.config = "C:\\work\\Quillmere.inf";
  // One change of each kind ChangeText words differently: both values, only the old one, only the
  // new one. Positions count from 0, so the 1 of the last entry is shown as token 2.
  r.changes = {{"ReplaceOpt", "SUBSYSTEM", "/SUBSYSTEM:WINDOWS", "/SUBSYSTEM:CONSOLE", 1},
               {"Remove", "1", "/OPT:REF", std::nullopt, 2},
               {"Append", "1", std::nullopt, "C:\\work\\extra.obj", 1}};
  r.linker = "C:\\VB98\\LINK0.EXE";
  r.commandLine = "a.obj C:\\work\\extra.obj /SUBSYSTEM:CONSOLE";
  r.log = "C:\\work\\Link.log";
  r.exitCode = 0;
  r.outcome = kOutcomeLinked;
  r.milliseconds = 84;
  return r;
}

// A link that found no Quillmere.inf and timed out. It has no config, no changes and no log, which
// covers the wordings for absent values.
LinkRecord PassThrough() {
  LinkRecord r;
  r.time = "2026-12-22T10:16:00.000+01:00";
  r.directory = "C:\\work";
  r.program = "C:\\VB98\\LINK.EXE";
  r.received = "C:\\proj\\a.obj";
  r.searched = {{"C:\\proj\\Quillmere.inf", false},
                {"C:\\work\\Quillmere.inf", false},
                {"C:\\VB98\\Quillmere.inf", false}};
  r.linker = "C:\\VB98\\LINK0.EXE";
  r.commandLine = r.received;
  r.exitCode = 1460;
  r.outcome = kOutcomeTimedOut;
  r.milliseconds = 60003;
  return r;
}

// Pins the full text and the order of its lines. The outcome is linked, so exit code 0 stands
// without any words of the system.
TEST_F(LastTest, ShowsTheLinkAtAGlance) {
  Save(Rewritten());
  EXPECT_EQ(Tool("last"), 0);
  EXPECT_EQ(sys.out,
            "Link of 2026-12-22T10:15:30.250+01:00 in C:\\work: linked, exit code 0, 84 ms\n"
            "Quillmere=C:\\VB98\\LINK.EXE\n"
            "Received=a.obj /SUBSYSTEM:WINDOWS /OPT:REF\n"
            "Looked in=C:\\work\\Quillmere.inf (found)\n"
            "Inf File=C:\\work\\Quillmere.inf\n"
            "Change=ReplaceOpt SUBSYSTEM: /SUBSYSTEM:WINDOWS -> /SUBSYSTEM:CONSOLE\n"
            "Change=Remove 1: /OPT:REF removed\n"
            "Change=Append 1: C:\\work\\extra.obj added as token 2\n"
            "Linker=C:\\VB98\\LINK0.EXE\n"
            "Command line=a.obj C:\\work\\extra.obj /SUBSYSTEM:CONSOLE\n"
            "Log=C:\\work\\Link.log\n");
}

TEST_F(LastTest, SaysWhenTheFileWasStillBeingWritten) {
  LinkRecord r = Rewritten();
  r.configWaitMs = 2000;
  r.configRested = false;
  Save(r);
  // Still 0: a file that was being written is a remark about that link, and does not put in doubt
  // that it is the newest one.
  EXPECT_EQ(Tool("last"), 0);
  EXPECT_NE(sys.out.find("Inf File=C:\\work\\Quillmere.inf\n"
                         "Inf File still being written: after 2000 ms the link read the last "
                         "version that read whole; link again once it is saved\n"),
            std::string::npos)
      << sys.out;
}

TEST_F(LastTest, ShowsEachCommandAfterTheLink) {
  LinkRecord r = Rewritten();
  // The second command fails with 5 and the link takes that as its exit code, so the header and
  // the AfterLink 2 line must agree.
  r.afterLink = {{"sign a.exe", 0, 420}, {"copy a.exe D:\\out", 5, 12}};
  r.exitCode = 5;
  r.outcome = kOutcomeCommandFailed;
  Save(r);
  EXPECT_EQ(Tool("last"), 0);
  EXPECT_EQ(sys.out.substr(0, sys.out.find('\n') + 1),
            "Link of 2026-12-22T10:15:30.250+01:00 in C:\\work: command failed, exit code 5, "
            "84 ms\n");
  const std::string tail =
      "Log=C:\\work\\Link.log\n"
      "AfterLink 1=sign a.exe: exit code 0, 420 ms\n"
      "AfterLink 2=copy a.exe D:\\out: exit code 5, 12 ms\n";
  // The sizes are unsigned, so output shorter than the tail would make the difference wrap round
  // and substr throw. With min the start becomes 0 and the test fails with a readable comparison.
  EXPECT_EQ(sys.out.substr(sys.out.size() - std::min(sys.out.size(), tail.size())), tail);
}

TEST_F(LastTest, WithoutAFileSaysWhereItLooked) {
  // The message ends in a line break, as the system's messages do; the expected header shows that
  // it is taken off before the closing bracket.
  os.systemMessages[1460] = "This operation returned because the timeout period expired.\r\n";
  Save(PassThrough());
  EXPECT_EQ(Tool("last"), 0);
  EXPECT_EQ(sys.out,
            "Link of 2026-12-22T10:16:00.000+01:00 in C:\\work: timed out, exit code 1460 (This "
            "operation returned because the timeout period expired.), 60003 ms\n"
            "Quillmere=C:\\VB98\\LINK.EXE\n"
            "Received=C:\\proj\\a.obj\n"
            "Looked in=C:\\proj\\Quillmere.inf (not there)\n"
            "Looked in=C:\\work\\Quillmere.inf (not there)\n"
            "Looked in=C:\\VB98\\Quillmere.inf (not there)\n"
            "Inf File=none: no Quillmere.inf in the places looked in\n"
            "Linker=C:\\VB98\\LINK0.EXE\n"
            "Command line=C:\\proj\\a.obj\n"
            "Log=none\n");
}

// What went wrong, in Quillmere's own words, and the end of what the linker
// wrote to the log; a refusal's code is no system error, its message says why.
TEST_F(LastTest, ShowsTheReportAndTheEndOfTheLinkersOutput) {
  // Gives code 2 a message on purpose. The refused link below also ends with 2, and this would
  // turn up in its header if a refusal's code were looked up as a system error.
  os.systemMessages[2] = "The system cannot find the file specified.\r\n";
  LinkRecord failed = Rewritten();
  failed.exitCode = 1120;
  failed.outcome = kOutcomeLinkerFailed;
  // The empty line in the middle has to come out as "Output=", because the linker's lines are
  // shown as they were written.
  failed.outputTail = std::vector<std::string>{"Form1.OBJ : error LNK2001: unresolved external", "",
                                               "Project1.exe : fatal error LNK1120"};
  Save(failed);
  EXPECT_EQ(Tool("last"), 0);
  const std::string tail =
      "Log=C:\\work\\Link.log\n"
      "Output=Form1.OBJ : error LNK2001: unresolved external\n"
      "Output=\n"
      "Output=Project1.exe : fatal error LNK1120\n";
  EXPECT_EQ(sys.out.substr(sys.out.size() - std::min(sys.out.size(), tail.size())), tail)
      << sys.out;

  LinkRecord refused = Rewritten();
  refused.exitCode = 2;
  refused.outcome = kOutcomeRefused;
  refused.log.reset();
  // Holds a blank line, which must give no empty Message line: four pieces between line ends
  // become three lines. This is the reverse of how the linker's output is treated.
  refused.message =
      "Error launching 'C:\\VB98\\LINK0.EXE':\n\n2 - The linker to run is Quillmere itself, "
      "not the real linker.\nLinker= in [Options] is set in line 2 of C:\\work\\Quillmere.inf. "
      "QuillmereTool check --last tells more.";
  Save(refused);
  // The refused link was saved later, and without a count `last` shows one record, so the output
  // has to begin with it.
  EXPECT_EQ(Tool("last"), 0);
  const std::string head =
      "Link of 2026-12-22T10:15:30.250+01:00 in C:\\work: refused, exit code 2, 84 ms\n"
      "Message=Error launching 'C:\\VB98\\LINK0.EXE':\n"
      "Message=2 - The linker to run is Quillmere itself, not the real linker.\n"
      "Message=Linker= in [Options] is set in line 2 of C:\\work\\Quillmere.inf. QuillmereTool "
      "check --last tells more.\n"
      "Quillmere=C:\\VB98\\LINK.EXE\n";
  EXPECT_EQ(sys.out.substr(0, head.size()), head) << sys.out;
  EXPECT_EQ(sys.out.find("Output="), std::string::npos) << "no log, no output";
}

TEST_F(LastTest, NewestFirstAsTextOrJson) {
  Save(Rewritten());
  Save(PassThrough());
  // Asking for 5 with only two stored is no error; both are shown.
  EXPECT_EQ(Tool("last 5"), 0);
  // The two line ends in the search prove two things at once: the older link comes second, and a
  // blank line parts it from the newer.
  const size_t second = sys.out.find("\n\nLink of 2026-12-22T10:15:30.250");
  EXPECT_EQ(sys.out.rfind("Link of 2026-12-22T10:16:00.000", 0), 0u) << sys.out;
  EXPECT_NE(second, std::string::npos) << sys.out;
  EXPECT_EQ(Tool("last --json 2"), 0);
  EXPECT_EQ(sys.out, RecordToJson(PassThrough()) + "\n" + RecordToJson(Rewritten()) + "\n");
  EXPECT_EQ(Tool("last --json"), 0);
  EXPECT_EQ(sys.out, RecordToJson(PassThrough()) + "\n");
}

TEST_F(LastTest, ClearEmptiesTheRecord) {
  Save(Rewritten());
  Save(PassThrough());
  EXPECT_EQ(Tool("last --clear"), 0);
  EXPECT_EQ(sys.out, "Removed 2 record(s) of links from C:\\Local\\Quillmere\\.\n");
  // Nothing is left, but a link started now would be recorded, so an empty record after clearing
  // still ends with 0.
  EXPECT_EQ(Tool("last"), 0);
  EXPECT_EQ(sys.out, "No link recorded in C:\\Local\\Quillmere\\ yet.\n");
}

TEST_F(LastTest, SaysWhyThereIsNothingToShow) {
  EXPECT_EQ(Tool("last"), 0);
  EXPECT_EQ(sys.out, "No link recorded in C:\\Local\\Quillmere\\ yet.\n");
  // The same finding as text and as JSON: the sentence moves to standard error and standard output
  // stays empty.
  EXPECT_EQ(Tool("last --json"), 0);
  EXPECT_EQ(sys.out, "");
  EXPECT_EQ(sys.err, "QuillmereTool: No link recorded in C:\\Local\\Quillmere\\ yet.\n");
  os.environment[kHistoryVariable] = "0";
  // The output is the same as for an empty record, but the exit code is now 1, since links may
  // have run without being recorded. No link is shown, so the sentence about the link shown is
  // absent.
  EXPECT_EQ(Tool("last"), 1);
  EXPECT_EQ(sys.out, "No link recorded in C:\\Local\\Quillmere\\ yet.\n");
  EXPECT_EQ(sys.err,
            "QuillmereTool: links are not recorded now: QUILLMERE_HISTORY=0 turns the record "
            "off.\n");
  // Without this variable there is no folder to name at all, so the command stops before it probes
  // or loads anything.
  os.environment.erase("LOCALAPPDATA");
  EXPECT_EQ(Tool("last"), 1);
  EXPECT_NE(sys.err.find("LOCALAPPDATA is not set"), std::string::npos) << sys.err;
}

// What `last` shows is the newest links, or it says why not and ends with 1:
// a newer file it passed over, or links that cannot keep a record now.
TEST_F(LastTest, SaysWhenWhatItShowsMayNotBeTheLastLink) {
  // The number of nines is above that of any record saved here, so this file counts as the newest
  // and is met before the good one.
  const std::string newest = "C:\\Local\\Quillmere\\link-999999999999999-0000000001.json";
  const std::string linked = "Link of 2026-12-22T10:15:30.250+01:00 in C:\\work: linked";
  Save(Rewritten());
  os.systemMessages[5] = "Access is denied.\r\n";
  // Each case spoils the state in its own way and gives the exact error text. The good record
  // stays in place throughout, so each time it is what gets shown.
  const struct {
    const char* name;
    void (*setUp)(FakePlatform&, const std::string& newest);
    const char* err;
  } cases[] = {
      {"a newer file that is no record",
       [](FakePlatform& fake, const std::string& path) { fake.AddFile(path, "[[[[]]]"); },
       "QuillmereTool: passed over C:\\Local\\Quillmere\\link-999999999999999-0000000001.json: "
       "it is no record of a link (not JSON in UTF-8); remove it.\n"},
      {"a newer record of a later version",
       [](FakePlatform& fake, const std::string& path) { fake.AddFile(path, R"({"version":7})"); },
       "QuillmereTool: passed over C:\\Local\\Quillmere\\link-999999999999999-0000000001.json: "
       "it is a record of version 7, newer than this QuillmereTool reads (version 1); a newer "
       "QuillmereTool shows it.\n"},
      {"a newer record held by another program",
       [](FakePlatform& fake, const std::string& path) {
         fake.AddFile(path, "{}");
         // The file is listed but cannot be opened for reading, which is the one skipped file here
         // whose report carries a system error.
         fake.FindFile(path)->readError = 5;
       },
       "QuillmereTool: passed over C:\\Local\\Quillmere\\link-999999999999999-0000000001.json: "
       "it cannot be read (error 5: Access is denied.).\n"},
      {"no file can be written in the folder",
       [](FakePlatform& fake, const std::string&) { fake.writeNewFileError = 5; },
       "QuillmereTool: links are not recorded now: no file can be written in "
       "C:\\Local\\Quillmere\\ (error 5: Access is denied.). The link shown is the last one "
       "recorded, which may not be the last link.\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    c.setUp(os, newest);
    EXPECT_EQ(Tool("last"), 1);
    EXPECT_EQ(sys.out.rfind(linked, 0), 0u) << sys.out;
    EXPECT_EQ(sys.err, c.err);
    EXPECT_EQ(Tool("last --json"), 1);
    EXPECT_EQ(sys.out, RecordToJson(Rewritten()) + "\n");
    // Preview ends with 0 where `last` ends with 1: an older line can still be planned, as long as
    // the user is told which one. Its error text is therefore that of `last` with one more
    // sentence behind it.
    EXPECT_EQ(Tool("preview --last"), 0);
    EXPECT_EQ(sys.err, c.err + std::string("QuillmereTool: taking the line of the link of "
                                           "2026-12-22T10:15:30.250+01:00, the last one that can "
                                           "be read.\n"));
    EXPECT_NE(sys.out.find("a.obj /SUBSYSTEM:WINDOWS /OPT:REF\n"), std::string::npos) << sys.out;
    // All cases share one system, so each must undo its damage, both the planted file and the
    // write error, or the next case would report two problems. The run after the loop proves that
    // nothing was left.
    os.files.RemoveFile(newest);
    os.writeNewFileError = 0;
    os.disk.erase(os.Key(newest));
  }
  EXPECT_EQ(Tool("last"), 0);
  EXPECT_EQ(sys.err, "");
}

TEST_F(LastTest, NoRecordThatCanBeReadIsAFailure) {
  os.AddFolder("C:\\Local\\Quillmere");
  // Valid JSON under the name of a record, yet without its fields. It is the only file, so after
  // passing it over there is nothing to fall back on.
  os.AddFile("C:\\Local\\Quillmere\\link-013420000001000-0000001234.json", "{}");
  EXPECT_EQ(Tool("last"), 1);
  EXPECT_EQ(sys.out, "");
  EXPECT_EQ(sys.err,
            "QuillmereTool: passed over C:\\Local\\Quillmere\\link-013420000001000-0000001234.json"
            ": it is no record of a link (the field 'time' is missing or holds no value of its "
            "kind); remove it.\n"
            "QuillmereTool: no record of a link in C:\\Local\\Quillmere\\ can be read.\n");
  // LastRecord gives the same result for no record and for none that can be read, so check speaks
  // of no link recorded and ends with 2, not with the 1 of `last`.
  EXPECT_EQ(Tool("check --last"), 2);
  EXPECT_NE(sys.err.find("no link is recorded yet"), std::string::npos) << sys.err;
}

// A record that cannot be removed is named, the count is of those removed,
// and the exit code says that not all went; other files stay.
TEST_F(LastTest, ClearSaysWhatItCouldNotRemove) {
  Save(Rewritten());
  Save(PassThrough());
  // This is the second record saved, so the first one is removed and the count is 1. In the fake
  // system the read error also keeps the file from being removed.
  const std::string held = "C:\\Local\\Quillmere\\link-013420000002000-0000001234.json";
  os.FindFile(held)->readError = 32;
  // Two names that each resemble a record in one half only: one has the extension without the
  // start, the other the start without the extension. Clearing must leave both.
  os.AddFile("C:\\Local\\Quillmere\\mine.json");
  os.AddFile("C:\\Local\\Quillmere\\link-1.tmp");
  EXPECT_EQ(Tool("last --clear"), 1);
  EXPECT_EQ(sys.err,
            "QuillmereTool: cannot remove " + held + "; close what holds it and try again.\n");
  EXPECT_EQ(sys.out, "Removed 1 record(s) of links from C:\\Local\\Quillmere\\.\n");
  EXPECT_TRUE(os.FindFile(held));
  EXPECT_TRUE(os.FindFile("C:\\Local\\Quillmere\\mine.json"));
  EXPECT_TRUE(os.FindFile("C:\\Local\\Quillmere\\link-1.tmp"));
}

// status: whether a link started now keeps its record, and why not.
TEST_F(LastTest, StatusSaysWhetherLinksKeepTheirRecord) {
  // The lines are searched for within the output, so a case may give only the beginning, as the
  // one with error 183 does, for which no system message is set up.
  const struct {
    const char* name;
    void (*setUp)(FakePlatform&);
    const char* line;
  } cases[] = {
      {"kept", [](FakePlatform&) {},
       "Record of links: kept in C:\\Local\\Quillmere\\ ('QuillmereTool last' shows it).\n"},
      {"off", [](FakePlatform& fake) { fake.environment[kHistoryVariable] = "0"; },
       "Record of links: not kept for this user: QUILLMERE_HISTORY=0 turns the record off.\n"},
      {"no LOCALAPPDATA", [](FakePlatform& fake) { fake.environment.erase("LOCALAPPDATA"); },
       "Record of links: not kept for this user: LOCALAPPDATA is not set.\n"},
      {"a file where the folder would be",
       [](FakePlatform& fake) { fake.AddFile("C:\\Local\\Quillmere", "x"); },
       "Record of links: not kept for this user: the folder C:\\Local\\Quillmere\\ cannot be "
       "made (error 183"},
      {"the folder not writable", [](FakePlatform& fake) { fake.writeNewFileError = 5; },
       "Record of links: not kept for this user: no file can be written in "
       "C:\\Local\\Quillmere\\ (error 5: Access is denied.).\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new system for each case, so no case has to undo what it set.
    LastSystem fresh;
    fresh.os.systemMessages[5] = "Access is denied.\r\n";
    c.setUp(fresh.os);
    fresh.Tool("status C:\\VB98");
    EXPECT_NE(fresh.sys.out.find(c.line), std::string::npos) << fresh.sys.out;
    // Finding out whether the folder can be written means trying it. A file left over from that
    // would lie among the records, so the folder has to be empty afterwards in every case.
    std::vector<std::string> left;
    for (const FolderFile& file : fresh.os.files.FilesIn("C:\\Local\\Quillmere\\"))
      left.push_back(file.name);
    EXPECT_TRUE(left.empty()) << "the probe leaves nothing behind";
  }
}

// The last link's line, planned again from its folder and for the LINK.EXE
// that ran it, with the Quillmere.inf files as they are now.
TEST_F(LastTest, PreviewOfTheLastLinkRunsWhereItRan) {
  // The record says that no Quillmere.inf was found; the file added below did not exist then. That
  // preview uses it shows that the files are looked for afresh and not taken from the record.
  LinkRecord last = PassThrough();
  last.received = "a.obj /SUBSYSTEM:WINDOWS";
  Save(last);
  os.AddFile("C:\\work\\Quillmere.inf", "[ReplaceOpt]\nSUBSYSTEM=CONSOLE\n");
  EXPECT_EQ(Tool("preview --last"), 0) << sys.err;
  EXPECT_NE(sys.out.find("Inf File=C:\\work\\Quillmere.inf\n"), std::string::npos) << sys.out;
  EXPECT_NE(sys.out.find("Linker=C:\\VB98\\LINK0.EXE\n"), std::string::npos) << sys.out;
  EXPECT_NE(sys.out.find("Command line=a.obj /SUBSYSTEM:CONSOLE\n"), std::string::npos) << sys.out;
  // Stops the test if clearing fails, because the last two checks mean nothing while a record is
  // still there.
  ASSERT_TRUE(ClearRecords(os).failed.empty());
  EXPECT_EQ(Tool("preview --last"), 2);
  EXPECT_NE(sys.err.find("no link is recorded yet"), std::string::npos) << sys.err;
}

// check --last: the file the last link used, checked against its line, from
// the folder it ran in.
TEST_F(LastTest, CheckOfTheLastLinkRunsWhereItRan) {
  LinkRecord last = PassThrough();
  last.received = "a.obj /SUBSYSTEM:WINDOWS";
  Save(last);
  // The entry 1=/MAP is the fourth line, counting both section names, which is where the (4) in
  // the expected warning comes from. The recorded line has no /MAP, so the entry matches nothing.
  os.AddFile("C:\\work\\Quillmere.inf", "[ReplaceOpt]\nSUBSYSTEM=CONSOLE\n[Remove]\n1=/MAP\n");
  sys.Add("C:\\VB98\\LINK0.EXE", FakeToolSystem::Plain("the real linker"));
  EXPECT_EQ(Tool("check --last"), 0) << sys.err;  // a warning alone
  EXPECT_EQ(sys.out,
            "The folder of the LINK.EXE that ran the last link: C:\\VB98\n"
            "Looked in=C:\\work\\Quillmere.inf (found)\n"
            "A link with this line uses C:\\work\\Quillmere.inf.\n"
            "C:\\work\\Quillmere.inf(4): warning QM1030: Remove 1=/MAP matches nothing in this "
            "line: the line has no option /MAP.\n"
            "Checked C:\\work\\Quillmere.inf: 1 warning.\n");
  ASSERT_TRUE(ClearRecords(os).failed.empty());
  EXPECT_EQ(Tool("check --last"), 2);
  EXPECT_NE(sys.err.find("no link is recorded yet"), std::string::npos) << sys.err;
}

// No record is saved here: the line comes from a file, so the folder of LINK.EXE has to come from
// the environment instead of from a record.
TEST_F(LastTest, PreviewOfALineFile) {
  sys.environmentFolder = "C:\\VB98";
  sys.Add("C:\\VB98\\LINK.EXE", FakeToolSystem::StandIn("Quillmere"));
  // The line end is dropped but the two spaces are not: the command line must come out with its
  // inner spacing untouched.
  os.AddFile("C:\\Tools\\line.txt", "C:\\proj\\a.obj  /DEBUG\r\n");
  EXPECT_EQ(Tool("preview --line-file C:\\Tools\\line.txt"), 0) << sys.err;
  EXPECT_NE(sys.out.find("Command line=C:\\proj\\a.obj  /DEBUG\n"), std::string::npos) << sys.out;
  // A line file that cannot be read ends with 2, as a missing record does for --last.
  EXPECT_EQ(Tool("preview --line-file C:\\Tools\\none.txt"), 2);
  EXPECT_NE(sys.err.find("cannot read the line file C:\\Tools\\none.txt"), std::string::npos);
}

}  // namespace
}  // namespace quillmere
