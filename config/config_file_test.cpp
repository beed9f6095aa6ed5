#include "config/config_file.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/by_name.h"
#include "platform/double_byte_samples.h"
#include "platform/fake_platform.h"

namespace quillmere {
namespace {

// A run whose command line is `cmdLine`; current directory C:\work, program C:\VB98\LINK.EXE.
struct LinkRun {
  explicit LinkRun(const std::string& cmdLine) { tokens.Tokenize(cmdLine); }
  // The path of the file found, empty when none.
  std::string Find() {
    const ConfigSearch search = FindConfigFile(os, tokens, R"(C:\VB98\)");
    return search.file ? search.file->Path() : std::string();
  }
  FakePlatform os;
  TokenList tokens;
};

struct SearchCase {
  const char* name;
  const char* cmdLine;
  std::vector<std::string> files;
  const char* expected;  // empty: not found
  // Files at candidate places that are not ordinary files: hidden, system, folder.
  std::vector<std::pair<std::string, FakePlatform::File>> passedOver = {};
  std::vector<std::string> badPaths = {};
};

TEST(FindConfigFile, SearchesBesideInputsThenCurrentThenExecutableDirectory) {
  const SearchCase cases[] = {
      {"second input's directory wins over the current directory",
       R"(C:\a\x.obj C:\b\y.obj)",
       {R"(C:\b\Quillmere.inf)", R"(C:\work\Quillmere.inf)"},
       R"(C:\b\Quillmere.inf)"},
      {"beside the input wins over the current directory",
       R"(C:\a\x.obj)",
       {R"(C:\a\Quillmere.inf)", R"(C:\work\Quillmere.inf)"},
       R"(C:\a\Quillmere.inf)"},
      {"an option's value is never a candidate",
       R"(/OUT:C:\proj\app.exe)",
       {R"(C:\proj\Quillmere.inf)"},
       ""},
      {"the token / has no option name and counts as a file",
       "/",
       {R"(C:\Quillmere.inf)", R"(C:\VB98\Quillmere.inf)"},
       R"(C:\Quillmere.inf)"},
      {"a bare name lies in the current directory",
       "kernel32.lib",
       {R"(C:\work\Quillmere.inf)"},
       R"(C:\work\Quillmere.inf)"},
      {"an empty token points at the root of the current drive",
       R"("")",
       {R"(\Quillmere.inf)", R"(C:\VB98\Quillmere.inf)"},
       R"(\Quillmere.inf)"},
      {"empty list: current directory",
       "",
       {R"(C:\work\Quillmere.inf)"},
       R"(C:\work\Quillmere.inf)"},
      {"empty list: executable directory",
       "",
       {R"(C:\VB98\Quillmere.inf)"},
       R"(C:\VB98\Quillmere.inf)"},
      {"the name does not follow the executable's", "", {R"(C:\VB98\LINK.inf)"}, ""},
      {"a hidden file does not count",
       "",
       {R"(C:\VB98\Quillmere.inf)"},
       R"(C:\VB98\Quillmere.inf)",
       {{R"(C:\work\Quillmere.inf)", {.content = "", .hidden = true}}}},
      {"a system file does not count",
       "",
       {R"(C:\VB98\Quillmere.inf)"},
       R"(C:\VB98\Quillmere.inf)",
       {{R"(C:\work\Quillmere.inf)", {.content = "", .system = true}}}},
      {"a folder of that name does not count",
       "",
       {R"(C:\VB98\Quillmere.inf)"},
       R"(C:\VB98\Quillmere.inf)",
       {{R"(C:\work\Quillmere.inf)", {.content = "", .directory = true}}}},
      {"a token without a path is passed over",
       R"(bad.obj C:\b\y.obj)",
       {R"(C:\b\Quillmere.inf)"},
       R"(C:\b\Quillmere.inf)",
       {},
       {"bad.obj"}},
      {"nothing anywhere", R"(C:\a\x.obj /DEBUG)", {}, ""},
  };
  for (const SearchCase& c : cases) {
    SCOPED_TRACE(c.name);
    LinkRun run(c.cmdLine);
    for (const std::string& f : c.files) run.os.AddFile(f);
    for (const auto& [path, file] : c.passedOver) {
      run.os.AddFile(path);
      *run.os.FindFile(path) = file;
    }
    for (const std::string& p : c.badPaths) run.os.fullPathFailures[p] = 123;
    EXPECT_EQ(run.Find(), c.expected);
  }
}

// Objects on another drive than the current one find the file beside them,
// whatever the drive's letter and its case.
TEST(FindConfigFile, FindsTheFileBesideObjectsOnAnyDrive) {
  const struct {
    const char* name;
    const char* cmdLine;
    const char* file;
  } cases[] = {
      {"drive D:", R"(D:\proj\form1.obj)", R"(D:\proj\Quillmere.inf)"},
      {"a lower-case drive letter", R"(d:\proj\form1.obj)", R"(D:\proj\Quillmere.inf)"},
      {"drive Z:, where Wine shows the Unix root", R"("Z:\home\me\My Project\Form1.OBJ")",
       R"(Z:\home\me\My Project\Quillmere.inf)"},
      {"drive A:", R"(A:\form1.obj)", R"(A:\Quillmere.inf)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    LinkRun run(c.cmdLine);
    run.os.AddFile(c.file);
    run.os.AddFile(R"(C:\work\Quillmere.inf)");
    EXPECT_EQ(run.os.Key(run.Find()), run.os.Key(c.file));
  }
}

TEST(FindConfigFile, NoCurrentDirectoryFallsBackToExecutableDirectory) {
  LinkRun run("");
  run.os.currentDirectory.reset();
  run.os.AddFile(R"(C:\VB98\Quillmere.inf)");
  EXPECT_EQ(run.Find(), R"(C:\VB98\Quillmere.inf)");
}

// Every place is listed once, in the order it was asked about, so that a
// record of the link can say where the file was looked for.
TEST(FindConfigFile, ListsEachPlaceOnceInOrder) {
  struct Case {
    const char* name;
    const char* cmdLine;
    std::vector<std::string> files;
    std::vector<SearchedPlace> searched;
  };
  const Case cases[] = {
      {"objects in one folder ask about it once, then the other places",
       R"(C:\p\a.obj C:\p\b.obj /OUT:C:\o\x.exe C:\p\c.obj kernel32.lib)",
       {},
       {{R"(C:\p\Quillmere.inf)", false},
        {R"(C:\work\Quillmere.inf)", false},
        {R"(C:\VB98\Quillmere.inf)", false}}},
      {"the search stops at the first file found",
       R"(C:\p\a.obj C:\q\b.obj C:\r\c.obj)",
       {R"(C:\q\Quillmere.inf)", R"(C:\r\Quillmere.inf)"},
       {{R"(C:\p\Quillmere.inf)", false}, {R"(C:\q\Quillmere.inf)", true}}},
      {"the current folder, already asked about beside an input file",
       R"(C:\work\a.obj)",
       {R"(C:\VB98\Quillmere.inf)"},
       {{R"(C:\work\Quillmere.inf)", false}, {R"(C:\VB98\Quillmere.inf)", true}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LinkRun run(c.cmdLine);
    for (const std::string& f : c.files) run.os.AddFile(f);
    EXPECT_EQ(FindConfigFile(run.os, run.tokens, R"(C:\VB98\)").searched, c.searched);
  }
}

// Going on past the file found asks about the same places in the same order,
// each once, and finds the files behind it that a link never reads.
TEST(EveryConfigPlace, GoesOnPastTheFileTheLinkReads) {
  LinkRun run(R"(C:\p\a.obj C:\q\b.obj C:\q\c.obj C:\r\d.obj)");
  for (const char* f :
       {R"(C:\q\Quillmere.inf)", R"(C:\r\Quillmere.inf)", R"(C:\VB98\Quillmere.inf)"})
    run.os.AddFile(f);
  EXPECT_EQ(EveryConfigPlace(run.os, run.tokens, R"(C:\VB98\)"),
            (std::vector<SearchedPlace>{{R"(C:\p\Quillmere.inf)", false},
                                        {R"(C:\q\Quillmere.inf)", true},
                                        {R"(C:\r\Quillmere.inf)", true},
                                        {R"(C:\work\Quillmere.inf)", false},
                                        {R"(C:\VB98\Quillmere.inf)", true}}));
  EXPECT_EQ(run.Find(), R"(C:\q\Quillmere.inf)");
}

// Objects whose names start or end with a character whose second byte is
// 0x5C, and folders ending in one, are searched as under a single-byte code page.
using DoubleByteSearch = ::testing::TestWithParam<DoubleByteSample>;

TEST_P(DoubleByteSearch, FindsTheFileBesideObjectsAndInFoldersOfSuchNames) {
  const SearchCase cases[] = {
      {"beside objects named with such characters",
       R"(C:\proj\<display>.OBJ C:\proj\<sort>.OBJ C:\proj\<function>.OBJ)",
       {R"(C:\proj\Quillmere.inf)"},
       R"(C:\proj\Quillmere.inf)"},
      {"in a folder ending in one",
       R"("C:\My Project\VB<so>\<front>.obj")",
       {R"(C:\My Project\VB<so>\Quillmere.inf)"},
       R"(C:\My Project\VB<so>\Quillmere.inf)"},
      {"a current directory ending in one",
       R"(C:\a\<display>.OBJ)",
       {R"(C:\VB<pre>\Quillmere.inf)"},
       R"(C:\VB<pre>\Quillmere.inf)"},
  };
  const DoubleByteSample& sample = GetParam();
  for (const SearchCase& c : cases) {
    SCOPED_TRACE(c.name);
    LinkRun run(Spell(sample, c.cmdLine));
    run.os.codePage = sample.codePage;
    run.os.currentDirectory = Spell(sample, R"(C:\VB<pre>)");
    for (const std::string& f : c.files) run.os.AddFile(Spell(sample, f));
    EXPECT_EQ(run.Find(), Spell(sample, c.expected));
  }
}

INSTANTIATE_TEST_SUITE_P(CodePages, DoubleByteSearch,
                         ::testing::Values(kSingleByte, kShiftJis, kGbk), ByName());

// The configuration file C:\proj\Quillmere.inf holding `ini`.
struct WithConfig {
  explicit WithConfig(const std::string& ini) { os.AddFile(R"(C:\proj\Quillmere.inf)", ini); }
  FakePlatform os;
  ConfigFile file{os, R"(C:\proj\Quillmere.inf)"};
};

TEST(ReadString, MissingOrEmptyValuesGiveTheDefault) {
  WithConfig run("[Options]\nOutFile=\nBlank=   \nLinker=C:\\x.exe\n");
  auto read = [&](const char* section, const char* key) {
    return run.file.ReadString(section, key, "dflt");
  };
  EXPECT_EQ(read("Options", "Linker"), R"(C:\x.exe)");
  EXPECT_EQ(read("OPTIONS", "linker"), R"(C:\x.exe)");
  EXPECT_EQ(read("Options", "OutFile"), "dflt");
  EXPECT_EQ(read("Options", "Blank"), "dflt");
  EXPECT_EQ(read("Options", "Missing"), "dflt");
  EXPECT_EQ(read("Other", "Linker"), "dflt");
  run.os.disk.clear();  // the file is gone
  EXPECT_EQ(read("Options", "Linker"), "dflt");
}

TEST(ReadString, LongValueIsCutTo1023Characters) {
  const std::string value(1500, 'v');
  WithConfig run("[Options]\nLinker=" + value + "\n");
  EXPECT_EQ(run.file.ReadString("Options", "Linker", ""), value.substr(0, 1023));
}

// The line of the key whose value a link read, for the reports that name it.
TEST(LineOf, NamesTheLineOfTheKeyTheReaderTook) {
  const std::string text =
      "; Quillmere.inf\r\n[Options]\r\nverbose\r\nVerbose=1\r\nLinker = \"C:\\x.exe\"\r\n"
      "OutFile=\r\n[options]\r\nRedirect=0\n[Append]\r1=a.obj\r1=b.obj\r\n";
  struct Case {
    const char* section;
    const char* key;
    std::optional<int> line;
  };
  const Case cases[] = {
      {"OPTIONS", "LINKER", 5},
      {"Append", "1", 10},                    // the first of two, behind a CR alone
      {"Options", "Verbose", std::nullopt},   // a line without "=" hides line 4: the default
      {"Options", "OutFile", std::nullopt},   // empty: the default
      {"Options", "Redirect", std::nullopt},  // in a second section of the name
      {"Options", "ShowCmd", std::nullopt},
  };
  WithConfig run(text);
  for (const Case& c : cases) EXPECT_EQ(run.file.LineOf(c.section, c.key), std::nullopt) << c.key;
  ASSERT_TRUE(run.file.TakeSnapshot().result.ok);
  for (const Case& c : cases) EXPECT_EQ(run.file.LineOf(c.section, c.key), c.line) << c.key;
}

// Beyond plain ASCII the reader itself answers; a line is named only where
// the model gives the value it gave.
TEST(LineOf, OnlyWhereTheModelGivesWhatTheReaderGave) {
  struct OtherReader : FakePlatform {
    std::string ProfileString(const std::string&, const std::string&, const std::string&) override {
      return answer;
    }
    std::string answer;
  };
  for (const char* answer : {"caf\xe9", "cafe"}) {
    OtherReader os;
    os.answer = answer;
    os.AddFile(R"(C:\proj\Quillmere.inf)", "[Options]\nLinker=caf\xe9\n");
    ConfigFile file(os, R"(C:\proj\Quillmere.inf)");
    ASSERT_TRUE(file.TakeSnapshot().result.ok);
    EXPECT_EQ(file.LineOf("Options", "Linker"),
              std::string(answer) == "cafe" ? std::nullopt : std::optional<int>(2));
  }
}

TEST(TakeSnapshot, EveryLaterReadAnswersFromTheOneVersionTaken) {
  // Plain ASCII is read in memory; a text beyond it through the reader, from
  // a private copy made on the first read.
  const std::pair<std::string, int> cases[] = {{"C:\\first.exe", 0}, {"C:\\caf\xe9.exe", 1}};
  for (const auto& [linker, copies] : cases) {
    SCOPED_TRACE(linker);
    WithConfig run("[Options]\nLinker=" + linker + "\n");
    ASSERT_TRUE(run.file.TakeSnapshot().result.ok);
    run.os.FindFile(R"(C:\proj\Quillmere.inf)")->content = "[Options]\nLinker=C:\\second.exe\n";
    const ConfigFile copy = run.file;  // copies read the same version
    EXPECT_EQ(copy.ReadString("Options", "Linker", ""), linker);
    EXPECT_EQ(run.file.ReadString("Options", "Linker", ""), linker);
    EXPECT_EQ(run.file.Path(), R"(C:\proj\Quillmere.inf)");
    EXPECT_EQ(run.os.copiesMade, copies);
  }
}

TEST(TakeSnapshot, ThePrivateCopyGoesWithTheLastReader) {
  FakePlatform os;
  os.AddFile(R"(C:\proj\Quillmere.inf)", "[Options]\nVerbose=1\n[ReplaceObj]\ncaf\xe9.obj=x\n");
  {
    ConfigFile file(os, R"(C:\proj\Quillmere.inf)");
    ASSERT_TRUE(file.TakeSnapshot().result.ok);
    EXPECT_TRUE(file.ReadBool("Options", "Verbose", false));
    EXPECT_EQ(os.disk.size(), 2u);
  }
  EXPECT_EQ(os.disk.size(), 1u);
  EXPECT_TRUE(os.FindFile(R"(C:\proj\Quillmere.inf)"));
}

// Another program at work on the file, by the fake's clock (which only the
// snapshot's pauses move on): the version a link reads, how long it waited,
// and whether the file had rested by then.
struct WriterCase {
  const char* name;
  std::optional<uint32_t> writtenAt;  // of the file as the link finds it; none: long ago
  bool writerHeld;                    // as the link finds it
  std::vector<FakePlatform::FileEvent> writes;
  const char* linker;  // what the version reads as Linker
  uint32_t waitedMs;
  bool rested;
};

constexpr const char* kInf = R"(C:\proj\Quillmere.inf)";
const std::string kA = "[Options]\nLinker=A\n", kB = "[Options]\nLinker=B\n";

FakePlatform::FileEvent Write(uint32_t at, std::string content, bool held = false) {
  return {at, kInf, std::move(content), held};
}

// A writer that never rests: a new version every 10 ms, each a whole one.
std::vector<FakePlatform::FileEvent> EndlessWrites(const std::string& extra) {
  std::vector<FakePlatform::FileEvent> writes;
  for (uint32_t at = 0; at < 5000; at += 10)
    writes.push_back(Write(at, (at % 20 ? kA : kB) + extra));
  return writes;
}

TEST(TakeSnapshot, WaitsForTheFileToRestWhileAnotherProgramWritesIt) {
  const WriterCase cases[] = {
      {"untouched: read at once", std::nullopt, false, {}, "A", 0, true},
      {"written just now: once it has stayed so for the quiet time", 0, false, {}, "A", 250, true},
      {"held by a writer though written long ago: until it lets go and the file rests",
       std::nullopt,
       true,
       {Write(100, kB)},
       "B",
       350,
       true},
      {"truncated, a few bytes, a pause, the rest",
       std::nullopt,
       false,
       {Write(0, "", true), Write(2, kB.substr(0, 12), true), Write(4, kB)},
       "B",
       260,
       true},
      {"lines appended apart, the file let go between them",
       std::nullopt,
       false,
       {Write(0, "[Options]\n"), Write(10, "[Options]\nLinker=C\n"), Write(20, kB)},
       "B",
       270,
       true},
      {"emptied for 50 ms", std::nullopt, false, {Write(0, ""), Write(50, kB)}, "B", 300, true},
      {"left empty for 600 ms by an editor",
       std::nullopt,
       false,
       {Write(0, ""), Write(600, kB)},
       "B",
       850,
       true},
      {"empty for a whole second is empty",
       std::nullopt,
       false,
       {Write(0, "")},
       "dflt",
       1000,
       true},
      {"held without read sharing for a moment",
       std::nullopt,
       false,
       {{0, kInf, kA, false, 32}, {30, kInf, kB, false, 0}},
       "B",
       280,
       true},
      // A file system whose clock runs ahead: the wait times the file itself.
      {"written ahead of the clock", 100000, false, {}, "A", 250, true},
      {"a writer that never rests: the last whole version when the wait runs out", std::nullopt,
       false, EndlessWrites(""), "B", 2000, false},
      {"held from then on with half a version: the last one read whole",
       std::nullopt,
       false,
       {Write(0, kB), Write(100, kA.substr(0, 15), true)},
       "B",
       2000,
       false},
      {"never past the link's own time limit", std::nullopt, false,
       EndlessWrites("LinkerTimeout=500\n"), "B", 500, false},
  };
  for (const WriterCase& c : cases) {
    SCOPED_TRACE(c.name);
    WithConfig run(kA);
    run.os.FindFile(kInf)->writtenAt = c.writtenAt;
    run.os.FindFile(kInf)->writerHeld = c.writerHeld;
    run.os.fileEvents.assign(c.writes.begin(), c.writes.end());
    const SnapshotTaken taken = run.file.TakeSnapshot();
    ASSERT_TRUE(taken.result.ok);
    EXPECT_EQ(run.file.ReadString("Options", "Linker", "dflt"), c.linker);
    EXPECT_EQ(taken.waitedMs, c.waitedMs);
    EXPECT_EQ(taken.rested, c.rested);
  }
}

// Asking keeps a program that opens the file for writing just then out of
// it: an untouched file is read once, asking; a file being saved is asked
// about only once it may have rested.
TEST(TakeSnapshot, AsksForWritersOnlyWhenTheFileMayHaveRested) {
  WithConfig untouched(kA);
  ASSERT_TRUE(untouched.file.TakeSnapshot().result.ok);
  EXPECT_EQ(untouched.os.writerQuestions, 1);
  EXPECT_TRUE(untouched.os.sleeps.empty());

  WithConfig saved(kA);
  saved.os.fileEvents = {Write(0, "", true), Write(40, kB.substr(0, 12), true), Write(80, kB)};
  const SnapshotTaken taken = saved.file.TakeSnapshot();
  EXPECT_EQ(taken.waitedMs, 330u);
  EXPECT_EQ(saved.os.writerQuestions, 2) << "the first read and the last";
}

TEST(TakeSnapshot, AReadThatMovedOrAWriterNeverCountsAsWhole) {
  // Every read moved under a writer, or was made while one held the file.
  for (const bool held : {false, true}) {
    WithConfig run("");
    for (int i = 0; i < 500; ++i) {
      FileContent read{
          {true, 0}, "[Options]\nLinker=" + std::to_string(i) + "\n", !held, held, 5000};
      run.os.scriptedReads.push_back(read);
    }
    // The first one found whole comes after them.
    run.os.scriptedReads.push_back({{true, 0}, kB, false, false, 0});
    const SnapshotTaken taken = run.file.TakeSnapshot();
    EXPECT_FALSE(taken.rested);
    EXPECT_EQ(taken.waitedMs, 2000u);
    EXPECT_EQ(run.file.ReadString("Options", "Linker", ""), "200") << "the last read, whole or not";
  }
}

TEST(TakeSnapshot, FailsAsTheFileCannotBeRead) {
  for (const uint32_t error : {5u, 32u}) {
    SCOPED_TRACE(error);
    WithConfig run("[Options]\n");
    run.os.FindFile(kInf)->readError = error;
    const SnapshotTaken taken = run.file.TakeSnapshot();
    EXPECT_FALSE(taken.result.ok);
    EXPECT_EQ(taken.result.error, error);
    // Held without read sharing: tried again until the wait runs out.
    EXPECT_EQ(run.os.now, error == 32 ? 2000u : 0u);
    EXPECT_EQ(run.os.copiesMade, 0);
  }
}

TEST(TakeSnapshot, WithoutAPrivateCopyTheFileItselfIsRead) {
  WithConfig run("[Options]\nLinker=A\n; caf\xe9\n");
  run.os.tempDirectory.reset();
  ASSERT_TRUE(run.file.TakeSnapshot().result.ok);
  run.os.FindFile(R"(C:\proj\Quillmere.inf)")->content = "[Options]\nLinker=B\n";
  EXPECT_EQ(run.file.ReadString("Options", "Linker", ""), "B");
}

TEST(ConfigFolder, IsWorkedOutOnceAndPlacesBareNames) {
  WithConfig run("");
  EXPECT_EQ(run.file.Folder(), R"(C:\proj\)");
  EXPECT_EQ(run.file.Place("Link.log"), R"(C:\proj\Link.log)");
  EXPECT_EQ(run.file.Place(R"(logs\l.log)"), R"(logs\l.log)");
  EXPECT_EQ(run.file.Place("logs/l.log"), R"(C:\proj\logs/l.log)");
  // A folder the system cannot resolve leaves every name as written.
  run.os.fullPathFailures[R"(C:\proj\Quillmere.inf)"] = 123;
  const ConfigFile unresolved(run.os, R"(C:\proj\Quillmere.inf)");
  EXPECT_EQ(unresolved.Folder(), "");
  EXPECT_EQ(unresolved.Place("Link.log"), "Link.log");
}

// From the reader's own key list (before a snapshot) and from the snapshot's
// reading in memory alike.
TEST(KeyFilter, LetsThroughEveryNameTheReaderCouldMatch) {
  for (const bool snapshot : {false, true}) {
    SCOPED_TRACE(snapshot ? "snapshot" : "reader");
    WithConfig run(
        "[ReplaceObj]\nMain.obj=x\n  util.OBJ  = y\n;note.obj=z\nnokey\n=empty\n"
        "[ReplaceObj]\nsecond.obj=w\n");
    if (snapshot) {
      ASSERT_TRUE(run.file.TakeSnapshot().result.ok);
    }
    const KeyFilter keys = run.file.Keys("ReplaceObj");
    for (const char* name : {"main.obj", "MAIN.OBJ", "Util.obj", " main.obj", "main.obj\t",
                             ";note.obj", "caf\xe9.obj"})
      EXPECT_TRUE(keys.MayHold(name)) << name;
    for (const char* name : {"other.obj", "nokey", "second.obj", "main", "note.obj"})
      EXPECT_FALSE(keys.MayHold(name)) << name;
    // The reader lists a missing section as empty, as it does a section whose
    // first key has an empty name; in memory the two can be told apart.
    EXPECT_EQ(run.file.Keys("Missing").MayHold("main.obj"), !snapshot);
  }
}

TEST(KeyFilter, ListsThatCannotBeComparedLetEverythingThrough) {
  std::string many = "[ReplaceObj]\n";
  for (int i = 0; i < 3000; ++i) many += "a-rather-long-name-" + std::to_string(i) + ".obj=x\n";
  const char* cases[] = {"[ReplaceObj]\ncaf\xe9.obj=x\n", "[ReplaceObj]\n?.obj=x\n"};
  for (const char* ini : cases) {
    WithConfig run(ini);
    EXPECT_TRUE(run.file.Keys("ReplaceObj").MayHold("other.obj")) << ini;
  }
  WithConfig run(many);  // longer than the first buffer: read again into a larger one
  EXPECT_TRUE(run.file.Keys("ReplaceObj").MayHold("A-RATHER-LONG-NAME-2999.OBJ"));
  EXPECT_FALSE(run.file.Keys("ReplaceObj").MayHold("other.obj"));
}

TEST(TrimAtNul, CutsAtTheFirstNul) {
  EXPECT_EQ(TrimAtNul(std::string("ab\0cd\0", 6)), "ab");
  EXPECT_EQ(TrimAtNul("abc"), "abc");
  EXPECT_EQ(TrimAtNul(std::string("\0x", 2)), "");
}

TEST(ReadBool, NumbersAreFlagsAndOtherTextsGiveTheDefault) {
  struct Case {
    const char* value;
    bool expectedWithFalseDefault;
    bool expectedWithTrueDefault;
  };
  const Case cases[] = {
      {"1", true, true},    {"-1", true, true},         {"2", true, true},    {"0", false, false},
      {"-0", false, false}, {"+3", true, true},         {"yes", false, true}, {"on", false, true},
      {"", false, true},    {"1.5", false, true},       {"0x1", false, true}, {"- 1", false, true},
      {"1 2", false, true}, {"5000000000", true, true},  // beyond 32 bits: non-zero
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    WithConfig run(std::string("[Options]\nFlag=") + c.value + "\n");
    EXPECT_EQ(run.file.ReadBool("Options", "Flag", false), c.expectedWithFalseDefault);
    EXPECT_EQ(run.file.ReadBool("Options", "Flag", true), c.expectedWithTrueDefault);
  }
}

TEST(ParseWholeNumber, AcceptsSignedDecimalsWithinInt32) {
  struct Case {
    const char* text;
    bool ok;
    int32_t value;
  };
  const Case cases[] = {
      {"60000", true, 60000},
      {" \t-1 ", true, -1},
      {"+0", true, 0},
      {"2147483647", true, INT32_MAX},
      {"-2147483648", true, INT32_MIN},
      {"000000000000000000000042", true, 42},
      {"2147483648", false, 0},
      {"-2147483649", false, 0},
      {"5000000000", false, 0},
      {"99999999999999999999999999", false, 0},
      {"", false, 0},
      {"  ", false, 0},
      {"+", false, 0},
      {"abc", false, 0},
      {"12abc", false, 0},
      {"1e3", false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    int32_t value = 7;
    EXPECT_EQ(ParseWholeNumber(c.text, value), c.ok);
    EXPECT_EQ(value, c.ok ? c.value : 7);
  }
}

}  // namespace
}  // namespace quillmere
