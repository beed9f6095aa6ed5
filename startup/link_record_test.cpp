/*
 * Checks the link's record from its JSON text up to whole runs, with FakePlatform supplying the
 * environment, files, clock, process id and message boxes. The first tests turn Sample() or random
 * records into JSON and read them back, or edit that JSON with With() and look at the reason
 * ParseRecord gives. The next ones save, load, prune, probe and clear on a RecordSystem, where the
 * time in a file's name settles its age. The last ones run Main as a whole and read back the
 * record it left. The clock and the process id must be set before a save, because they settle
 * whether that save prunes.
 */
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

// Ends in a backslash so that a file name can be appended as it stands. It has to agree with the
// LOCALAPPDATA that RecordSystem sets, or Names() would look in another folder than SaveRecord
// writes to.
constexpr const char* kFolder = "C:\\users\\me\\AppData\\Local\\Quillmere\\";

// A system whose LOCALAPPDATA exists and holds no records yet.
struct RecordSystem {
  // Adds every folder above the record folder but not Quillmere itself, so a save on a fresh
  // system also has to make that folder. Tests that place files before the first save add it
  // themselves.
  RecordSystem() {
    os.environment["LOCALAPPDATA"] = "C:\\users\\me\\AppData\\Local";
    for (const char* folder : {"C:", "C:\\users", "C:\\users\\me", "C:\\users\\me\\AppData",
                               "C:\\users\\me\\AppData\\Local"})
      os.AddFolder(folder);
  }
  // Lists whatever lies in the folder, records or not, so a test also notices a leftover temporary
  // file or a foreign file that was removed. It is empty when the folder was never made, which the
  // tests of failing saves count on.
  std::vector<std::string> Names() {
    std::vector<std::string> names;
    for (const FolderFile& file : os.files.FilesIn(kFolder)) names.push_back(file.name);
    return names;
  }
  FakePlatform os;
};

// A record with every older field filled, while message, outputTail and afterLink stay unset so
// that tests can add them. `received` doubles as a label: tests that save several records tell
// them apart by it.
LinkRecord Sample(const std::string& received = "a.obj /OUT:a.exe") {
  LinkRecord r;
  r.time = "2026-12-22T10:15:30.250+01:00";
  r.directory = "C:\\work";
  r.program = "C:\\VB98\\LINK.EXE";
  r.received = received;
  // One place without the file and one with it, so both values of `found` pass through the JSON;
  // the found one is the same path as `config`.
  r.searched = {{"C:\\work\\Quillmere.inf", false}, {"C:\\VB98\\Quillmere.inf", true}};
  r.config = "C:\\VB98\\Quillmere.inf";
  r.configWaitMs = 2000;
  r.configRested = false;
  // A replacement, a removal and an addition, in that order: the removal has no `after` and the
  // addition no `before`, which covers both ways a change can lack a token.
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
  // A record is a single line, so no raw line feed may appear anywhere in it.
  EXPECT_EQ(json.find('\n'), std::string::npos);
  // The first fragment begins with the opening brace, which pins the version as the first field;
  // the Limits test relies on that to edit it. The removal shows that a missing token is written
  // as null and not left out.
  for (const char* field :
       {R"({"version":1,"time":"2026-12-22T10:15:30.250+01:00")",
        R"("searched":[{"path":"C:\\work\\Quillmere.inf","found":false})",
        R"("config":"C:\\VB98\\Quillmere.inf","configWaitMs":2000,"configRested":false)",
        R"({"pass":"Remove","entry":"1","before":"/OPT:REF","after":null,"position":2})",
        R"("exitCode":1460)", R"("outcome":"timed out")", R"("milliseconds":60012)"})
    EXPECT_NE(json.find(field), std::string::npos) << field << " in " << json;
}

// `json` with the first `from` replaced by `to`.
std::string With(std::string json, const std::string& from, const std::string& to) {
  // A text that is not there is reported as a failure and the JSON comes back unchanged, because
  // std::string::replace would throw on npos. A case can therefore not pass quietly after the
  // format of a field has changed.
  const size_t at = json.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) json.replace(at, from.size(), to);
  return json;
}

// Arrays within arrays: Nested(2) is "[[]]". Put in as a field's value it comes on top of the
// record's own object, so Nested(31) reaches level 32.
std::string Nested(size_t levels) { return std::string(levels, '[') + std::string(levels, ']'); }

// The same with objects, for a list whose elements have to be objects: two levels give
// {"a":{"a":1}}.
std::string NestedObjects(size_t levels) {
  std::string text;
  for (size_t i = 0; i < levels; ++i) text += R"({"a":)";
  return text + "1" + std::string(levels, '}');
}

// What the reader takes as a record, and why it takes the rest as none. The
// record itself nests 3 deep (its object, "searched", a place).
TEST(ParseRecord, Limits) {
  const std::string good = RecordToJson(Sample());
  // The start of every record. Replacing it changes or drops the version, and replacing it by
  // itself plus more text inserts a further field right behind the version.
  const std::string v = R"({"version":1,)";
  const std::string received = R"("received":"a.obj /OUT:a.exe")";
  // The record's size with an empty `received`. Filling that text with kRecordMaxBytes - rest
  // characters, none of which needs escaping, gives a record of exactly kRecordMaxBytes; the case
  // "a byte larger" then turns one "xx" into "xxx".
  const size_t rest = With(good, received, R"("received":"")").size();
  const std::string atLimit =
      With(good, received, R"("received":")" + std::string(kRecordMaxBytes - rest, 'x') + "\"");
  // Each case is good JSON with one thing changed, so a refusal can only come from that change.
  // Several stand in pairs on both sides of a limit: exit code 4294967295 is the largest 32-bit
  // value and is read, 4294967296 is refused; 31 arrays inside the record's object make 32 levels
  // and are read, 32 arrays are refused. The cases with 50,000 levels must end in a reason, not in
  // an exhausted stack.
  const struct {
    const char* name;
    std::string text;
    const char* problem;  // in the reason; none: read
  } cases[] = {
      {"a record", good, nullptr},
      {"of version 0: written before records had one", With(good, v, "{"), nullptr},
      {"of version 0, said so", With(good, v, R"({"version":0,)"), nullptr},
      {"of a newer version", With(good, v, R"({"version":2,)"),
       "it is a record of version 2, newer than this QuillmereTool reads (version 1); a newer "
       "QuillmereTool shows it"},
      {"of no version", With(good, v, R"({"version":-1,)"), "the field 'version' is missing"},
      {"a version in words", With(good, v, R"({"version":"1",)"), "the field 'version'"},
      {"a field it does not know", With(good, v, v + R"("remark":{"text":[1,2]},)"), nullptr},
      {"a message of another kind", With(good, v, v + R"("message":{"text":[1,2]},)"),
       "the field 'message'"},
      {"an output line of another kind", With(good, v, v + R"("outputTail":["a",2],)"),
       "the field 'outputTail'"},
      {"no Quillmere.inf, written as missing",
       With(good, R"("config":"C:\\VB98\\Quillmere.inf",)", ""), nullptr},
      {"empty", "", "not JSON in UTF-8"},
      {"cut short", good.substr(0, 80), "not JSON in UTF-8"},
      {"not an object", "[]", "it is no record of a link (not a JSON object); remove it"},
      {"a field of another kind", R"({"time":3})", "the field 'time' is missing"},
      {"a field missing", With(good, R"("outcome")", R"("result")"),
       "it is no record of a link (the field 'outcome' is missing or holds no value of its "
       "kind); remove it"},
      {"a place of another kind",
       With(good, R"({"path":"C:\\work\\Quillmere.inf","found":false})", "3"),
       "(a place looked in that is no JSON object)"},
      {"a change without its pass", With(good, R"("pass":"Remove")", R"("pas":"Remove")"),
       "the field 'pass' of a change is missing"},
      {"commands after the link",
       With(good, v,
            v + R"("afterLink":[{"commandLine":"sign.cmd","exitCode":0,"milliseconds":9}],)"),
       nullptr},
      {"a command with the time its report was open",
       With(good, v,
            v + R"("afterLink":[{"commandLine":"sign.cmd","exitCode":3,"milliseconds":9,)"
                R"("reportMs":9960}],)"),
       nullptr},
      {"a command with a negative time of its report",
       With(good, v,
            v + R"("afterLink":[{"commandLine":"sign.cmd","exitCode":3,"milliseconds":9,)"
                R"("reportMs":-1}],)"),
       "the field 'reportMs' of a command after the link"},
      {"a command after the link without its exit code",
       With(good, v, v + R"("afterLink":[{"commandLine":"sign.cmd","milliseconds":9}],)"),
       "the field 'exitCode' of a command after the link is missing"},
      {"a negative duration", With(good, R"("milliseconds":60012)", R"("milliseconds":-138)"),
       "the field 'milliseconds' is missing"},
      {"a duration in fractions", With(good, R"("milliseconds":60012)", R"("milliseconds":1.5)"),
       "the field 'milliseconds'"},
      {"the largest exit code", With(good, R"("exitCode":1460)", R"("exitCode":4294967295)"),
       nullptr},
      {"an exit code beyond 32 bits", With(good, R"("exitCode":1460)", R"("exitCode":4294967296)"),
       "the field 'exitCode'"},
      {"a negative position", With(good, R"("position":2)", R"("position":-1)"),
       "the field 'position' of a change"},
      {"32 levels deep", With(good, v, v + R"("extra":)" + Nested(31) + ","), nullptr},
      {"33 levels deep", With(good, v, v + R"("extra":)" + Nested(32) + ","),
       "it is no record of a link (nested deeper than 32 levels); remove it"},
      {"brackets in a text are no levels",
       With(good, received, R"("received":"\")" + std::string(100, '[') + R"(")"), nullptr},
      {"50,000 levels in time",
       With(good, R"("time":"2026-12-22T10:15:30.250+01:00")", R"("time":)" + Nested(50000)),
       "nested deeper than 32 levels"},
      {"50,000 levels in searched",
       With(good, R"("searched":[)", R"("searched":[)" + NestedObjects(50000) + ","),
       "nested deeper than 32 levels"},
      {"50,000 levels in changes",
       With(good, R"("changes":[)", R"("changes":[)" + Nested(50000) + ","),
       "nested deeper than 32 levels"},
      {"a text not in UTF-8", With(good, "a.obj /OUT", "a.obj \xC3\x28/OUT"), "not JSON in UTF-8"},
      {"as large as a record may be", atLimit, nullptr},
      {"a byte larger", With(atLimit, "xx", "xxx"),
       "it is no record of a link (larger than 16 MiB); remove it"},
  };
  for (const auto& c : cases) {
    const ParsedRecord parsed = ParseRecord(c.text);
    // An accepted record must leave `problem` empty as well, so a caller may go by either member.
    if (c.problem == nullptr) {
      EXPECT_TRUE(parsed.record) << c.name << ": " << parsed.problem;
      EXPECT_EQ(parsed.problem, "") << c.name;
    } else {
      EXPECT_FALSE(parsed.record) << c.name;
      // Only a part of the reason is compared, so a case may name just the field that matters to
      // it.
      EXPECT_NE(parsed.problem.find(c.problem), std::string::npos)
          << c.name << ": " << parsed.problem;
    }
  }
  // Makes sure the two size cases really sit at the limit and one byte above it; with a wrong
  // count they would still run but test nothing near the edge.
  EXPECT_EQ(atLimit.size(), kRecordMaxBytes);
  // The table only shows that a record without `config` is read; here the absent field must come
  // back as nullopt and not as an empty text.
  EXPECT_EQ(ParseRecord(With(good, R"("config":"C:\\VB98\\Quillmere.inf",)", "")).record->config,
            std::nullopt);
}

// A record written before the wait for Quillmere.inf was kept: none, rested.
TEST(LinkRecord, WithoutTheWaitTheFileCountsAsRested) {
  std::string json = RecordToJson(Sample());
  // Both fields are cut out as one piece, with the comma behind them, so what remains is valid
  // JSON. If they were no longer written next to each other, find would give npos and erase would
  // throw, which fails the test.
  const std::string wait = R"("configWaitMs":2000,"configRested":false,)";
  json.erase(json.find(wait), wait.size());
  const std::optional<LinkRecord> r = ParseRecord(json).record;
  ASSERT_TRUE(r) << json;
  // Sample() holds 2000 and false, so 0 and true can only come from the defaults for absent
  // fields.
  EXPECT_EQ(r->configWaitMs, 0u);
  EXPECT_TRUE(r->configRested);
}

// Random texts of the ANSI code page, converted as the program converts them,
// survive the record's format byte for byte, and convert back to themselves.
TEST(LinkRecord, RandomRecordsRoundTrip) {
  // A fixed seed: std::mt19937 gives the same numbers everywhere, so a failing record comes up
  // again in the next run. Adding or moving a call of random() changes every record after it.
  std::mt19937 random(20261222);
  // Up to 39 bytes. A quarter of them may be any byte, zero and line feed included, a quarter is a
  // quote, backslash or another character common in link lines, and the rest are small letters.
  const auto text = [&](FakePlatform& os) {
    std::string ansi(random() % 40, '\0');
    for (char& c : ansi) {
      const auto pick = random() % 4;
      c = static_cast<char>(pick == 0   ? random() % 256
                            : pick == 1 ? "\\\"/ :\t"[random() % 6]
                                        : 'a' + random() % 26);
    }
    const std::string utf8 = os.locale.AnsiToUtf8(ansi);
    // Checked before the text enters a record, so a fault in the code page conversion shows up
    // here and is not taken for one in the JSON.
    EXPECT_EQ(os.locale.Utf8ToAnsi(utf8), ansi);
    return utf8;
  };
  // One in three is absent. The others may still be empty, so the round trip also has to keep an
  // absent text apart from an empty one.
  const auto maybe = [&](FakePlatform& os) -> std::optional<std::string> {
    if (random() % 3 == 0) return std::nullopt;
    return text(os);
  };
  const char* passes[] = {"ReplaceObj", "ReplaceOpt", "Remove", "Insert", "Append"};
  // 1252 has one byte per character. 932 also has characters of two bytes, whose second byte can
  // be 0x5C, the code of the backslash, so treating the text byte by byte would break there.
  for (unsigned codePage : {1252u, 932u}) {
    FakePlatform os;
    os.codePage = codePage;
    for (int i = 0; i < 300; ++i) {
      LinkRecord r;
      r.time = text(os);
      r.directory = text(os);
      r.program = text(os);
      r.received = text(os);
      // The count is drawn once, when the loop starts, and may be 0, so empty lists are covered
      // too.
      for (auto k = random() % 4; k > 0; --k) r.searched.push_back({text(os), random() % 2 == 0});
      r.config = maybe(os);
      r.configWaitMs = static_cast<uint32_t>(random() % 3000);
      r.configRested = random() % 2 == 0;
      for (auto k = random() % 5; k > 0; --k)
        r.changes.push_back({passes[random() % 5], text(os), maybe(os), maybe(os),
                             static_cast<int32_t>(random() % 5000)});
      r.linker = text(os);
      r.commandLine = text(os);
      r.log = maybe(os);
      // Spans all 32 bits, so codes with the top bit set, as Windows gives for a crashed process,
      // must survive without turning negative.
      r.exitCode = static_cast<uint32_t>(random());
      r.outcome = text(os);
      r.milliseconds = random();
      for (auto k = random() % 3; k > 0; --k)
        r.afterLink.push_back({text(os), static_cast<uint32_t>(random()), random(), random()});
      r.message = maybe(os);
      // Three states have to stay distinct: no tail, a tail without lines and a tail with some.
      // emplace() makes the empty one before any line is added.
      if (random() % 2 == 0) {
        r.outputTail.emplace();
        for (auto k = random() % 4; k > 0; --k) r.outputTail->push_back(text(os));
      }
      const std::string json = RecordToJson(r);
      // The random texts hold line feeds, so this shows that they are escaped and not written as
      // they are.
      ASSERT_EQ(json.find('\n'), std::string::npos);
      const std::optional<LinkRecord> back = ParseRecord(json).record;
      ASSERT_TRUE(back) << json;
      // The defaulted comparison takes in every field, so one added to LinkRecord but not to the
      // JSON makes this fail as soon as it is filled here.
      EXPECT_EQ(*back, r) << json;
    }
  }
}

// The report and the tail of the log are there when the link has them, and
// absent otherwise, as in the records of before they existed, which read
// as they did.
TEST(LinkRecord, MessageAndOutputTailOnlyWhenThereAreSome) {
  LinkRecord failed = Sample();
  // Two line feeds in a row, a blank line in the box. In the raw strings below, \n is the two
  // characters of the JSON escape.
  failed.message = "Error launching 'C:\\VB98\\LINK0.EXE':\n\n2 - Not found.";
  // The empty last line has to stay in the list as an empty text and not be dropped.
  failed.outputTail = std::vector<std::string>{"LINK : fatal error LNK1104", ""};
  const std::string json = RecordToJson(failed);
  EXPECT_NE(json.find(R"("message":"Error launching 'C:\\VB98\\LINK0.EXE':\n\n2 - Not found.")"),
            std::string::npos)
      << json;
  EXPECT_NE(json.find(R"("outputTail":["LINK : fatal error LNK1104",""])"), std::string::npos)
      << json;
  const std::string plain = RecordToJson(Sample());
  // Searching for the bare word is enough, because no value in Sample() contains it.
  EXPECT_EQ(plain.find("message"), std::string::npos) << plain;
  EXPECT_EQ(plain.find("outputTail"), std::string::npos) << plain;
  const std::optional<LinkRecord> older = ParseRecord(plain).record;
  ASSERT_TRUE(older);
  EXPECT_EQ(older->message, std::nullopt);
  EXPECT_EQ(older->outputTail, std::nullopt);
}

TEST(LinkRecord, IsoTimeCarriesTheOffset) {
  // Only the local fields and the last value, the offset in minutes, show in the text: 330 is 5 *
  // 60 + 30 and gives +05:30. Single digits have to be padded, the 9 milliseconds to 009.
  WallTime t{0, 2026, 3, 9, 7, 5, 3, 9, 330};
  EXPECT_EQ(IsoTime(t), "2026-03-09T07:05:03.009+05:30");
  // The sign is written once, in front: -480 minutes are -08:00. The clock's digits stay the same,
  // as they are local time already.
  t.offsetMinutes = -480;
  EXPECT_EQ(IsoTime(t), "2026-03-09T07:05:03.009-08:00");
  t.offsetMinutes = 0;
  // An offset of zero is written out as +00:00 and not shortened to Z.
  EXPECT_EQ(IsoTime(t), "2026-03-09T07:05:03.009+00:00");
}

TEST(SaveRecord, LeavesOneWholeRecordInItsOwnFolder) {
  RecordSystem s;
  SaveRecord(s.os, Sample());
  const std::vector<std::string> names = s.Names();
  ASSERT_EQ(names.size(), 1u);
  // The first number is the time in milliseconds, padded to 15 digits, so that sorting by name
  // sorts by age. The exact count also shows that no temporary file is left beside the record.
  EXPECT_EQ(names[0], "link-013420000000000-0000001234.json");
  const std::vector<LinkRecord> loaded = LoadRecords(s.os, 10).records;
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
      {"no LOCALAPPDATA", [](FakePlatform& os) { os.environment.erase("LOCALAPPDATA"); }},
      {"a file where the folder would be",
       [](FakePlatform& os) { os.AddFile("C:\\users\\me\\AppData\\Local\\Quillmere"); }},
      {"LOCALAPPDATA missing",
       [](FakePlatform& os) { os.disk.erase(os.Key("C:\\users\\me\\AppData\\Local")); }},
      {"the disk full", [](FakePlatform& os) { os.writeNewFileError = 112; }},
  };
  // Each case gets a system of its own, so one obstacle can't hide another. SaveRecord is
  // noexcept, so an exception in it would end the whole test program and not just fail a case.
  for (const auto& c : cases) {
    RecordSystem s;
    c.setUp(s.os);
    SaveRecord(s.os, Sample());
    EXPECT_TRUE(s.Names().empty()) << c.name;
    // Loading meets the same obstacle as saving did, and has to answer with an empty list.
    EXPECT_TRUE(LoadRecords(s.os, 10).records.empty()) << c.name;
  }
}

// 0 turns the record off (blanks around it allowed); any other value leaves it on.
TEST(RecordingOn, OnlyZeroTurnsItOff) {
  const struct {
    const char* value;  // nullptr: not set
    bool on;
  } cases[] = {{nullptr, true}, {"1", true},  {"", true},    {"no", true},
               {"off", true},   {"0", false}, {" 0 ", false}};
  for (const auto& c : cases) {
    FakePlatform os;
    // nullptr leaves the variable out of the environment altogether, which is a case of its own
    // beside the values that are set.
    if (c.value) os.environment[kHistoryVariable] = c.value;
    EXPECT_EQ(RecordingOn(os), c.on) << (c.value ? c.value : "not set");
  }
}

// A link with the record turned off leaves none.
TEST(LinkRecorder, WritesNothingWhenTurnedOff) {
  RecordSystem s;
  s.os.commandLine = "LINK.EXE main.obj";
  s.os.environment[kHistoryVariable] = "0";
  Main(s.os);
  // Shows that the link did run; without it, a Main that gave up early would also leave no record
  // and pass.
  EXPECT_EQ(s.os.started.size(), 1u);
  EXPECT_TRUE(s.Names().empty());
}

TEST(SaveRecord, KeepsTheNewestHundred) {
  RecordSystem s;
  s.os.AddFile(std::string(kFolder) + "link-000000000000001-0000000001.tmp");  // left half written
  s.os.AddFile(std::string(kFolder) + "notes.txt");                            // not the record's
  size_t most = 0;
  // The clock moves by 1000 ms, a multiple of 8, which leaves its last three bits as they were.
  // The process id therefore has to vary, here from 4 to 52 in steps of 4, for some saves to prune
  // and others not.
  for (int i = 0; i < 300; ++i) {
    s.os.wallTime.utcMs += 1000;
    s.os.ownProcessId = 4 * static_cast<uint32_t>(i % 13 + 1);
    SaveRecord(s.os, Sample(std::to_string(i)));
    // The 1 taken off is notes.txt, which no save may remove.
    most = std::max(most, s.Names().size() - 1);
  }
  // One link in eight removes the oldest once there are more than 110.
  EXPECT_LE(most, kRecordsKept + 10 + 8);
  // Asks for more than can be there, so it gets every record. Their number may lie above 100,
  // because the last save need not be one that prunes.
  const std::vector<LinkRecord> loaded = LoadRecords(s.os, 1000).records;
  ASSERT_GE(loaded.size(), kRecordsKept);
  EXPECT_LE(loaded.size(), kRecordsKept + 10 + 8);
  EXPECT_EQ(loaded.front().received, "299");
  // Index 99 holding "200" means that 299 down to 200 are all there: pruning took only from the
  // old end.
  EXPECT_EQ(loaded[kRecordsKept - 1].received, "200");
  EXPECT_FALSE(s.os.FindFile(std::string(kFolder) + "link-000000000000001-0000000001.tmp"));
  EXPECT_TRUE(s.os.FindFile(std::string(kFolder) + "notes.txt"));
}

// A link whose stamp prunes: one in eight, by its time and process.
void SaveAsAPruningLink(FakePlatform& os) {
  // Process 4 counts as 1 after the shift, so the clock has to end in the bits 001; from a
  // multiple of 8 that is one step on. It moves by 7 ms at most, too little to upset ages measured
  // from a time taken before the call.
  os.ownProcessId = 4;
  while (((os.wallTime.utcMs ^ (os.ownProcessId >> 2)) % 8) != 0) ++os.wallTime.utcMs;
  SaveRecord(os, Sample("pruning"));
}

// The name a link at `utcMs` would give its record, or its temporary file with ".tmp". The second
// number is fixed, so two calls with the same time and suffix name the same file. With ".json" the
// name has 5 + 15 + 1 + 10 + 5 = 36 characters.
std::string RecordName(uint64_t utcMs, const char* suffix = ".json") {
  char name[64];
  std::snprintf(name, sizeof name, "link-%015llu-0000000008%s",
                static_cast<unsigned long long>(utcMs), suffix);
  return name;
}

// Pruning keeps exactly the newest 100 records, removes what a link ended
// while writing left once it is a minute old, and leaves every file that is
// not named as the record's.
TEST(SaveRecord, PrunesOnlyTheRecordsFiles) {
  RecordSystem s;
  s.os.AddFolder(std::string(kFolder));
  const uint64_t now = s.os.wallTime.utcMs;
  // 110 records one millisecond apart. The pruning link adds its own, which makes 111 and passes
  // the 110 from which the oldest are removed.
  for (uint64_t i = 0; i < 110; ++i)
    s.os.AddFile(kFolder + RecordName(now - 200000 + i), RecordToJson(Sample()));
  // Near misses of the record's names: no number, too few digits, a further suffix, a letter among
  // the digits, another beginning. Each of them has to survive the pruning.
  const std::vector<std::string> others = {"notes.json",
                                           "link-notes.json",
                                           "link-1.tmp",
                                           "link-00000000000001-0000000001.json",
                                           "link-000000000000001-0000000001.json.bak",
                                           "link-000000000000001-000000001x.tmp",
                                           "other.tmp"};
  for (const std::string& name : others) s.os.AddFile(kFolder + name);
  s.os.AddFile(kFolder + RecordName(now - 61000, ".tmp"));  // left by a killed link
  s.os.AddFile(kFolder + RecordName(now - 59000, ".tmp"));  // being written
  SaveAsAPruningLink(s.os);

  // Sorts by the shape of the name: 36 characters starting with "link-0" is a record. None of the
  // names in `others` fits both, and a temporary file is one character shorter, so these all land
  // in `left`.
  std::vector<std::string> records, left;
  for (const std::string& name : s.Names())
    (name.size() == 36 && name.rfind("link-0", 0) == 0 ? records : left).push_back(name);
  std::sort(left.begin(), left.end());
  std::vector<std::string> expected = others;
  // The file of 59 seconds ago stays, since its link may still be writing it; the one of 61
  // seconds ago must be gone.
  expected.push_back(RecordName(now - 59000, ".tmp"));
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(left, expected);
  ASSERT_EQ(records.size(), kRecordsKept);
  std::sort(records.begin(), records.end());
  // 111 records less 100 makes 11 to remove, numbers 0 to 10, so number 11 is the oldest that
  // stays.
  EXPECT_EQ(records.front(), RecordName(now - 200000 + 11)) << "the oldest kept";
}

// Every link, not only those that prune, removes the temporary files that
// links killed while they wrote left, once they are a minute old; the oldest
// records stay until a pruning link comes.
TEST(SaveRecord, EveryLinkRemovesWhatAKilledLinkLeft) {
  RecordSystem s;
  s.os.AddFolder(std::string(kFolder));
  const uint64_t now = s.os.wallTime.utcMs;
  // 120 records are already more than a pruning link would leave, so a save that pruned here would
  // show in the count at the end.
  for (uint64_t i = 0; i < 120; ++i)
    s.os.AddFile(kFolder + RecordName(now - 200000 + i), RecordToJson(Sample()));
  s.os.AddFile(kFolder + RecordName(now - 61000, ".tmp"));  // left by a killed link
  s.os.AddFile(kFolder + RecordName(now - 59000, ".tmp"));  // being written
  // The loop below is the reverse of the one in SaveAsAPruningLink and takes at most one step,
  // because two neighbouring times can't both prune.
  s.os.ownProcessId = 4;
  while (((s.os.wallTime.utcMs ^ (s.os.ownProcessId >> 2)) % 8) == 0) ++s.os.wallTime.utcMs;
  SaveRecord(s.os, Sample("not pruning"));
  EXPECT_FALSE(s.os.FindFile(kFolder + RecordName(now - 61000, ".tmp")));
  EXPECT_TRUE(s.os.FindFile(kFolder + RecordName(now - 59000, ".tmp")));
  // The 120 old records, the new one and the temporary file that is still young.
  EXPECT_EQ(s.Names().size(), 120u + 1 + 1);
}

// Whether a link could write its record now, found by writing a file and
// removing it, as a link writes its own.
TEST(ProbeRecordFolder, SaysWhyNot) {
  // The four flags are expected one by one, so the caller can tell the user which step failed. A
  // step that was not reached keeps its default of true: without LOCALAPPDATA only `folder` is
  // false, and with a file in the folder's place only `made`.
  const struct {
    const char* name;
    void (*setUp)(FakePlatform&);
    bool folder, on, made, written;
  } cases[] = {
      {"writable", [](FakePlatform&) {}, true, true, true, true},
      {"turned off", [](FakePlatform& os) { os.environment[kHistoryVariable] = "0"; }, true, false,
       true, true},
      {"no LOCALAPPDATA", [](FakePlatform& os) { os.environment.erase("LOCALAPPDATA"); }, false,
       true, true, true},
      {"a file where the folder would be",
       [](FakePlatform& os) { os.AddFile("C:\\users\\me\\AppData\\Local\\Quillmere"); }, true, true,
       false, true},
      {"the disk full", [](FakePlatform& os) { os.writeNewFileError = 112; }, true, true, true,
       false},
  };
  for (const auto& c : cases) {
    RecordSystem s;
    c.setUp(s.os);
    const RecordFolderState state = ProbeRecordFolder(s.os);
    EXPECT_EQ(state.folder.has_value(), c.folder) << c.name;
    EXPECT_EQ(state.on, c.on) << c.name;
    EXPECT_EQ(state.made.ok, c.made) << c.name;
    EXPECT_EQ(state.written.ok, c.written) << c.name;
    // One false flag is enough to make the folder not writable, whichever it is.
    EXPECT_EQ(state.Writable(), c.folder && c.on && c.made && c.written) << c.name;
    // The file the probe writes must be gone again, and a failed write must not leave a part of
    // it.
    EXPECT_TRUE(s.Names().empty()) << c.name;
  }
}

TEST(LoadRecords, NewestFirstPassingOverWhatIsNoRecord) {
  RecordSystem s;
  // The records 0 to 3 get times ending in 010, 020, 030 and 040.
  for (int i = 0; i < 4; ++i) {
    s.os.wallTime.utcMs += 10;
    SaveRecord(s.os, Sample(std::to_string(i)));
  }
  // Its time of 025 places the broken file between the records 1 and 2, where the reader comes
  // across it on its way to the second record.
  s.os.AddFile(std::string(kFolder) + "link-013420000000025-0000000001.json", "{ not json");
  // This is record 2, which now fails to be read with error 32, the sharing violation Windows
  // gives for a file another program holds open.
  s.os.disk[s.os.Key(std::string(kFolder) + "link-013420000000030-0000001234.json")].readError = 32;
  // Two are asked for and two come back, although two files in between are no use: skipped files
  // don't count, so the reader goes on from 3 past 2 and the broken file to 1.
  const std::vector<LinkRecord> loaded = LoadRecords(s.os, 2).records;
  ASSERT_EQ(loaded.size(), 2u);
  EXPECT_EQ(loaded[0].received, "3");
  EXPECT_EQ(loaded[1].received, "1");
}

TEST(ClearRecords, RemovesTheRecordsOnly) {
  RecordSystem s;
  SaveRecord(s.os, Sample());
  s.os.AddFile(kFolder + RecordName(5, ".tmp"));
  for (const char* other : {"notes.txt", "link-notes.json", "link-1.tmp"})
    s.os.AddFile(kFolder + std::string(other));
  const ClearResult cleared = ClearRecords(s.os);
  // The record and the temporary file: clearing takes a temporary file whatever its age, as long
  // as its name has the full form. "link-1.tmp" has not, and stays.
  EXPECT_EQ(cleared.removed, 2u);
  EXPECT_TRUE(cleared.failed.empty());
  EXPECT_EQ(s.Names(), (std::vector<std::string>{"link-1.tmp", "link-notes.json", "notes.txt"}));
}

// Main writes the record of every run, whatever its end.
struct RecordedRun {
  // More than a label: the loop below compares it to give "failed" and "linked" their special
  // set-up and expectations, so renaming a case changes what it tests.
  const char* name;
  std::string config;  // C:\work\Quillmere.inf; empty: none
  int answer;          // to the first box
  ProcessWait wait;
  // Expected both as the result of Main and in the record, so the two can't drift apart.
  uint32_t exitCode;
  const char* outcome;
  bool log;
};

TEST(MainRecord, EveryRunLeavesItsRecord) {
  // Exit code 3 also goes to the cancelled and the failed run, which expect 0 and 2. If the
  // linker's result got through there, the 3 would give it away.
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
      {"linked silently",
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
    // Two blanks follow the program's quoted name; `received` below starts at main.obj, so they
    // belong to neither part.
    s.os.commandLine = "\"C:\\VB98\\LINK.EXE\"  main.obj /OUT:app.exe";
    s.os.linker.wait = c.wait;
    // The linker can't be started and the system's code is 2, which becomes the exit code and the
    // number in the message.
    if (std::string(c.name) == "failed") s.os.linker.startError = 2;
    if (std::string(c.name) == "linked") s.os.linker.output = "LINK : warning LNK4089\r\n";
    if (!c.config.empty()) s.os.AddFile("C:\\work\\Quillmere.inf", c.config);
    s.os.answers = {c.answer};
    EXPECT_EQ(Main(s.os), c.exitCode) << c.name;
    const std::vector<LinkRecord> records = LoadRecords(s.os, 10).records;
    // Exactly one record for each run, including those where no linker was started.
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
    // The box's text, its line breaks as LF; the linker's output when it had a log.
    if (std::string(c.name) == "failed") {
      EXPECT_EQ(r.message,
                "Error launching 'C:\\nowhere.exe':\n\n2 - The system cannot find the file "
                "specified.\nLinker= in [Options] is set in line 2 of C:\\work\\Quillmere.inf. "
                "QuillmereTool check --last tells more.");
    } else if (std::string(c.name) != "timed out") {
      EXPECT_EQ(r.message, std::nullopt) << c.name;
    }
    // The linker's lines in the log; none written, none kept (as without a log).
    EXPECT_EQ(r.outputTail.has_value(), std::string(c.name) == "linked") << c.name;
  }
}

TEST(MainRecord, NamesEachPlaceAndEachChange) {
  RecordSystem s;
  s.os.commandLine = "LINK.EXE C:\\proj\\main.obj /OUT:app.exe /OPT:REF";
  // The removal rule says /OPT and the token is /OPT:REF: the option's name alone is enough to
  // match, while the record keeps the whole token.
  s.os.AddFile("C:\\VB98\\Quillmere.inf", "[ReplaceOpt]\nOUT=new.exe\n[Remove]\n1=/OPT\n");
  Main(s.os);
  const std::vector<LinkRecord> records = LoadRecords(s.os, 1).records;
  ASSERT_EQ(records.size(), 1u);
  const LinkRecord& r = records[0];
  // The object's folder comes first, then the current one, then the program's. The list ends at
  // the place where the file was found.
  EXPECT_EQ(r.searched, (std::vector<SearchedPlace>{{"C:\\proj\\Quillmere.inf", false},
                                                    {"C:\\work\\Quillmere.inf", false},
                                                    {"C:\\VB98\\Quillmere.inf", true}}));
  EXPECT_EQ(r.config, "C:\\VB98\\Quillmere.inf");
  // Positions count from 0 behind the program's name: main.obj is 0, so /OUT stands at 1 both
  // before and after. The removed token reports index 2, the place it had.
  EXPECT_EQ(r.changes,
            (std::vector<RecordedChange>{{"ReplaceOpt", "OUT", "/OUT:app.exe", "/OUT:new.exe", 1},
                                         {"Remove", "1", "/OPT:REF", std::nullopt, 2}}));
  EXPECT_EQ(r.linker, "C:\\VB98\\LINK0.EXE");
  EXPECT_EQ(r.commandLine, "C:\\proj\\main.obj /OUT:new.exe");
  // The log lies beside the Quillmere.inf that was used, not in the current folder C:\work.
  EXPECT_EQ(r.log, "C:\\VB98\\Link.log");
}

// A Quillmere.inf that another program never stops writing: the link goes
// ahead once the wait has run out, and says so in its record and, with
// nobody to see a box, on standard error.
TEST(MainRecord, TellsOfAFileStillBeingWritten) {
  for (const bool attended : {true, false}) {
    SCOPED_TRACE(attended ? "attended" : "unattended");
    RecordSystem s;
    s.os.commandLine = "LINK.EXE main.obj";
    s.os.interactiveDesktop = attended;
    s.os.AddFile("C:\\work\\Quillmere.inf");
    // A new version every 10 ms up to 2990, well past the 2000 ms of the wait, so the file never
    // comes to rest. Each version carries its own time in the option it appends, which tells later
    // which one was used.
    for (uint32_t at = 0; at < 3000; at += 10)
      s.os.fileEvents.push_back(
          {at, "C:\\work\\Quillmere.inf",
           "[Options]\nRedirect=0\n[Append]\n1=/V" + std::to_string(at) + "\n"});
    Main(s.os);
    ASSERT_EQ(s.os.started.size(), 1u);
    // /V2000 shows that the link used the version written as the wait ran out, and not the one it
    // saw first.
    EXPECT_EQ(s.os.started[0].commandLine, "\"C:\\VB98\\LINK0.EXE\" main.obj /V2000");
    const std::vector<LinkRecord> records = LoadRecords(s.os, 1).records;
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].configWaitMs, 2000u);
    EXPECT_FALSE(records[0].configRested);
    EXPECT_TRUE(s.os.boxes.empty()) << "a box would hold the link up";
    EXPECT_EQ(s.os.stdErrorText,
              attended ? ""
                       : "Quillmere: C:\\work\\Quillmere.inf was still being written after 2000 "
                         "ms; the link went ahead with the last version of it that was read "
                         "whole. If the link should use the finished file, link again once the "
                         "file is saved.\r\n");
  }
}

// The record changes nothing of the link: the same exit code, the same log,
// the same boxes, with it written, off, or impossible to write.
TEST(MainRecord, TheLinkIsTheSameWithoutIt) {
  // Gives back everything a user could notice of the link as one tuple: exit code, the log's
  // content, the boxes' texts and the number of processes started. `setUp` comes last before Main,
  // so the runs differ in nothing else.
  const auto run = [](void (*setUp)(FakePlatform&)) {
    RecordSystem s;
    s.os.commandLine = "LINK.EXE main.obj";
    // Verbose=1 makes Quillmere show a box, so that the comparison of the boxes has something to
    // compare.
    s.os.AddFile("C:\\work\\Quillmere.inf", "[Options]\nVerbose=1\n[Append]\n1=/X\n");
    s.os.linker = {0, {ProcessWait::Outcome::kExited, 7, 0}, "linker output\n"};
    setUp(s.os);
    const uint32_t exitCode = Main(s.os);
    std::vector<std::string> boxes;
    for (const FakePlatform::Box& box : s.os.boxes) boxes.push_back(box.text);
    return std::make_tuple(exitCode, s.os.disk[s.os.Key("C:\\work\\Link.log")].content, boxes,
                           s.os.started.size());
  };
  const auto on = run([](FakePlatform&) {});
  // Pins the first run to the linker's exit code 7. Otherwise runs that all failed in the same way
  // would still be equal and the test would pass.
  EXPECT_EQ(std::get<0>(on), 7u);
  EXPECT_EQ(run([](FakePlatform& os) { os.environment[kHistoryVariable] = "0"; }), on);
  EXPECT_EQ(run([](FakePlatform& os) { os.AddFile("C:\\users\\me\\AppData\\Local\\Quillmere"); }),
            on);
  EXPECT_EQ(run([](FakePlatform& os) { os.writeNewFileError = 112; }), on);
}

}  // namespace
}  // namespace quillmere
