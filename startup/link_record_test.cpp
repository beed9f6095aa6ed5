#include "startup/link_record.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <tuple>

#include "platform/fake_platform.h"
#include "startup/link_plan.h"

namespace quillmere {
namespace {

constexpr const char* kFolder = "C:\\users\\me\\AppData\\Local\\Quillmere\\";

// A system whose LOCALAPPDATA exists and holds no records yet.
struct RecordSystem {
  RecordSystem() {
    os.environment["LOCALAPPDATA"] = "C:\\users\\me\\AppData\\Local";
    for (const char* folder : {"C:", "C:\\users", "C:\\users\\me", "C:\\users\\me\\AppData",
                               "C:\\users\\me\\AppData\\Local"})
      os.AddFolder(folder);
  }
  std::vector<std::string> Names() { return os.FileNames(kFolder); }
  FakePlatform os;
};

LinkRecord Sample(const std::string& received = "a.obj /OUT:a.exe") {
  LinkRecord r;
  r.time = "2026-12-22T10:15:30.250+01:00";
  r.directory = "C:\\work";
  r.program = "C:\\VB98\\LINK.EXE";
  r.received = received;
  r.searched = {{"C:\\work\\Quillmere.inf", false}, {"C:\\VB98\\Quillmere.inf", true}};
  r.config = "C:\\VB98\\Quillmere.inf";
  r.changes = {{"ReplaceOpt", "SUBSYSTEM", "/SUBSYSTEM:WINDOWS", "/SUBSYSTEM:CONSOLE", 1},
               {"Remove", "1", "/OPT:REF", std::nullopt, 2},
               {"Append", "1", std::nullopt, "C:\\VB98\\extra.obj", 1}};
  r.linker = "C:\\VB98\\LINK0.EXE";
  r.commandLine = received;
  r.log = "C:\\VB98\\Link.log";
  r.exitCode = 1460;
  r.outcome = kOutcomeTimedOut;
  r.milliseconds = 60012;
  return r;
}

TEST(LinkRecord, JsonHoldsTheFieldsByTheirNames) {
  const std::string json = RecordToJson(Sample());
  EXPECT_EQ(json.find('\n'), std::string::npos);
  for (const char* field :
       {R"("time":"2026-12-22T10:15:30.250+01:00")",
        R"("searched":[{"path":"C:\\work\\Quillmere.inf","found":false})",
        R"("config":"C:\\VB98\\Quillmere.inf")",
        R"({"pass":"Remove","entry":"1","before":"/OPT:REF","after":null,"position":2})",
        R"("exitCode":1460)", R"("outcome":"timed out")", R"("milliseconds":60012)"})
    EXPECT_NE(json.find(field), std::string::npos) << field << " in " << json;
}

TEST(LinkRecord, WhatIsNoRecordIsNotRead) {
  std::string withoutOutcome = RecordToJson(Sample());
  withoutOutcome.replace(withoutOutcome.find("\"outcome\""), 9, "\"result\"");
  for (const std::string& text :
       {std::string(), std::string("{"), std::string("[]"), std::string("{\"time\":3}"),
        withoutOutcome, RecordToJson(Sample()).substr(0, 80)})
    EXPECT_FALSE(RecordFromJson(text)) << text;
}

// Random texts of the ANSI code page, converted as the program converts them,
// survive the record's format byte for byte, and convert back to themselves.
TEST(LinkRecord, RandomRecordsRoundTrip) {
  std::mt19937 random(20261222);
  const auto text = [&](FakePlatform& os) {
    std::string ansi(random() % 40, '\0');
    for (char& c : ansi) {
      const auto pick = random() % 4;
      c = static_cast<char>(pick == 0   ? random() % 256
                            : pick == 1 ? "\\\"/ :\t"[random() % 6]
                                        : 'a' + random() % 26);
    }
    const std::string utf8 = os.AnsiToUtf8(ansi);
    EXPECT_EQ(os.Utf8ToAnsi(utf8), ansi);
    return utf8;
  };
  const auto maybe = [&](FakePlatform& os) -> std::optional<std::string> {
    if (random() % 3 == 0) return std::nullopt;
    return text(os);
  };
  const char* passes[] = {"ReplaceObj", "ReplaceOpt", "Remove", "Insert", "Append"};
  for (unsigned codePage : {1252u, 932u}) {
    FakePlatform os;
    os.codePage = codePage;
    for (int i = 0; i < 300; ++i) {
      LinkRecord r;
      r.time = text(os);
      r.directory = text(os);
      r.program = text(os);
      r.received = text(os);
      for (auto k = random() % 4; k > 0; --k) r.searched.push_back({text(os), random() % 2 == 0});
      r.config = maybe(os);
      for (auto k = random() % 5; k > 0; --k)
        r.changes.push_back({passes[random() % 5], text(os), maybe(os), maybe(os),
                             static_cast<int32_t>(random() % 5000)});
      r.linker = text(os);
      r.commandLine = text(os);
      r.log = maybe(os);
      r.exitCode = static_cast<uint32_t>(random());
      r.outcome = text(os);
      r.milliseconds = random();
      for (auto k = random() % 3; k > 0; --k)
        r.afterLink.push_back({text(os), static_cast<uint32_t>(random()), random()});
      const std::string json = RecordToJson(r);
      ASSERT_EQ(json.find('\n'), std::string::npos);
      const std::optional<LinkRecord> back = RecordFromJson(json);
      ASSERT_TRUE(back) << json;
      EXPECT_EQ(*back, r) << json;
    }
  }
}

TEST(LinkRecord, IsoTimeCarriesTheOffset) {
  WallTime t{0, 2026, 3, 9, 7, 5, 3, 9, 330};
  EXPECT_EQ(IsoTime(t), "2026-03-09T07:05:03.009+05:30");
  t.offsetMinutes = -480;
  EXPECT_EQ(IsoTime(t), "2026-03-09T07:05:03.009-08:00");
  t.offsetMinutes = 0;
  EXPECT_EQ(IsoTime(t), "2026-03-09T07:05:03.009+00:00");
}

TEST(SaveRecord, LeavesOneWholeRecordInItsOwnFolder) {
  RecordSystem s;
  SaveRecord(s.os, Sample());
  const std::vector<std::string> names = s.Names();
  ASSERT_EQ(names.size(), 1u);
  EXPECT_EQ(names[0], "link-013420000000000-0000001234.json");
  const std::vector<LinkRecord> loaded = LoadRecords(s.os, 10);
  ASSERT_EQ(loaded.size(), 1u);
  EXPECT_EQ(loaded[0], Sample());
}

// Whatever stands in the way only costs the record: nothing is thrown, and no
// half-written file is left behind.
TEST(SaveRecord, WritesNothingWhenItCannot) {
  const struct {
    const char* name;
    void (*setUp)(FakePlatform&);
  } cases[] = {
      {"turned off", [](FakePlatform& os) { os.environment[kHistoryVariable] = " 0 "; }},
      {"no LOCALAPPDATA", [](FakePlatform& os) { os.environment.erase("LOCALAPPDATA"); }},
      {"a file where the folder would be",
       [](FakePlatform& os) { os.AddFile("C:\\users\\me\\AppData\\Local\\Quillmere"); }},
      {"LOCALAPPDATA missing",
       [](FakePlatform& os) { os.files.erase(os.Key("C:\\users\\me\\AppData\\Local")); }},
      {"the disk full", [](FakePlatform& os) { os.writeNewFileError = 112; }},
  };
  for (const auto& c : cases) {
    RecordSystem s;
    c.setUp(s.os);
    SaveRecord(s.os, Sample());
    EXPECT_TRUE(s.Names().empty()) << c.name;
    EXPECT_TRUE(LoadRecords(s.os, 10).empty()) << c.name;
  }
}

TEST(SaveRecord, AnyOtherValueLeavesItOn) {
  for (const char* value : {"1", "", "no", "off"}) {
    RecordSystem s;
    s.os.environment[kHistoryVariable] = value;
    SaveRecord(s.os, Sample());
    EXPECT_EQ(s.Names().size(), 1u) << value;
  }
}

TEST(SaveRecord, KeepsTheNewestHundred) {
  RecordSystem s;
  s.os.AddFile(std::string(kFolder) + "link-000000000000001-0000000001.tmp");  // left half written
  s.os.AddFile(std::string(kFolder) + "notes.txt");                            // not the record's
  size_t most = 0;
  for (int i = 0; i < 300; ++i) {
    s.os.wallTime.utcMs += 1000;
    s.os.ownProcessId = 4 * static_cast<uint32_t>(i % 13 + 1);
    SaveRecord(s.os, Sample(std::to_string(i)));
    most = std::max(most, s.Names().size() - 1);
  }
  // One link in eight removes the oldest once there are more than 110.
  EXPECT_LE(most, kRecordsKept + 10 + 8);
  const std::vector<LinkRecord> loaded = LoadRecords(s.os, 1000);
  ASSERT_GE(loaded.size(), kRecordsKept);
  EXPECT_LE(loaded.size(), kRecordsKept + 10 + 8);
  EXPECT_EQ(loaded.front().received, "299");
  EXPECT_EQ(loaded[kRecordsKept - 1].received, "200");
  EXPECT_FALSE(s.os.FindFile(std::string(kFolder) + "link-000000000000001-0000000001.tmp"));
  EXPECT_TRUE(s.os.FindFile(std::string(kFolder) + "notes.txt"));
}

TEST(LoadRecords, NewestFirstPassingOverWhatIsNoRecord) {
  RecordSystem s;
  for (int i = 0; i < 4; ++i) {
    s.os.wallTime.utcMs += 10;
    SaveRecord(s.os, Sample(std::to_string(i)));
  }
  s.os.AddFile(std::string(kFolder) + "link-013420000000025-0000000001.json", "{ not json");
  s.os.files[s.os.Key(std::string(kFolder) + "link-013420000000030-0000001234.json")].readError =
      32;
  const std::vector<LinkRecord> loaded = LoadRecords(s.os, 2);
  ASSERT_EQ(loaded.size(), 2u);
  EXPECT_EQ(loaded[0].received, "3");
  EXPECT_EQ(loaded[1].received, "1");
}

TEST(ClearRecords, RemovesTheRecordsOnly) {
  RecordSystem s;
  SaveRecord(s.os, Sample());
  s.os.AddFile(std::string(kFolder) + "notes.txt");
  const ClearResult cleared = ClearRecords(s.os);
  EXPECT_EQ(cleared.removed, 1u);
  EXPECT_TRUE(cleared.failed.empty());
  EXPECT_EQ(s.Names(), std::vector<std::string>{"notes.txt"});
}

// Main writes the record of every run, whatever its end.
struct RecordedRun {
  const char* name;
  std::string config;  // C:\work\Quillmere.inf; empty: none
  int answer;          // to the first box
  ProcessWait wait;
  uint32_t exitCode;
  const char* outcome;
  bool log;
};

TEST(MainRecord, EveryRunLeavesItsRecord) {
  const ProcessWait exited3{ProcessWait::Outcome::kExited, 3, 0};
  const RecordedRun runs[] = {
      {"pass-through", "", kIdOk, exited3, 3, kOutcomeLinkerFailed, false},
      {"linked",
       "[ReplaceOpt]\nOUT=new.exe\n",
       kIdOk,
       {ProcessWait::Outcome::kExited, 0, 0},
       0,
       kOutcomeLinked,
       true},
      {"cancelled", "[Options]\nVerbose=1\n", kIdCancel, exited3, 0, kOutcomeCancelled, false},
      {"timed out",
       "[Options]\nRedirect=0\n",
       kIdOk,
       {ProcessWait::Outcome::kTimedOut, 0, 0},
       1460,
       kOutcomeTimedOut,
       false},
      {"failed", "[Options]\nLinker=C:\\nowhere.exe\n", kIdOk, exited3, 2, kOutcomeFailed, true},
  };
  for (const RecordedRun& c : runs) {
    RecordSystem s;
    s.os.commandLine = "\"C:\\VB98\\LINK.EXE\"  main.obj /OUT:app.exe";
    s.os.linker.wait = c.wait;
    if (std::string(c.name) == "failed") s.os.linker.startError = 2;
    if (!c.config.empty()) s.os.AddFile("C:\\work\\Quillmere.inf", c.config);
    s.os.answers = {c.answer};
    EXPECT_EQ(Main(s.os), c.exitCode) << c.name;
    const std::vector<LinkRecord> records = LoadRecords(s.os, 10);
    ASSERT_EQ(records.size(), 1u) << c.name;
    const LinkRecord& r = records[0];
    EXPECT_EQ(r.outcome, c.outcome) << c.name;
    EXPECT_EQ(r.exitCode, c.exitCode) << c.name;
    EXPECT_EQ(r.time, "2026-12-22T10:15:30.250+01:00") << c.name;
    EXPECT_EQ(r.directory, "C:\\work") << c.name;
    EXPECT_EQ(r.program, "C:\\VB98\\LINK.EXE") << c.name;
    EXPECT_EQ(r.received, "main.obj /OUT:app.exe") << c.name;
    EXPECT_EQ(r.milliseconds, s.os.now) << c.name;  // the fake's clock started at 0
    EXPECT_EQ(r.log.has_value(), c.log) << c.name;
    EXPECT_EQ(r.config.has_value(), !c.config.empty()) << c.name;
  }
}

TEST(MainRecord, NamesEachPlaceAndEachChange) {
  RecordSystem s;
  s.os.commandLine = "LINK.EXE C:\\proj\\main.obj /OUT:app.exe /OPT:REF";
  s.os.AddFile("C:\\VB98\\Quillmere.inf", "[ReplaceOpt]\nOUT=new.exe\n[Remove]\n1=/OPT\n");
  Main(s.os);
  const std::vector<LinkRecord> records = LoadRecords(s.os, 1);
  ASSERT_EQ(records.size(), 1u);
  const LinkRecord& r = records[0];
  EXPECT_EQ(r.searched, (std::vector<RecordedPlace>{{"C:\\proj\\Quillmere.inf", false},
                                                    {"C:\\work\\Quillmere.inf", false},
                                                    {"C:\\VB98\\Quillmere.inf", true}}));
  EXPECT_EQ(r.config, "C:\\VB98\\Quillmere.inf");
  EXPECT_EQ(r.changes,
            (std::vector<RecordedChange>{{"ReplaceOpt", "OUT", "/OUT:app.exe", "/OUT:new.exe", 1},
                                         {"Remove", "1", "/OPT:REF", std::nullopt, 2}}));
  EXPECT_EQ(r.linker, "C:\\VB98\\LINK0.EXE");
  EXPECT_EQ(r.commandLine, "C:\\proj\\main.obj /OUT:new.exe");
  EXPECT_EQ(r.log, "C:\\VB98\\Link.log");
}

// The record changes nothing of the link: the same exit code, the same log,
// the same boxes, with it written, off, or impossible to write.
TEST(MainRecord, TheLinkIsTheSameWithoutIt) {
  const auto run = [](void (*setUp)(FakePlatform&)) {
    RecordSystem s;
    s.os.commandLine = "LINK.EXE main.obj";
    s.os.AddFile("C:\\work\\Quillmere.inf", "[Options]\nVerbose=1\n[Append]\n1=/X\n");
    s.os.linker = {0, {ProcessWait::Outcome::kExited, 7, 0}, "linker output\n"};
    setUp(s.os);
    const uint32_t exitCode = Main(s.os);
    std::vector<std::string> boxes;
    for (const FakePlatform::Box& box : s.os.boxes) boxes.push_back(box.text);
    return std::make_tuple(exitCode, s.os.files[s.os.Key("C:\\work\\Link.log")].content, boxes,
                           s.os.started.size());
  };
  const auto on = run([](FakePlatform&) {});
  EXPECT_EQ(std::get<0>(on), 7u);
  EXPECT_EQ(run([](FakePlatform& os) { os.environment[kHistoryVariable] = "0"; }), on);
  EXPECT_EQ(run([](FakePlatform& os) { os.AddFile("C:\\users\\me\\AppData\\Local\\Quillmere"); }),
            on);
  EXPECT_EQ(run([](FakePlatform& os) { os.writeNewFileError = 112; }), on);
}

}  // namespace
}  // namespace quillmere
