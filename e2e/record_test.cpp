// The record of every link, as the program leaves it under LOCALAPPDATA
// (each test's own folder): what it names, for every kind of run, and that
// it never changes the link, also when it cannot be written or when links
// run at once.
#include <windows.h>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

#include "e2e/e2e_support.h"
#include "e2e/launch.h"
#include "platform/win32_platform.h"
#include "startup/link_record.h"

namespace e2e {
namespace {

using quillmere::LinkRecord;

// RunEnd uses these as the exit codes of runs that Quillmere ends itself. The refused and the
// failed case both end with 2, so only the outcome text in the record tells them apart.
constexpr uint32_t kTimedOutCode = 1460;  // ERROR_TIMEOUT
constexpr uint32_t kFileNotFound = 2;

// Looks at the records in two ways: LinkRecords and OnlyRecord go through the program's own
// loader, while RecordFiles lists the folder directly, so that a stray file is counted even where
// the loader gives no record for it.
class RecordTest : public E2eTest {
 protected:
  // The records of this test's links, newest first.
  std::vector<LinkRecord> LinkRecords() {
    auto os = quillmere::MakeWin32Platform();
    // The limit is far above the eight links that the busiest test here starts, so a surplus
    // record shows in the counts instead of being cut off.
    return quillmere::LoadRecords(*os, 1000).records;
  }
  LinkRecord OnlyRecord() {
    const std::vector<LinkRecord> records = LinkRecords();
    // EXPECT, not ASSERT, since ASSERT needs a function that returns void. With no record the
    // caller gets an empty one, and its comparisons fail without reading past the end of the
    // vector.
    EXPECT_EQ(records.size(), 1u);
    return records.empty() ? LinkRecord() : records[0];
  }
  std::vector<std::string> RecordFiles() {
    std::vector<std::string> names;
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA((LinkRecordFolder() + "*").c_str(), &found);
    // A folder that does not exist ends here too and counts as holding no files.
    if (search == INVALID_HANDLE_VALUE) return names;
    do {
      // The search also returns "." and "..", which are directories and must not count as files.
      if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) names.push_back(found.cFileName);
    } while (FindNextFileA(search, &found));
    FindClose(search);
    return names;
  }
};

TEST_F(RecordTest, RewrittenLinkIsRecordedAsTheLinkerReceivedIt) {
  WriteConfig(
      Project(),
      "[ReplaceOpt]\r\nSUBSYSTEM=CONSOLE\r\n[Remove]\r\n1=/OPT\r\n[Append]\r\n1=Extra.OBJ\r\n");
  // The two blanks before /SUBSYSTEM are deliberate: the comparison with r.received fails if the
  // tail is split and joined again with single blanks.
  const std::string tail = Quoted(Project() + "Form1.OBJ") + "  /SUBSYSTEM:WINDOWS,4.0 /OPT:REF";
  const RunResult run = Run(tail);
  EXPECT_EQ(run.exitCode, 0u);
  const StubRecord received = Record();
  ASSERT_EQ(received.runs, 1);
  const LinkRecord r = OnlyRecord();
  // Behind the linker's own quoted path and one blank, byte for byte.
  EXPECT_EQ(Quoted(Link0Exe()) + " " + r.commandLine, received.commandLine);
  EXPECT_EQ(r.received, tail);
  EXPECT_EQ(r.program, LinkExe());
  // The record holds the folder without its trailing backslash, while Work() has one.
  EXPECT_EQ(r.directory + "\\", Work());
  EXPECT_EQ(r.config, Project() + "Quillmere.inf");
  EXPECT_EQ(r.linker, Link0Exe());
  EXPECT_EQ(r.log, Project() + "Link.log");
  EXPECT_EQ(r.outcome, "linked");
  ASSERT_EQ(r.changes.size(), 3u);
  EXPECT_EQ(r.changes[0].pass, "ReplaceOpt");
  EXPECT_EQ(r.changes[0].entry, "SUBSYSTEM");
  // The whole value is replaced, so ",4.0" goes as well.
  EXPECT_EQ(r.changes[0].before, "/SUBSYSTEM:WINDOWS,4.0");
  EXPECT_EQ(r.changes[0].after, "/SUBSYSTEM:CONSOLE");
  EXPECT_EQ(r.changes[1].pass, "Remove");
  EXPECT_EQ(r.changes[1].before, "/OPT:REF");
  EXPECT_EQ(r.changes[1].after, std::nullopt);
  EXPECT_EQ(r.changes[2].pass, "Append");
  EXPECT_EQ(r.changes[2].entry, "1");
  // The config says only Extra.OBJ; the change holds the full path in the project's folder.
  EXPECT_EQ(r.changes[2].after, Project() + "Extra.OBJ");
  // The time differs in each run, so only its length is compared, 29 characters as in the sample.
  EXPECT_EQ(r.time.size(), std::string("2026-12-22T10:15:30.250+01:00").size()) << r.time;
}

TEST_F(RecordTest, PassThroughNamesEveryPlaceLookedIn) {
  // Two objects in two folders, neither with a Quillmere.inf. The list below is compared in order:
  // the objects' folders as the tail names them, then the work folder, then Visual Basic's.
  const std::string tail = Quoted(Project() + "Form1.OBJ") + " " + Quoted(Other() + "b.obj");
  EXPECT_EQ(Run(tail).exitCode, 0u);
  const LinkRecord r = OnlyRecord();
  std::vector<std::string> places;
  for (const auto& place : r.searched) {
    places.push_back(place.path);
    EXPECT_FALSE(place.found) << place.path;
  }
  EXPECT_EQ(places,
            (std::vector<std::string>{Project() + "Quillmere.inf", Other() + "Quillmere.inf",
                                      Work() + "Quillmere.inf", Vb98() + "Quillmere.inf"}));
  EXPECT_EQ(r.config, std::nullopt);
  EXPECT_TRUE(r.changes.empty());
  EXPECT_EQ(r.commandLine, tail);
  EXPECT_EQ(r.log, std::nullopt);
}

struct EndCase {
  const char* name;
  std::string config;
  std::vector<int> answers;
  std::string sleepMs;
  uint32_t exitCode;
  const char* outcome;
};

class RunEnd : public RecordTest, public ::testing::WithParamInterface<EndCase> {};

TEST_P(RunEnd, IsRecordedWithItsExitCode) {
  const EndCase& c = GetParam();
  WriteConfig(Project(), Expand(c.config));
  RunOptions options = Answering(c.answers);
  if (!c.sleepMs.empty()) options.env["QM_STUB_SLEEP_MS"] = c.sleepMs;
  EXPECT_EQ(Run(Quoted(Project() + "Form1.OBJ"), options).exitCode, c.exitCode);
  if (!c.sleepMs.empty()) EndLeftoverProcess(WaitForRecord().pid);
  const std::vector<LinkRecord> records = LinkRecords();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].outcome, c.outcome);
  EXPECT_EQ(records[0].exitCode, c.exitCode);
}

INSTANTIATE_TEST_SUITE_P(
    Ends, RunEnd,
    ::testing::Values(
        EndCase{"Cancelled", "[Options]\r\nVerbose=1\r\n", {kCancel}, "", 0, "cancelled"},
        // The linker to run is Quillmere itself.
        EndCase{
            "Refused", "[Options]\r\nLinker=<vb>LINK.EXE\r\n", {kOk}, "", kFileNotFound, "refused"},
        EndCase{"TimedOut",
                "[Options]\r\nLinkerTimeout=300\r\n",
                {kOk},
                kRunsUntilEnded,
                kTimedOutCode,
                "timed out"},
        EndCase{"Failed",
                "[Options]\r\nLinker=<vb>NOSUCH.EXE\r\n",
                {kOk},
                "",
                kFileNotFound,
                "failed"}),
    ByName());

// A file where the record's folder would be: the link is exactly as without
// the record, with no box and nothing left in the way.
TEST_F(RecordTest, RecordThatCannotBeWrittenChangesNothing) {
  WriteConfig(Project(), "[Append]\r\n1=/X\r\n");
  RunOptions failing;
  // A code other than 0 shows that the linker's own exit code still comes through.
  failing.env["QM_STUB_EXIT"] = "7";
  const std::string tail = Quoted(Project() + "Form1.OBJ");
  const RunResult withRecord = Run(tail, failing);
  const std::string log = ReadFile(Project() + "Link.log").value_or("");
  ASSERT_EQ(LinkRecords().size(), 1u);

  auto os = quillmere::MakeWin32Platform();
  // RemoveDirectoryA takes only an empty folder, so the records are cleared first; the folder must
  // then go before a file can take its place.
  ASSERT_TRUE(quillmere::ClearRecords(*os).failed.empty());
  ASSERT_TRUE(RemoveDirectoryA(LinkRecordFolder().c_str())) << GetLastError();
  WriteFile(LocalAppData() + "Quillmere", "in the way");
  // Without this, the first run's log could pass for the second's in the comparison below.
  DeleteFileA((Project() + "Link.log").c_str());
  const DWORD started = GetTickCount();
  const RunResult withoutRecord = Run(tail, failing);
  EXPECT_EQ(withoutRecord.exitCode, 7u);
  EXPECT_EQ(withoutRecord.exitCode, withRecord.exitCode);
  EXPECT_TRUE(withoutRecord.boxes.empty());
  EXPECT_EQ(ReadFile(Project() + "Link.log").value_or(""), log);
  EXPECT_EQ(ReadFile(LocalAppData() + "Quillmere"), "in the way");
  // Unsigned subtraction stays right even if the tick count wraps between the two readings.
  EXPECT_LT(GetTickCount() - started, 5000u);
}

// Eight links at the same moment leave eight whole records.
TEST_F(RecordTest, LinksAtOnceEachLeaveAWholeRecord) {
  constexpr int kLinks = 8;
  std::vector<std::thread> links;
  // Sized before the threads start, so each writes its own element and nothing moves. 99 is no
  // expected code, so an element left unset fails the check.
  std::vector<DWORD> codes(kLinks, 99);
  for (int i = 0; i < kLinks; ++i) {
    links.emplace_back(
        [&, i] { codes[i] = RunAndWait(LinkExe(), "link" + std::to_string(i) + ".obj", Work()); });
  }
  for (std::thread& link : links) link.join();
  for (DWORD code : codes) EXPECT_EQ(code, 0u);
  std::vector<std::string> received;
  for (const LinkRecord& r : LinkRecords()) received.push_back(r.received);
  // The links finish in no fixed order, so the names are sorted. The expected list is in sorted
  // order only while the numbers have one digit: link10.obj would sort before link2.obj.
  std::sort(received.begin(), received.end());
  std::vector<std::string> expected;
  for (int i = 0; i < kLinks; ++i) expected.push_back("link" + std::to_string(i) + ".obj");
  EXPECT_EQ(received, expected);
  EXPECT_EQ(RecordFiles().size(), size_t{kLinks});  // nothing half written is left
}

TEST_F(RecordTest, HistoryZeroTurnsItOff) {
  RunOptions off;
  off.env["QUILLMERE_HISTORY"] = "0";
  EXPECT_EQ(Run(Quoted(Project() + "Form1.OBJ"), off).exitCode, 0u);
  // The linker still runs once: the variable turns off the record, not the link.
  EXPECT_EQ(Record().runs, 1);
  EXPECT_TRUE(LinkRecords().empty());
  EXPECT_TRUE(RecordFiles().empty());
}

}  // namespace
}  // namespace e2e
