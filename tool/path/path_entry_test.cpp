/*
 * Checks the editing of the PATH at two levels. The first tests call PathWithFolder and
 * PathWithoutFolder on plain texts with the default TextFolderKey, so no system is involved. The
 * PathCommands tests run AddToPath and RemoveFromPath against a fake system and look at the stored
 * value, the messages, and the order of lock, read, record, write, unlock and announce. Adding and
 * then removing has to give back the earlier value, and that round trip runs through both levels.
 */
#include "tool/path/path_entry.h"

#include <gtest/gtest.h>

#include "platform/by_name.h"
#include "tool/common/fake_tool_system.h"

namespace quillmere {
namespace {

// Has blanks and brackets in it, so the cases also show that these need no quotes in an entry and
// do not split it.
constexpr const char* kFolder = "C:\\Program Files (x86)\\Quillmere";

// One value of the PATH before and after adding kFolder; name labels the case in the test's
// output.
struct EditCase {
  const char* name;
  const char* before;
  const char* after;  // nullptr: nothing to add, an entry names the folder already
};

// Runs the one test below once for each EditCase, so a new spelling needs a new row and no new
// code.
class AddingTheFolder : public ::testing::TestWithParam<EditCase> {};

// Adding appends one entry and nothing else; taking it out again gives back
// every character of the value as it was.
TEST_P(AddingTheFolder, AppendsOneEntryThatRemovalTakesOutExactly) {
  const EditCase& c = GetParam();
  const std::optional<std::string> added = PathWithFolder(c.before, kFolder);
  if (c.after == nullptr) {
    // An entry that names the folder already gives nullopt and not an unchanged text, which is how
    // EditPath knows to write nothing.
    EXPECT_EQ(added, std::nullopt);
    return;
  }
  // ASSERT stops the case here on a mismatch, because the next line reads *added.
  ASSERT_EQ(added, std::string(c.after));
  EXPECT_EQ(PathWithoutFolder(*added, kFolder), std::string(c.before));
}

// In EndingInASeparator the added entry gets a ";" of its own: removal cuts the one before the
// entry, and the one behind it then stands where the old ending was. Without it "C:\Windows;"
// would come back as "C:\Windows". In DotsAboveTheRootStayThere each ".." at the root of the drive
// is dropped, so the entry still names the folder, while a relative entry or a subfolder has
// another key and the folder is added.
INSTANTIATE_TEST_SUITE_P(
    Values, AddingTheFolder,
    ::testing::Values(
        EditCase{"Empty", "", "C:\\Program Files (x86)\\Quillmere"},
        EditCase{"OneEntry", "C:\\Windows", "C:\\Windows;C:\\Program Files (x86)\\Quillmere"},
        EditCase{"EndingInASeparator", "C:\\Windows;",
                 "C:\\Windows;C:\\Program Files (x86)\\Quillmere;"},
        EditCase{"EmptyEntriesAndReferencesKept", "%SystemRoot%;;C:\\A;",
                 "%SystemRoot%;;C:\\A;C:\\Program Files (x86)\\Quillmere;"},
        EditCase{"ThereInOtherCase", "C:\\Windows;c:\\program files (x86)\\QUILLMERE", nullptr},
        EditCase{"ThereWithABackslash", "C:\\Program Files (x86)\\Quillmere\\;C:\\Windows",
                 nullptr},
        EditCase{"ThereQuoted", "\"C:\\Program Files (x86)\\Quillmere\"", nullptr},
        EditCase{"ThereWithTwoBackslashes", "C:\\Program Files (x86)\\Quillmere\\\\", nullptr},
        EditCase{"ThereWithBlanksAround", "C:\\A; C:\\Program Files (x86)\\Quillmere ;C:\\B",
                 nullptr},
        EditCase{"ThereWithSlashes", "C:/Program Files (x86)/Quillmere/", nullptr},
        EditCase{"ThereWithDots", "C:\\Program Files (x86)\\.\\Sub\\..\\Quillmere\\.", nullptr},
        EditCase{"ThereWithARepeatedSeparator", "C:\\Program Files (x86)\\\\Quillmere", nullptr},
        EditCase{"ThereQuotedWithBlanksInside", " \" C:\\Program Files (x86)\\Quillmere\\ \"",
                 nullptr},
        EditCase{"ASubfolderIsAnother", "C:\\Program Files (x86)\\Quillmere\\bin",
                 "C:\\Program Files (x86)\\Quillmere\\bin;C:\\Program Files (x86)\\Quillmere"},
        EditCase{"DotsAboveTheRootStayThere", "C:\\..\\..\\Program Files (x86)\\Quillmere",
                 nullptr},
        EditCase{"ARelativeEntryIsAnother", "Program Files (x86)\\Quillmere",
                 "Program Files (x86)\\Quillmere;C:\\Program Files (x86)\\Quillmere"}),
    ByName());

// With the folder there twice, the later entry goes, as adding appends at the end. An entry in
// front has no ";" before it, so the one after it is taken. Names that merely begin alike, one
// longer by "\Sub" and one shorter by a letter, must not match.
TEST(RemovingTheFolder, TakesOutOnlyItsLastEntryAndOneSeparator) {
  const struct {
    const char* before;
    const char* after;
  } cases[] = {
      {"C:\\Program Files (x86)\\Quillmere", ""},
      {"C:\\Program Files (x86)\\Quillmere;C:\\Windows", "C:\\Windows"},
      {"C:\\A;C:\\Program Files (x86)\\Quillmere;C:\\B", "C:\\A;C:\\B"},
      {"C:\\A;C:\\Program Files (x86)\\Quillmere;C:\\B;C:\\Program Files (x86)\\Quillmere",
       "C:\\A;C:\\Program Files (x86)\\Quillmere;C:\\B"},
      {"C:\\A;C:\\Program Files (x86)\\Quillmere\\Sub", nullptr},
      {"C:\\A;C:\\Program Files (x86)\\Quillmer", nullptr},
      {"C:\\A;c:/program files (x86)/quillmere/;C:\\B", "C:\\A;C:\\B"},
      {"\"C:\\Program Files (x86)\\Quillmere\\.\";C:\\B", "C:\\B"},
  };
  for (const auto& c : cases) {
    const std::optional<std::string> removed = PathWithoutFolder(c.before, kFolder);
    if (c.after == nullptr) {
      // Printing the value before the edit tells which row failed, as these rows have no names.
      EXPECT_EQ(removed, std::nullopt) << c.before;
    } else {
      EXPECT_EQ(removed, std::string(c.after)) << c.before;
    }
  }
}

// A PATH of any length keeps every character: no buffer of the system's
// environment calls (which cut at 1,024 or 8,192) lies on the way.
TEST(RemovingTheFolder, KeepsAPathOfAnyLengthAsItWas) {
  // Each round adds a numbered entry with a letter outside ASCII, until the text is well past both
  // limits; the last entry has no ";" behind it, so adding has to put one in.
  std::string path;
  for (int i = 0; path.size() < 40000; ++i)
    path += "D:\\Tools\\Päckage " + std::to_string(i) + "\\bin;";
  path += "%SystemRoot%\\system32";
  const std::optional<std::string> added = PathWithFolder(path, kFolder);
  ASSERT_TRUE(added);
  // The old text must be an unchanged prefix of the new one, which shows that nothing was cut or
  // rewritten.
  EXPECT_EQ(added->substr(0, path.size()), path);
  EXPECT_EQ(PathWithoutFolder(*added, kFolder), path);
}

// Gives each test a fresh fake. The same object is passed as the tool and as the platform, so what
// a test sets on sys steers both.
class PathCommands : public ::testing::Test {
 protected:
  FakeToolSystem sys;
  FakePlatform& os = sys;
};

TEST_F(PathCommands, AddThenRemoveLeavesTheRegistryValueAsItWas) {
  sys.systemPath = {"%SystemRoot%\\system32;%SystemRoot%", true};
  // Kept whole, so that the comparison after the removal covers the value's type as well as its
  // text.
  const SystemPath before = sys.systemPath;
  EXPECT_EQ(AddToPath(sys, os, kFolder), ToolExit::kDone) << sys.err;
  EXPECT_EQ(sys.systemPath.text, before.text + ";" + kFolder);
  EXPECT_TRUE(sys.systemPath.expandable) << "the value keeps its type";
  EXPECT_NE(sys.out.find("is on the system's PATH now"), std::string::npos) << sys.out;

  // A second add finds the entry and must leave the value alone, yet it still counts as done.
  EXPECT_EQ(AddToPath(sys, os, kFolder), ToolExit::kDone);
  EXPECT_NE(sys.out.find("is on the system's PATH already."), std::string::npos) << sys.out;
  EXPECT_EQ(sys.systemPath.text, before.text + ";" + kFolder) << "one entry, not two";

  EXPECT_EQ(RemoveFromPath(sys, os, kFolder), ToolExit::kDone) << sys.err;
  EXPECT_EQ(sys.systemPath, before);
  // Removing what is no longer there is no failure either; only the message differs.
  EXPECT_EQ(RemoveFromPath(sys, os, kFolder), ToolExit::kDone);
  EXPECT_NE(sys.out.find("is not on the system's PATH."), std::string::npos) << sys.out;
}

// The system's key: %NAME% expanded, short names made long, so that any
// spelling of the folder is found whatever the entry says.
TEST_F(PathCommands, EntriesAreComparedAsTheFoldersTheSystemFindsThere) {
  sys.environment["ProgramFiles(x86)"] = "C:\\Program Files (x86)";
  // SystemFolderKey turns "/" into "\" and drops the separator at the end before it asks for the
  // long name, so the key here is written in that form.
  sys.longNames["C:\\PROGRA~2\\QUILLM~1"] = kFolder;
  for (const char* entry :
       {"%ProgramFiles(x86)%\\Quillmere", "C:\\PROGRA~2\\QUILLM~1\\", "c:/progra~2/quillm~1"}) {
    sys.systemPath = {std::string("C:\\Windows;") + entry, true};
    // Output piles up over the rounds; without clearing it, the message of an earlier entry would
    // satisfy the check for this one.
    sys.out.clear();
    EXPECT_EQ(AddToPath(sys, os, kFolder), ToolExit::kDone) << entry;
    EXPECT_NE(sys.out.find("is on the system's PATH already."), std::string::npos) << entry;
    EXPECT_EQ(RemoveFromPath(sys, os, kFolder), ToolExit::kDone) << entry;
    // Removal has to take out the entry as it was spelled in the value, although it was found by
    // its expanded, long form.
    EXPECT_EQ(sys.systemPath.text, "C:\\Windows") << entry;
  }
  // A reference to a variable that is not set does not lead to the folder, even though the entry
  // ends in the same name, so the folder is added behind it and the entry stays as written.
  sys.systemPath = {"C:\\Windows;%NOT_SET%\\Quillmere", true};
  EXPECT_EQ(AddToPath(sys, os, kFolder), ToolExit::kDone);
  EXPECT_EQ(sys.systemPath.text, std::string("C:\\Windows;%NOT_SET%\\Quillmere;") + kFolder);
}

// The value is read, changed and written under the lock, and the change is
// told once, after the lock is given back; one not had changes nothing.
TEST_F(PathCommands, EachEditHoldsTheLockAndTellsTheChangeOnce) {
  sys.systemPath = {"C:\\Windows", true};
  EXPECT_EQ(AddToPath(sys, os, kFolder), ToolExit::kDone);
  EXPECT_EQ(sys.pathCalls,
            (std::vector<std::string>{"lock", "read", "write", "unlock", "announce"}));
  // Cleared so that the next expectation lists the calls of the second add alone.
  sys.pathCalls.clear();
  EXPECT_EQ(AddToPath(sys, os, kFolder), ToolExit::kDone);
  EXPECT_EQ(sys.pathCalls, (std::vector<std::string>{"lock", "read", "unlock"}))
      << "nothing changed, nothing told";

  sys.pathCalls.clear();
  // The timeout has its own message in LockNotHad, about another process holding the PATH; other
  // lock errors are reported as a failure to lock.
  sys.lockError = kLockTimeout;
  EXPECT_EQ(RemoveFromPath(sys, os, kFolder), ToolExit::kFailed);
  EXPECT_TRUE(sys.pathCalls.empty());
  // The folder is still there from the first add, so the refused removal left the value alone.
  EXPECT_EQ(sys.systemPath.text, std::string("C:\\Windows;") + kFolder);
  EXPECT_NE(sys.err.find("another QuillmereTool or setup has been changing the PATH of the system"),
            std::string::npos)
      << sys.err;
  EXPECT_NE(sys.err.find("Nothing was changed."), std::string::npos) << sys.err;
}

// For the setup: the entry is recorded before it is added, and only when it
// is added, so that its uninstaller takes out exactly what it added.
TEST_F(PathCommands, TheSetupsEntryIsRecordedBeforeItIsAddedAndOnlyThen) {
  sys.systemPath = {"C:\\Windows", true};
  EXPECT_EQ(AddToPath(sys, os, kFolder, true), ToolExit::kDone) << sys.err;
  EXPECT_EQ(sys.recordedPathEntry, std::string(kFolder));
  // The recording has to stand between read and write: after the read shows that the entry is
  // missing, and before the value holds it.
  EXPECT_EQ(sys.pathCalls,
            (std::vector<std::string>{"lock", "read", "record", "write", "unlock", "announce"}));

  // Emptied first, so that a recording made by the second add would show.
  sys.recordedPathEntry.reset();
  EXPECT_EQ(AddToPath(sys, os, kFolder, true), ToolExit::kDone);
  EXPECT_EQ(sys.recordedPathEntry, std::nullopt) << "there already: not the setup's to take out";

  // A separate fake keeps this failure apart from the calls above. The call that fails is the
  // recording, and EditPath returns before the write.
  FakeToolSystem failing;
  failing.systemPath = {"C:\\Windows", true};
  failing.failing = {1};
  EXPECT_EQ(AddToPath(failing, failing, kFolder, true), ToolExit::kFailed);
  EXPECT_EQ(failing.systemPath.text, "C:\\Windows") << "not added when it cannot be recorded";
  EXPECT_NE(failing.err.find("cannot record the PATH entry"), std::string::npos) << failing.err;
  EXPECT_NE(failing.err.find("Nothing was changed."), std::string::npos) << failing.err;
}

TEST_F(PathCommands, AFailureSaysWhatAndChangesNothing) {
  // Here the value is of the type that is not expandable, and nothing is to be recorded, so the
  // failure set below meets the write.
  sys.systemPath = {"C:\\Windows", false};
  sys.failing = {1};
  EXPECT_EQ(AddToPath(sys, os, kFolder), ToolExit::kFailed);
  EXPECT_EQ(sys.systemPath.text, "C:\\Windows");
  EXPECT_NE(sys.err.find("cannot change the PATH of the system"), std::string::npos) << sys.err;
  EXPECT_NE(sys.err.find("Run the command as administrator."), std::string::npos) << sys.err;

  // Cleared so that the checks below see the messages of the removal and not those of the failed
  // add.
  sys.err.clear();
  // A failed read ends the edit before there is a text to change; its code has to reach the user
  // in the message.
  sys.systemPathError = 5;
  EXPECT_EQ(RemoveFromPath(sys, os, kFolder), ToolExit::kFailed);
  EXPECT_NE(sys.err.find("cannot read the PATH of the system"), std::string::npos) << sys.err;
  EXPECT_NE(sys.err.find("error 5"), std::string::npos) << sys.err;
}

}  // namespace
}  // namespace quillmere
