#include "tool/installer/installer.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "platform/by_name.h"
#include "platform/double_byte_samples.h"
#include "platform/errors.h"
#include "platform/fake_platform.h"
#include "tool/common/fake_tool_system.h"
#include "tool/installer/installer_states.h"

namespace quillmere {
namespace {

constexpr const char* kTools = "C:\\Tools";
constexpr const char* kVb = "C:\\VB98";
constexpr const char* kLink = "C:\\VB98\\LINK.EXE";
constexpr const char* kLink0 = "C:\\VB98\\LINK0.EXE";

// The two entries differ in their bytes, so comparing an entry after a command shows which program
// now lies under a name.
const FakeToolSystem::Entry kRealLinker = FakeToolSystem::Plain("real linker bytes");
const FakeToolSystem::Entry kStandIn = FakeToolSystem::StandIn("stand-in bytes", "1.2.3");

// The tool with Quillmere.exe beside it, and a folder with the real linker.
class InstallerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    sys.Add(kTools, FakeToolSystem::Folder());
    sys.Add("C:\\Tools\\Quillmere.exe", kStandIn);
    sys.Add(kVb, FakeToolSystem::Folder());
    sys.Add(kLink, kRealLinker);
  }
  void Installed() {
    sys.disk.erase("C:\\VB98\\LINK.EXE");
    sys.Add(kLink, kStandIn);
    sys.Add(kLink0, kRealLinker);
  }
  int Install() { return static_cast<int>(quillmere::Install(sys, os, kTools, kVb)); }
  int Uninstall() { return static_cast<int>(quillmere::Uninstall(sys, os, kTools, kVb)); }

  FakeToolSystem sys;
  FakePlatform& os = sys;  // one system: the platform's calls read the same files
};

TEST_F(InstallerTest, InstallPutsTheStandInInFrontOfTheRealLinker) {
  EXPECT_EQ(Install(), 0) << sys.err;
  ASSERT_TRUE(sys.Find(kLink0));
  EXPECT_EQ(*sys.Find(kLink0), kRealLinker);
  EXPECT_EQ(*sys.Find(kLink), kStandIn);
  EXPECT_EQ(sys.disk.size(), 5u) << "no scratch file may be left";
  EXPECT_NE(sys.out.find("Installed Quillmere 1.2.3 in C:\\VB98"), std::string::npos) << sys.out;
}

TEST_F(InstallerTest, InstallingAgainChangesNothing) {
  Installed();
  const auto before = sys.disk;
  EXPECT_EQ(Install(), 0);
  EXPECT_EQ(sys.disk, before);
  // An equal disk would also result from changes that were undone; the count shows that not even a
  // write probe was made.
  EXPECT_EQ(sys.changes, 0);
  EXPECT_NE(sys.out.find("already installed"), std::string::npos) << sys.out;
}

// Over a newer Quillmere the older one is installed as asked, and said so:
// no "Updated" for a step back.
TEST_F(InstallerTest, InstallOverANewerQuillmereSaysItReplacedItWithTheOlder) {
  const struct {
    const char* installed;
    const char* says;
  } cases[] = {
      {"1.10.0",
       "Replaced Quillmere 1.10.0 with the older 1.2.3 in C:\\VB98: LINK.EXE is "
       "Quillmere 1.2.3, the real linker LINK0.EXE is unchanged.\n"},
      {"2.0", "Replaced Quillmere 2.0 with the older 1.2.3 in C:\\VB98"},
      {"1.2.2",
       "Updated Quillmere 1.2.2 to 1.2.3 in C:\\VB98: LINK.EXE is the new Quillmere, "
       "the real linker LINK0.EXE is unchanged.\n"},
      {"1.2", "Updated Quillmere 1.2 to 1.2.3 in C:\\VB98"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.installed);
    Installed();
    sys.disk.erase("C:\\VB98\\LINK.EXE");
    sys.Add(kLink, FakeToolSystem::StandIn("other bytes", c.installed));
    sys.out.clear();
    EXPECT_EQ(Install(), 0) << sys.err;
    EXPECT_EQ(*sys.Find(kLink), kStandIn);
    EXPECT_NE(sys.out.find(c.says), std::string::npos) << sys.out;
  }
}

// The start of a copy is left by a killed install once it has rested for a
// minute; before, another install may be writing it, and it stays.
TEST_F(InstallerTest, InstallRemovesABrokenOffCopyOnceItHasRested) {
  Installed();
  for (const uint32_t age : {59000u, 61000u}) {
    SCOPED_TRACE(age);
    os.now = 100000;
    FakeToolSystem::Entry part = FakeToolSystem::Plain("stand-in by");
    part.writtenAt = os.now - age;
    sys.Add("C:\\VB98\\LINK.EXE.quillmere-new", part);
    EXPECT_EQ(Install(), 0) << sys.err;
    EXPECT_EQ(sys.Find("C:\\VB98\\LINK.EXE.quillmere-new") != nullptr, age < 60000);
    EXPECT_EQ(*sys.Find(kLink), kStandIn);
  }
}

TEST_F(InstallerTest, UninstallPutsTheRealLinkerBack) {
  Installed();
  EXPECT_EQ(Uninstall(), 0) << sys.err;
  EXPECT_EQ(*sys.Find(kLink), kRealLinker);
  EXPECT_FALSE(sys.Find(kLink0));
  EXPECT_EQ(sys.disk.size(), 4u) << "no scratch file may be left";
}

// A program whose version resource names it `product` and `internal`.
FakeToolSystem::Entry Named(const char* product, const char* internal) {
  FakeToolSystem::Entry e = kStandIn;
  e.version.productName = product;
  e.version.internalName = internal;
  return e;
}

// A folder that cannot be written in: the refusal leaves the files as they
// were and says why. (The refusals that the folder's files explain are among
// its states, below.)
struct RefusalCase {
  const char* name;
  // A plain function pointer, so the lambdas of the cases cannot capture anything: they get the
  // disk as their argument.
  void (*arrange)(FakeToolSystem&);
  bool uninstall;
  const char* reason;
};

class InstallerRefusal : public InstallerTest, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(InstallerRefusal, ChangesNothing) {
  GetParam().arrange(sys);
  // Taken after `arrange`, so that it holds the files of the case and not just those of SetUp.
  const auto before = sys.disk;
  EXPECT_EQ(GetParam().uninstall ? Uninstall() : Install(), 1);
  EXPECT_EQ(sys.disk, before);
  EXPECT_NE(sys.err.find(GetParam().reason), std::string::npos) << sys.err;
}

INSTANTIATE_TEST_SUITE_P(Cases, InstallerRefusal,
                         ::testing::Values(RefusalCase{"FolderNotWritable",
                                                       [](FakeToolSystem& s) { s.failing = {1}; },
                                                       false, "cannot write in C:\\VB98"},
                                           RefusalCase{"UninstallNotWritable",
                                                       [](FakeToolSystem& s) {
                                                         s.Add(kLink, kStandIn);
                                                         s.Add(kLink0, kRealLinker);
                                                         s.failing = {1};
                                                       },
                                                       true, "cannot write in C:\\VB98"}),
                         ByName());

// A change that fails midway is undone: afterwards the folder is as it was.
// Install makes four changes (write probe, copy, two renames), uninstall
// three before its last one, the removal of the old LINK.EXE.
class InstallFailsAt : public InstallerTest, public ::testing::WithParamInterface<int> {};

TEST_P(InstallFailsAt, IsRolledBack) {
  const auto before = sys.disk;
  sys.failing = {GetParam()};
  EXPECT_EQ(Install(), 1);
  EXPECT_EQ(sys.disk, before);
  EXPECT_NE(sys.err.find("Nothing was changed"), std::string::npos) << sys.err;
}

// Change 2 writes LINK.EXE.quillmere-new, 3 renames LINK.EXE to LINK0.EXE and 4 renames the copy
// to LINK.EXE. When 4 fails the real linker already has its other name, so the undo must rename it
// back and remove the copy before the disk compares equal.
INSTANTIATE_TEST_SUITE_P(Changes, InstallFailsAt, ::testing::Values(1, 2, 3, 4));

class UninstallFailsAt : public InstallerTest, public ::testing::WithParamInterface<int> {};

TEST_P(UninstallFailsAt, IsRolledBack) {
  Installed();
  const auto before = sys.disk;
  sys.failing = {GetParam()};
  EXPECT_EQ(Uninstall(), 1);
  EXPECT_EQ(sys.disk, before);
}

// Change 4 is left out because it is not rolled back: by then the real linker is LINK.EXE again,
// and a failure there is only a warning.
INSTANTIATE_TEST_SUITE_P(Changes, UninstallFailsAt, ::testing::Values(1, 2, 3));

// When the undo fails as well, the folder has no LINK.EXE and the real linker stays under its
// other name. The message must then give the rename that repairs it.
TEST_F(InstallerTest, FailedRollbackSaysWhereTheRealLinkerIs) {
  sys.failing = {4, 5};  // putting the stand-in in place, then renaming back
  EXPECT_EQ(Install(), 1);
  ASSERT_TRUE(sys.Find(kLink0));
  EXPECT_EQ(*sys.Find(kLink0), kRealLinker);
  EXPECT_NE(sys.err.find("The real linker is C:\\VB98\\LINK0.EXE: rename it to LINK.EXE by hand"),
            std::string::npos)
      << sys.err;
}

TEST_F(InstallerTest, OldStandInThatCannotBeRemovedIsOnlyAWarning) {
  Installed();
  sys.failing = {4};
  // Links work again at this point, so the uninstall counts as done. The leftover is harmless to a
  // later install or uninstall, which removes it.
  EXPECT_EQ(Uninstall(), 0);
  EXPECT_EQ(*sys.Find(kLink), kRealLinker);
  EXPECT_NE(sys.out.find("LINK.EXE.quillmere-old could not be removed"), std::string::npos)
      << sys.out;
}

struct StatusCase {
  const char* name;
  void (*arrange)(FakeToolSystem&, FakePlatform&);
  const char* says;
  int exitCode = 0;  // 1: a link there fails
};

class StatusTest : public InstallerTest, public ::testing::WithParamInterface<StatusCase> {};

TEST_P(StatusTest, SaysWhatIsInstalled) {
  GetParam().arrange(sys, os);
  EXPECT_EQ(static_cast<int>(Status(sys, os, kVb)), GetParam().exitCode) << sys.out;
  EXPECT_NE(sys.out.find(GetParam().says), std::string::npos) << sys.out;
  // Status only reads: unlike the other two commands it may not even probe whether the folder can
  // be written in.
  EXPECT_EQ(sys.changes, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, StatusTest,
    ::testing::Values(
        // Only a file the search would find counts, so a hidden one does not.
        StatusCase{"ConfigurationBesideTheLinker",
                   [](FakeToolSystem&, FakePlatform& p) {
                     p.AddFile("C:\\VB98\\Quillmere.inf", "[Options]\n");
                   },
                   "Quillmere.inf lies beside it (C:\\VB98\\Quillmere.inf)"},
        // Every link that uses it fails: so links there fail.
        StatusCase{"ConfigurationBesideTheLinkerThatFailsEveryLink",
                   [](FakeToolSystem& s, FakePlatform&) {
                     s.Add(kLink, kStandIn);
                     s.Add(kLink0, kRealLinker);
                     // LinkerTimeout=0 stands on the second line of the file, after [Options],
                     // hence the (2) in the expected text. The exit code is 1 although both
                     // programs are in place.
                     s.Add("C:\\VB98\\Quillmere.inf",
                           FakeToolSystem::Plain("[Options]\nLinkerTimeout=0\nBogus=1\n"));
                   },
                   "C:\\VB98\\Quillmere.inf(2): error QM1013: LinkerTimeout=0 gives the linker no "
                   "time at all",
                   1},
        // Warnings alone fail no link: they are only pointed to.
        StatusCase{"ConfigurationBesideTheLinkerWithWarningsOnly",
                   [](FakeToolSystem& s, FakePlatform&) {
                     s.Add(kLink, kStandIn);
                     s.Add(kLink0, kRealLinker);
                     s.Add("C:\\VB98\\Quillmere.inf",
                           FakeToolSystem::Plain("[Options]\nBogus=1\n"));
                   },
                   "Quillmere.inf lies beside it (C:\\VB98\\Quillmere.inf): the environment names "
                   "VBAEXE6.LIB of this folder as an input file, so every project whose object "
                   "files have none beside them links with it, even over one in the current "
                   "folder.\n'QuillmereTool check \"C:\\VB98\\Quillmere.inf\"' lists what else it "
                   "finds there.\n"},
        StatusCase{"HiddenConfigurationDoesNotCount",
                   [](FakeToolSystem&, FakePlatform& p) {
                     // The last argument hides the file. Path and content are those of the first
                     // case, yet the report is the opposite.
                     p.AddFile("C:\\VB98\\Quillmere.inf", "[Options]\n", true);
                   },
                   "No Quillmere.inf lies beside it."}),
    ByName());

// Each row of the folder states, laid out as the fake's entries.
const FakeToolSystem::Entry kOlder = FakeToolSystem::StandIn("older bytes", "1.0.0");

FakeToolSystem::Entry EntryOf(FileIs file) {
  switch (file) {
    case FileIs::kRealLinker:
      return kRealLinker;
    case FileIs::kOtherProgram:  // shorter than the stand-in, yet no start of it
      return FakeToolSystem::Plain("mine");
    case FileIs::kQuillmere:
      return kStandIn;
    case FileIs::kOlderQuillmere:
      return kOlder;
    case FileIs::kOtherBuild:
      return FakeToolSystem::StandIn("other build's bytes", "1.2.3");
    case FileIs::kBrokenCopy:
      return FakeToolSystem::Plain("stand-in by");
    case FileIs::kProductOnly:
      return Named("Quillmere", "LINK");
    case FileIs::kInternalOnly:
      return Named("Linker", "Quillmere");
    case FileIs::kHeldRealLinker: {
      // Only reading fails, with error 32, the number the rows expect. The bytes stay in the
      // entry, so the comparison of the disks still shows that nothing touched it.
      FakeToolSystem::Entry held = kRealLinker;
      held.readError = kWin32SharingViolation;
      return held;
    }
  }
  // Every enumerator returns above; this serves a value outside the enum.
  return {};
}

// The tool's folder with the row's Quillmere.exe, and the linker folder with `files`.
void LayOut(FakeToolSystem& sys, const FolderStateRow& row, const FolderFiles& files) {
  // Builds the starting disk and the expected one alike, so the tool's folder is compared too. A
  // row without a Quillmere.exe leaves that folder empty.
  sys.Add(kTools, FakeToolSystem::Folder());
  if (row.besideTheTool) sys.Add("C:\\Tools\\Quillmere.exe", EntryOf(*row.besideTheTool));
  sys.Add(kVb, FakeToolSystem::Folder());
  for (const auto& [name, file] : files) sys.Add(std::string(kVb) + "\\" + name, EntryOf(file));
}

using FolderState = ::testing::TestWithParam<FolderStateRow>;

TEST_P(FolderState, IsRecognised) {
  const FolderStateRow& row = GetParam();
  FakeToolSystem sys;
  FakePlatform& os = sys;  // one system: the platform's calls read the same files
  LayOut(sys, row, row.before);
  const std::string command = row.command;
  const ToolExit code = command == "install"  ? Install(sys, os, kTools, kVb)
                        : command == "status" ? Status(sys, os, kVb)
                                              : Uninstall(sys, os, kTools, kVb);
  EXPECT_EQ(static_cast<int>(code), static_cast<int>(row.exitCode)) << sys.out << sys.err;
  FakeToolSystem expected;
  LayOut(expected, row, row.after.value_or(row.before));
  EXPECT_EQ(sys.disk, expected.disk) << "no file may change but those of the row";
  const std::string says = Spelled(row.says, {{"<folder>", kVb},
                                              {"<tool>", kTools},
                                              {"<version>", "1.2.3"},
                                              {"<older>", "1.0.0"},
                                              {"<bits>", "32"}});
  EXPECT_NE(Printed(row, sys.out, sys.err).find(says), std::string::npos) << sys.out << sys.err;
  if (command == "status") {
    EXPECT_EQ(sys.changes, 0);
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, FolderState, ::testing::ValuesIn(FolderStates()), ByName());

TEST_F(InstallerTest, UpdateThatCannotReplaceLinkChangesNothing) {
  Installed();
  sys.Add(kLink, kOlder);
  const auto before = sys.disk;
  sys.failing = {3};  // probe, copy, then the replacement
  EXPECT_EQ(Install(), 1);
  EXPECT_EQ(sys.disk, before);
  EXPECT_NE(sys.err.find("Nothing was changed"), std::string::npos) << sys.err;
}

// A tool folder and a linker folder whose names end in a character whose
// second byte is 0x5C: the files are looked for and placed inside them.
using DoubleByteInstall = ::testing::TestWithParam<DoubleByteSample>;

TEST_P(DoubleByteInstall, PlacesTheFilesInsideTheFolder) {
  const DoubleByteSample& sample = GetParam();
  FakeToolSystem sys;
  sys.codePage = sample.codePage;
  FakePlatform& os = sys;
  const std::string tools = Spell(sample, R"(C:\tools\<front>)");
  const std::string vb = Spell(sample, R"(C:\tools\VB<so>)");
  sys.Add(tools, FakeToolSystem::Folder());
  sys.Add(tools + R"(\Quillmere.exe)", kStandIn);
  sys.Add(vb, FakeToolSystem::Folder());
  sys.Add(vb + R"(\LINK.EXE)", kRealLinker);
  EXPECT_EQ(Install(sys, os, tools, vb), ToolExit::kDone) << sys.err;
  ASSERT_TRUE(sys.Find(vb + R"(\LINK0.EXE)"));
  EXPECT_EQ(*sys.Find(vb + R"(\LINK0.EXE)"), kRealLinker);
  EXPECT_EQ(*sys.Find(vb + R"(\LINK.EXE)"), kStandIn);
  EXPECT_EQ(sys.disk.size(), 5u) << "no file may lie beside the folder";
  EXPECT_EQ(Status(sys, os, vb), ToolExit::kDone);
  EXPECT_NE(sys.out.find("Quillmere 1.2.3 is installed in " + vb + ": the real linker is"),
            std::string::npos)
      << sys.out;
  EXPECT_EQ(Uninstall(sys, os, tools, vb), ToolExit::kDone) << sys.err;
  EXPECT_EQ(*sys.Find(vb + R"(\LINK.EXE)"), kRealLinker);
  EXPECT_FALSE(sys.Find(vb + R"(\LINK0.EXE)"));
}

INSTANTIATE_TEST_SUITE_P(CodePages, DoubleByteInstall,
                         ::testing::Values(kSingleByte, kShiftJis, kGbk), ByName());

}  // namespace
}  // namespace quillmere

namespace quillmere {
namespace {

// The start of a program file: the DOS header pointing at a PE header at 0x80.
std::string ProgramStart(uint16_t machine, std::string signature = std::string("PE\0\0", 4)) {
  std::string start(0x100, '\0');
  start[0] = 'M';
  start[1] = 'Z';
  start[0x3C] = static_cast<char>(0x80);
  start.replace(0x80, 4, signature);
  start[0x84] = static_cast<char>(machine & 0xFF);
  start[0x85] = static_cast<char>(machine >> 8);
  return start;
}

TEST(ProgramBitsTest, ReadsTheMachineOfThePeHeader) {
  EXPECT_EQ(ProgramBits(ProgramStart(0x014C)), 32u);
  EXPECT_EQ(ProgramBits(ProgramStart(0x8664)), 64u);
  EXPECT_EQ(ProgramBits(ProgramStart(0xAA64)), 0u) << "ARM64 is neither";
  EXPECT_EQ(ProgramBits(ProgramStart(0x014C, std::string("NE\0\0", 4))), 0u);
  // Cutting at 0x84 keeps the whole signature and drops the machine, so the length must be checked
  // past the signature too.
  EXPECT_EQ(ProgramBits(ProgramStart(0x014C).substr(0, 0x84)), 0u) << "cut before the machine";
  EXPECT_EQ(ProgramBits("real linker bytes"), 0u);
}

}  // namespace
}  // namespace quillmere
