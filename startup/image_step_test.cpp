/*
 * Runs whole links with a section Image on an in-memory platform and checks what becomes of the
 * linked image. ImageLink puts a sample image and a Quillmere.inf on the fake disk, and each test
 * arranges its own trouble before calling Main. Main refuses an unusable section before the linker
 * starts; otherwise the linker runs, and once it ends with 0 the image step edits a copy and moves
 * it over the image. Tests compare the image's bytes, the .tmp copies left, the boxes, the exit
 * code and the link record. Two tests of the plan stop before the linker, and the last one checks
 * only how the output's name is found.
 */
#include "startup/image_step.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "image/image_samples.h"
#include "image/pe_image.h"
#include "platform/fake_platform.h"
#include "startup/link_plan.h"
#include "startup/link_record.h"

namespace quillmere {
namespace {

constexpr const char* kImage = R"(C:\work\app.exe)";
constexpr const char* kInf = R"(C:\work\Quillmere.inf)";
// Well above zero, so that a test can date the image some seconds before the start without going
// below 0: 2001 ms before is 97999.
constexpr uint32_t kStart = 100000;  // the millisecond counter when the link starts

// A link in C:\work whose linker ends with 0, having written app.exe.
struct ImageLink {
  // main.obj is named on the line but not put on the disk: with no section Exports these links do
  // not read it.
  explicit ImageLink(const std::string& inf, const std::string& tail = "main.obj /OUT:app.exe") {
    os.commandLine = "\"C:\\VB98\\LINK.EXE\" " + tail;
    // Exit code 0, since the image step runs only after a link that succeeded.
    os.linker.wait = {ProcessWait::Outcome::kExited, 0, 0};
    for (const char* folder : {"C:", "C:\\work", "C:\\users", "C:\\users\\me",
                               "C:\\users\\me\\AppData", "C:\\users\\me\\AppData\\Local"})
      os.AddFolder(folder);
    os.environment["LOCALAPPDATA"] = "C:\\users\\me\\AppData\\Local";
    os.AddFile(kInf, inf);
    // As the linker leaves it: written when the link started.
    os.now = kStart;
    os.AddFile(kImage, samples::SampleImage());
    // The step compares this time with the start of the link and turns down an image that is more
    // than 2000 ms older, so tests that replace the image must keep it.
    os.FindFile(kImage)->writtenAt = kStart;
  }
  // The image must be there: FindFile gives null for a missing file.
  std::string Image() { return os.FindFile(kImage)->content; }
  // Files left beside the image.
  int Temporaries() {
    // Changed copies are named "<image>.<process id>-<time>.tmp", so the ending is enough to count
    // them; each comparison adds 0 or 1.
    int count = 0;
    for (const FolderFile& file : os.files.FilesIn("C:\\work\\"))
      count += file.name.ends_with(".tmp");
    return count;
  }
  std::string Boxes() {
    std::string text;
    for (const auto& box : os.boxes) text += box.text + "\n";
    return text;
  }
  FakePlatform os;
};

TEST(ImageStep, FlagsAreSetAfterTheLinkAndDynamicBaseAddsFixedNo) {
  ImageLink link(
      "[Image]\nNxCompat=1\nDynamicBase=1\nLargeAddressAware=1\n"
      "TerminalServerAware=1\n");
  EXPECT_EQ(Main(link.os), 0u) << link.Boxes();
  ASSERT_EQ(link.os.started.size(), 1u);
  // The line says nothing of /FIXED, so /FIXED:NO is added at its end to make the linker keep the
  // relocations that DynamicBase needs.
  EXPECT_EQ(link.os.started[0].commandLine,
            R"("C:\VB98\LINK0.EXE" main.obj /OUT:app.exe /FIXED:NO)");
  const ImageFacts facts = *ReadImageFacts(link.Image());
  for (const ImageFlag& flag : kImageFlags) EXPECT_TRUE(facts.Has(flag)) << NameOf(flag.key);
  EXPECT_TRUE(link.os.boxes.empty());
  EXPECT_EQ(link.Temporaries(), 0);
  // The record has the line's change and one change per key, before and after.
  const std::vector<LinkRecord> records = LoadRecords(link.os, 1).records;
  ASSERT_EQ(records.size(), 1u);
  // DynamicBase appears twice: once for the option put on the line, at position 2 behind main.obj
  // (0) and /OUT: (1), and once for the flag in the image. Changes to the image have no place on
  // the line and carry 0.
  EXPECT_EQ(records[0].changes,
            (std::vector<RecordedChange>{{"Image", "DynamicBase", std::nullopt, "/FIXED:NO", 2},
                                         {"Image", "NxCompat", "0", "1", 0},
                                         {"Image", "DynamicBase", "0", "1", 0},
                                         {"Image", "LargeAddressAware", "0", "1", 0},
                                         {"Image", "TerminalServerAware", "0", "1", 0}}));
  EXPECT_EQ(records[0].outcome, kOutcomeLinked);
}

TEST(ImageStep, ManifestBesideTheInfAndTimestampFromTheEnvironment) {
  // The manifest is named without a folder and is found beside Quillmere.inf, in C:\work; the time
  // comes from the environment variable set below.
  ImageLink link("[Image]\nManifest=app.manifest\nTimestamp=%SOURCE_DATE_EPOCH%\nChecksum=1\n");
  link.os.AddFile(R"(C:\work\app.manifest)", "<assembly/>");
  link.os.environment["SOURCE_DATE_EPOCH"] = "1700000000";
  EXPECT_EQ(Main(link.os), 0u) << link.Boxes();
  const std::string image = link.Image();
  EXPECT_EQ(ReadImageFacts(image)->timestamp, 1700000000u);
  EXPECT_NE(image.find("<assembly/>"), std::string::npos);
  const std::vector<LinkRecord> records = LoadRecords(link.os, 1).records;
  ASSERT_EQ(records.size(), 1u);
  ASSERT_EQ(records[0].changes.size(), 3u);
  // The record names the file and its size: <assembly/> is 11 characters long.
  EXPECT_EQ(records[0].changes[0].after, R"(C:\work\app.manifest (11 bytes))");
  EXPECT_EQ(records[0].changes[1].after, "1700000000");
  EXPECT_EQ(records[0].changes[2].entry, "Checksum");
}

// Each failure: the linker's image stays as it was, nothing is left beside
// it, the link fails with a report naming the image.
TEST(ImageStep, AFailureLeavesTheLinkersImageAndFailsTheLink) {
  // `arrange` runs after the set-up and before Main. `exitCode` is the system's error code that
  // the failure passes on, and `says` a part of the message.
  struct Case {
    const char* name;
    const char* inf;
    const char* tail;
    std::function<void(FakePlatform&)> arrange;
    uint32_t exitCode;
    const char* says;
  };
  const auto setImage = [](std::string bytes) {
    // Only the content is replaced. The write time from the set-up stays, so the image still
    // counts as written by this link and the step gets as far as the edit.
    return [bytes](FakePlatform& os) { os.disk[os.Key(kImage)].content = bytes; };
  };
  // The codes are those of Windows: 2 not found, 5 access denied, 13 invalid data, 32 in use by
  // another process, 193 not a valid program. In the last row the message has a colon straight
  // after "copy", because the copy could be removed and needs no mention.
  const Case cases[] = {
      {"image missing", "NxCompat=1", "main.obj /OUT:app.exe",
       [](FakePlatform& os) { os.files.RemoveFile(kImage); }, 2, "cannot be read"},
      {"image held", "NxCompat=1", "main.obj /OUT:app.exe",
       [](FakePlatform& os) { os.disk[os.Key(kImage)].readError = 32; }, 32, "cannot be read"},
      {"image read-only", "NxCompat=1", "main.obj /OUT:app.exe",
       [](FakePlatform& os) { os.disk[os.Key(kImage)].readOnly = true; }, 5, "cannot be replaced"},
      {"not a PE", "NxCompat=1", "main.obj /OUT:app.exe", setImage("just text"), 193,
       "does not start as a program or DLL"},
      {"truncated", "NxCompat=1", "main.obj /OUT:app.exe",
       setImage(samples::SampleImage().substr(0, 0x500)), 193, "truncated"},
      {"relocations stripped by /FIXED", "DynamicBase=1", "main.obj /OUT:app.exe /FIXED",
       setImage(samples::SampleImage({.relocationsStripped = true})), 193,
       "The option /FIXED on the command line stripped them: remove it (Quillmere then adds "
       "/FIXED:NO), or take DynamicBase=1 out of [Image] of C:\\work\\Quillmere.inf, line 2."},
      {"cannot write beside it", "NxCompat=1", "main.obj /OUT:app.exe",
       [](FakePlatform& os) { os.writeNewFileError = 5; }, 5, "cannot be written beside it"},
      {"manifest spoiled during the link", "Manifest=app.manifest", "main.obj /OUT:app.exe",
       [](FakePlatform& os) {
         // The manifest is well-formed when it is checked before the link, so the link is not
         // refused. The linker then overwrites it with an element that is never closed, and only
         // the second reading, in ApplyImage, can find that.
         os.AddFile("C:\\work\\app.manifest", "<assembly/>");
         os.linker.writes["C:\\work\\app.manifest"] = "<assembly>";
       },
       13,
       "The manifest C:\\work\\app.manifest is none that Windows reads: it is not well-formed "
       "XML: the element <assembly> is not closed (line 1, column 1)."},
      {"moved over fails", "NxCompat=1", "main.obj /OUT:app.exe",
       [](FakePlatform& os) { os.failing = {1}; }, 5,
       "The image cannot be replaced by its changed copy: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ImageLink link(std::string("[Image]\n") + c.inf + "\n", c.tail);
    c.arrange(link.os);
    // A copy of the file entry, taken after `arrange` and before the link, or nullopt where the
    // image is missing. Comparing whole entries also catches a change to anything but the content.
    const std::optional<FakePlatform::File> before =
        link.os.FindFile(kImage) ? std::optional(*link.os.FindFile(kImage)) : std::nullopt;
    EXPECT_EQ(Main(link.os), c.exitCode);
    // The linker did run: these are failures after the link, unlike the refusals tested further
    // down.
    EXPECT_EQ(link.os.started.size(), 1u);
    const FakePlatform::File* after = link.os.FindFile(kImage);
    EXPECT_EQ(after ? std::optional(*after) : std::nullopt, before);
    ASSERT_EQ(link.os.boxes.size(), 1u);
    EXPECT_NE(link.os.boxes[0].text.find(kImage), std::string::npos) << link.Boxes();
    EXPECT_NE(link.os.boxes[0].text.find(c.says), std::string::npos) << link.Boxes();
    EXPECT_NE(link.os.boxes[0].text.find("left as the linker wrote it"), std::string::npos);
    // Covers the failed move as well, where the copy had already been written and must be removed
    // again.
    EXPECT_EQ(link.Temporaries(), 0);
    if (link.os.writeNewFileError != 0) continue;  // no record either
    const std::vector<LinkRecord> records = LoadRecords(link.os, 1).records;
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].outcome, kOutcomeFailed);
    EXPECT_EQ(records[0].exitCode, c.exitCode);
  }
}

// Only the image that the linker wrote during this link is changed: one it
// left as it was (it wrote its output elsewhere) fails the link, named.
TEST(ImageStep, OnlyAnImageTheLinkerWroteDuringTheLinkIsChanged) {
  struct Case {
    const char* name;
    bool there;                            // before the link
    std::optional<int64_t> writtenBefore;  // ms before the start; none: long ago
    bool linkerWrites;                     // the linker writes it (at the start)
    bool changed;
  };
  // An image passes when the time since its last write is at most the time since the start plus
  // 2000 ms. At the start itself 2000 passes and 2001 does not; -5000 lies ahead of the clock and
  // passes. In the last row no image was there before, so the time is not looked at.
  const Case cases[] = {
      {"written at the start", true, 0, false, true},
      {"written by the linker", true, std::nullopt, true, true},
      {"two seconds before: a coarse file time", true, 2000, false, true},
      {"just over two seconds before", true, 2001, false, false},
      {"long ago", true, std::nullopt, false, false},
      {"ahead of the clock", true, -5000, false, true},
      {"not there before, old time", false, std::nullopt, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ImageLink link("[Image]\nNxCompat=1\n");
    FakePlatform::File& image = *link.os.FindFile(kImage);
    // The sum is done in 64 bits with a sign, so -5000 gives 105000. Without a time the fake
    // reports a very old file, which the message below gives as 24 days.
    image.writtenAt = c.writtenBefore
                          ? std::optional(static_cast<uint32_t>(kStart - *c.writtenBefore))
                          : std::nullopt;
    // `image` refers to the fake's own entry, so it must not be used once the file has been
    // removed.
    if (!c.there) link.os.files.RemoveFile(kImage);
    if (c.linkerWrites) link.os.linker.writes[kImage] = samples::SampleImage();
    EXPECT_EQ(Main(link.os), c.changed ? 0u : 2u) << link.Boxes();
    // The linker writes exactly SampleImage(), so a difference can only come from the image step.
    EXPECT_EQ(link.Image() != samples::SampleImage(), c.changed);
    if (c.changed) continue;
    ASSERT_EQ(link.os.boxes.size(), 1u);
    EXPECT_NE(link.Boxes().find(std::string(kImage) + "'"), std::string::npos) << link.Boxes();
    // 2001 ms is shown as "2 s": the division drops the rest, and minutes are used only from two
    // of them on.
    EXPECT_NE(link.Boxes().find("The linker did not write it during this link: it was last "
                                "written " +
                                std::string(c.writtenBefore ? "2 s" : "24 days") +
                                " before the link started"),
              std::string::npos)
        << link.Boxes();
    EXPECT_EQ(LoadRecords(link.os, 1).records.at(0).outcome, kOutcomeFailed);
  }
}

// Timestamp at its bounds: what is a number of seconds of 32 bits sets every
// timestamp; anything else refuses the link before the linker.
TEST(ImageStep, TimestampAtItsBounds) {
  // The largest value is 2^32 - 1. Leading zeros are allowed up to ten digits in all: 0000000001
  // is 1, but the same number in eleven digits is refused. Spaces around the number do no harm,
  // while signs, exponents and hexadecimal are refused.
  const struct {
    const char* value;
    std::optional<uint32_t> seconds;
  } cases[] = {
      {"0", 0u},
      {"4294967295", 4294967295u},
      {" 1700000000 ", 1700000000u},
      {"0000000001", 1u},
      {"4294967296", std::nullopt},
      {"00000000001", std::nullopt},
      {"-1", std::nullopt},
      {"+1", std::nullopt},
      {"1e9", std::nullopt},
      {"0x10", std::nullopt},
      {"12 34", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    ImageLink link(std::string("[Image]\nTimestamp=") + c.value + "\n");
    // 13 is the code for invalid data, given by the refusal, so the linker is not started.
    EXPECT_EQ(Main(link.os), c.seconds ? 0u : 13u) << link.Boxes();
    EXPECT_EQ(link.os.started.size(), c.seconds ? 1u : 0u);
    if (c.seconds) {
      EXPECT_EQ(ReadImageFacts(link.Image())->timestamp, *c.seconds);
    } else {
      EXPECT_NE(link.Boxes().find("Timestamp=" + std::string(c.value) +
                                  " is not a number of "
                                  "seconds since 1970 (0 to 4294967295)"),
                std::string::npos)
          << link.Boxes();
    }
  }
}

// A report names the key at fault and the line it stands on, wherever that
// is.
TEST(ImageStep, ReportsNameTheKeyAndItsLine) {
  const struct {
    const char* inf;
    const char* tail;
    const char* says;
  } cases[] = {
      {"[Image]\nNxCompat=1\n\n; the manifest\nManifest=gone.manifest\n", "main.obj /OUT:app.exe",
       "Error reading [Image] of C:\\work\\Quillmere.inf, line 5:"},
      {"[Image]\nChecksum=1\nNxCompat=1\nTimestamp=soon\n", "main.obj /OUT:app.exe",
       "Error reading [Image] of C:\\work\\Quillmere.inf, line 4:"},
      {"[Image]\nNxCompat=1\nChecksum=1\nDynamicBase=1\n", "main.obj /OUT:app.exe /FIXED",
       "take DynamicBase=1 out of [Image] of C:\\work\\Quillmere.inf, line 4."},
      // The last /FIXED of the line is the linker's: /FIXED:NO stripped nothing.
      {"[Image]\nDynamicBase=1\n", "main.obj /OUT:app.exe /FIXED /FIXED:NO",
       "The linker stripped them of its own accord."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.inf);
    ImageLink link(c.inf, c.tail);
    // Matters only to the two rows with DynamicBase, which fail in the edit after the link; the
    // first two are refused before the linker runs.
    link.os.disk[link.os.Key(kImage)].content = samples::SampleImage({.relocationsStripped = true});
    EXPECT_NE(Main(link.os), 0u);
    EXPECT_NE(link.Boxes().find(c.says), std::string::npos) << link.Boxes();
  }
}

// A changed copy that a link ended while it wrote it left behind is removed
// by the next image step in that folder once it is a minute old, whichever
// image it was of; no other file is touched.
TEST(ImageStep, CopiesLeftByEndedLinksGoAfterAMinute) {
  // The clock stands at 13420000000000 and a copy goes when its time plus 60000 is less than that.
  // 13419999940000 gives exactly the clock's time and stays; one millisecond earlier goes. A name
  // must also have something before the process id, a process id of 1 to 10 digits, a time of
  // exactly 15 digits and nothing after .tmp.
  const struct {
    const char* name;
    bool removed;
  } cases[] = {
      {"app.exe.77-013419999940000.tmp", false},  // a minute old exactly
      {"app.exe.77-013419999939999.tmp", true},
      {"Other Name.dll.4294967295-000000000000001.tmp", true},
      {"app.exe.77-13419999939999.tmp", false},  // 14 digits
      {"app.exe.12345678901-013419999939999.tmp", false},
      {"app.exe.x7-013419999939999.tmp", false},
      {"app.exe.77-013419999939999.tmp.bak", false},
      {".77-013419999939999.tmp", false},
      {"app.exe.-013419999939999.tmp", false},
      {"notes.tmp", false},
  };
  // Old copies are removed before the image is read, so the result must be the same when that read
  // fails.
  for (const bool fails : {false, true}) {
    ImageLink link("[Image]\nNxCompat=1\n");
    // The times in the names above are worked out from this clock; with another one the rows would
    // mean nothing.
    ASSERT_EQ(link.os.wallTime.utcMs, 13420000000000u);
    for (const auto& c : cases) link.os.AddFile(std::string("C:\\work\\") + c.name, "left");
    if (fails) link.os.disk[link.os.Key(kImage)].readError = 32;
    EXPECT_EQ(Main(link.os), fails ? 32u : 0u) << link.Boxes();
    for (const auto& c : cases) {
      EXPECT_EQ(link.os.FindFile(std::string("C:\\work\\") + c.name) == nullptr, c.removed)
          << c.name << (fails ? " (the step failed)" : "");
    }
  }
}

// A copy that cannot be removed when the move fails is named, and left for
// the next link.
TEST(ImageStep, ACopyThatStaysIsNamed) {
  ImageLink link("[Image]\nNxCompat=1\n");
  link.os.failing = {1, 2};  // the move over the image, then the removal of the copy
  // The error of the failed move is what the link ends with, although the removal failed after it.
  EXPECT_EQ(Main(link.os), 5u);
  EXPECT_EQ(link.Temporaries(), 1);
  // The name is made of the fake's process id, 1234, and its time padded with a zero to 15 digits.
  // The padding is what lets a later link recognise the copy and read its age.
  EXPECT_NE(link.Boxes().find(" (the copy C:\\work\\app.exe.1234-013420000000000.tmp stays until "
                              "the next link in its folder)"),
            std::string::npos)
      << link.Boxes();
}

// What cannot be applied is found before the linker runs.
TEST(ImageStep, AnUnusableSectionRefusesTheLinkBeforeTheLinker) {
  const struct {
    const char* inf;
    const char* says;
    uint32_t code;
  } cases[] = {
      {"Timestamp=%SOURCE_DATE_EPOCH%", "Quillmere.inf, line 2:", 13},
      {"Timestamp=%SOURCE_DATE_EPOCH%",
       "Timestamp=%SOURCE_DATE_EPOCH% names the variable SOURCE_DATE_EPOCH, which is not set.", 13},
      {"Timestamp=100%", "Timestamp=100% is not a number of seconds", 13},
      {"Timestamp=4294967296", "is not a number of seconds", 13},
      {"Timestamp=-1", "is not a number of seconds", 13},
      {"Manifest=missing.manifest", R"(Manifest= names C:\work\missing.manifest, which is not)", 2},
      {"Manifest=manifests", R"(Manifest= names the folder C:\work\manifests, not a file.)", 2},
      {"Manifest=text.manifest",
       R"(The manifest C:\work\text.manifest is none that Windows reads: it is not well-formed )"
       R"(XML: text before the root element (line 1, column 1). A program that carries it does )"
       "not start.",
       13},
      {"Manifest=other.manifest", "its root element is <configuration>, where a manifest's is", 13},
      {"Manifest=held.manifest", R"(The manifest C:\work\held.manifest cannot be read)", 32},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.inf);
    ImageLink link(std::string("[Image]\n") + c.inf + "\n");
    // The folder and the files are there for each row, and a row meets only the one it names;
    // missing.manifest is left out on purpose.
    link.os.AddFolder("C:\\work\\manifests");
    link.os.AddFile("C:\\work\\text.manifest", "just text");
    link.os.AddFile("C:\\work\\other.manifest", "<configuration/>");
    link.os.AddFile("C:\\work\\held.manifest", "<assembly/>");
    link.os.FindFile("C:\\work\\held.manifest")->readError = 32;
    EXPECT_EQ(Main(link.os), c.code);
    EXPECT_TRUE(link.os.started.empty());
    ASSERT_EQ(link.os.boxes.size(), 1u);
    EXPECT_NE(link.os.boxes[0].text.find(c.says), std::string::npos) << link.Boxes();
    EXPECT_NE(link.os.boxes[0].text.find(kInf), std::string::npos) << link.Boxes();
  }
}

TEST(ImageStep, LinkerFailureOrNoSectionLeavesTheImageAlone) {
  ImageLink failed("[Image]\nNxCompat=1\n");
  // A linker that fails passes its code through unchanged, and the image step does not touch what
  // it left.
  failed.os.linker.wait = {ProcessWait::Outcome::kExited, 1181, 0};
  EXPECT_EQ(Main(failed.os), 1181u);
  EXPECT_EQ(failed.Image(), samples::SampleImage());
  // A key set to 0 asks for nothing: the image stays the same byte for byte, and the line gains no
  // option.
  ImageLink without("[Image]\nNxCompat=0\n[Options]\nRedirect=0\n");
  EXPECT_EQ(Main(without.os), 0u);
  EXPECT_EQ(without.Image(), samples::SampleImage());
  EXPECT_EQ(without.os.started[0].commandLine, R"("C:\VB98\LINK0.EXE" main.obj /OUT:app.exe)");
}

TEST(ImageStep, FixedNoIsAddedOnlyWithoutAFixedOption) {
  // A /FIXED in any form, in capitals or not, settles the matter for the user. An added /FIXED:NO
  // would come last and override it.
  for (const char* tail : {"a.obj /fixed", "a.obj /FIXED:NO", "a.obj /Fixed:yes"}) {
    ImageLink link("[Image]\nDynamicBase=1\n", tail);
    EXPECT_EQ(link.os.started.size(), 0u);
    const LinkPlan plan = PlanLink(link.os, tail, "C:\\VB98\\");
    EXPECT_TRUE(plan.changes.empty()) << tail;
    EXPECT_EQ(plan.commandLine, tail);
  }
}

// The preview says what the section will do, and that the image an earlier
// link left cannot take a manifest when its headers have no room for it.
TEST(ImageStep, PreviewSaysWhatItDoesAndWhenAManifestHasNoPlace) {
  // TerminalServerAware is written first here, yet the preview names NxCompat first: it goes by
  // the order of kImageFlags, not of the file. Timestamp=0 is a time that was set, not a missing
  // one, so it has its own line.
  const std::string inf =
      "[Image]\nTerminalServerAware=1\nNxCompat=1\nManifest=app.manifest\nTimestamp=0\n";
  const struct {
    const char* name;
    std::optional<std::string> image;
    const char* manifestLine;
  } cases[] = {
      {"no image yet", std::nullopt, "embed the manifest C:\\work\\app.manifest"},
      {"an image with room", samples::SampleImage({.dataAfterResources = true}),
       "embed the manifest C:\\work\\app.manifest"},
      {"an image without room",
       samples::SampleImage({.dataAfterResources = true, .headersFull = true}),
       "embed the manifest C:\\work\\app.manifest, which the image there now cannot take (the "
       "section .data follows the image's resources, and its headers have no room for one more "
       "section): a link like the last one fails"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ImageLink link(inf);
    link.os.AddFile("C:\\work\\app.manifest", "<assembly/>");
    if (c.image) {
      link.os.disk[link.os.Key(kImage)].content = *c.image;
    } else {
      // The set-up always puts an image there, so it is taken away again; without one the preview
      // has nothing to try the manifest on and adds no warning.
      link.os.files.RemoveFile(kImage);
    }
    // Planning starts no linker, so the image that the preview examines is still the one placed
    // above.
    const LinkPlan plan = PlanLink(link.os, "main.obj /OUT:app.exe", "C:\\VB98\\");
    EXPECT_EQ(ImagePlanLines(link.os, plan),
              (std::vector<std::string>{"after the link, on C:\\work\\app.exe",
                                        "set NxCompat, TerminalServerAware", c.manifestLine,
                                        "set every timestamp to 0",
                                        "recompute the checksum if the image has one"}));
  }
}

TEST(OutputImage, IsTheLastOutElseTheFirstObjectsName) {
  FakePlatform os;
  // The last /OUT: wins, and a relative one is taken from C:\work. Without it the first object
  // gives the name but not the folder: C:\src\Form1.OBJ becomes C:\work\Form1.exe, or .dll with
  // /DLL. Only the last extension is replaced, so my.form.obj gives my.form.exe. With libraries
  // alone the result is empty.
  const struct {
    const char* line;
    const char* image;
  } cases[] = {
      {R"(a.obj /OUT:"C:\My Project\Project1.exe")", R"(C:\My Project\Project1.exe)"},
      {"a.obj /out:first.exe /OUT:sub\\last.exe", R"(C:\work\sub\last.exe)"},
      {R"(lib.lib "C:\src\Form1.OBJ" b.obj)", R"(C:\work\Form1.exe)"},
      {"/DLL C:\\src\\Module1.obj", R"(C:\work\Module1.dll)"},
      {"C:\\src\\my.form.obj kernel32.lib", R"(C:\work\my.form.exe)"},
      {"/DLL a.b.c.OBJ", R"(C:\work\a.b.c.dll)"},
      {"/SUBSYSTEM:CONSOLE kernel32.lib", ""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(OutputImage(os, LinkerLine(os, os, os, c.line)), c.image) << c.line;
}

}  // namespace
}  // namespace quillmere
