#include "image/pe_image.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "image/image_samples.h"
#include "image/pe_layout.h"
#include "image/resource_tree.h"

namespace quillmere {
namespace {

using samples::SampleImage;
using samples::SampleOptions;

uint32_t At32(const std::string& image, size_t at) { return pe::Read32(image, at); }

// The resource `type`/`id` of `image`: its languages and data.
std::vector<pe::ResourceLeaf> Resource(const std::string& image, uint16_t type, uint16_t id) {
  const pe::ResourceTree tree = pe::ReadResources(image, pe::ReadLayout(image));
  for (const pe::ResourceType& t : tree.types) {
    if (!t.name.isId || t.name.id != type) continue;
    for (const pe::ResourceEntry& e : t.entries)
      if (e.name.isId && e.name.id == id) return e.languages;
  }
  return {};
}

// The field and bit of each flag, written out once more: a row of the
// table that names another flag's bit, or another field, shows here.
struct FlagCase {
  Key key;
  size_t field;  // its offset in the sample
  uint16_t bit;
};
constexpr size_t kFileCharacteristics = 0x44 + 18;
constexpr size_t kDllCharacteristics = 0x58 + 70;
const FlagCase kFlagCases[] = {
    {Key::kNxCompat, kDllCharacteristics, 0x0100},
    {Key::kDynamicBase, kDllCharacteristics, 0x0040},
    {Key::kLargeAddressAware, kFileCharacteristics, 0x0020},
    {Key::kTerminalServerAware, kDllCharacteristics, 0x8000},
};

// The bytes at which two images differ.
std::vector<size_t> Differing(const std::string& a, const std::string& b) {
  std::vector<size_t> at;
  for (size_t i = 0; i < std::min(a.size(), b.size()); ++i) {
    if (a[i] != b[i]) at.push_back(i);
  }
  return at;
}

TEST(EditImage, EachFlagSetsItsOwnBitAndNothingElse) {
  ASSERT_EQ(std::size(kFlagCases), kImageFlagCount) << "a flag without its row here";
  for (const FlagCase& c : kFlagCases) {
    SCOPED_TRACE(NameOf(c.key));
    const std::string before = SampleImage();
    std::string image = before;
    const ImageEditResult result = EditImage(image, FlagEdit(c.key));
    ASSERT_EQ(result.error, ImageError::kNone) << result.detail;
    EXPECT_EQ(result.changes, (std::vector<ImageChange>{{NameOf(c.key), "0", "1"}}));
    ASSERT_EQ(image.size(), before.size());
    EXPECT_EQ(pe::Read16(image, c.field), pe::Read16(before, c.field) | c.bit);
    for (const size_t at : Differing(image, before))
      EXPECT_TRUE(at == c.field || at == c.field + 1);
    EXPECT_TRUE(ReadImageFacts(image)->Has(kImageFlags[FlagIndex(c.key)]));
    // Set again, the flag was already on, and nothing changes.
    const std::string once = image;
    EXPECT_EQ(EditImage(image, FlagEdit(c.key)).changes,
              (std::vector<ImageChange>{{NameOf(c.key), "1", "1"}}));
    EXPECT_EQ(image, once);
  }
}

TEST(EditImage, AllFlagsTogetherSetEveryBitInTheOrderOfTheTable) {
  std::string image = SampleImage();
  ImageEdit all;
  for (const FlagCase& c : kFlagCases) all.Set(c.key);
  const ImageEditResult result = EditImage(image, all);
  ASSERT_EQ(result.error, ImageError::kNone) << result.detail;
  std::vector<ImageChange> expected;
  uint16_t file = pe::Read16(SampleImage(), kFileCharacteristics);
  uint16_t dll = pe::Read16(SampleImage(), kDllCharacteristics);
  for (const ImageFlag& flag : kImageFlags) expected.push_back({NameOf(flag.key), "0", "1"});
  for (const FlagCase& c : kFlagCases) (c.field == kFileCharacteristics ? file : dll) |= c.bit;
  EXPECT_EQ(result.changes, expected);
  EXPECT_EQ(pe::Read16(image, kFileCharacteristics), file);
  EXPECT_EQ(pe::Read16(image, kDllCharacteristics), dll);
}

TEST(EditImage, AFailureLeavesTheImageAsItWas) {
  const std::string sample = SampleImage();
  std::string resourcesInCodeFull = SampleImage({.relocations = false, .headersFull = true});
  pe::Write32(resourcesInCodeFull, 0x58 + 96 + 16, 0x1000);  // the resources in .text
  std::string outside = sample;
  pe::Write32(outside, 0x600 + 0x80, 0x7FFF0000);  // a resource's data far outside the file
  std::string loop = sample;
  pe::Write32(loop, 0x600 + 0x34, 0x80000020);  // a table that points back at itself
  // Full headers, and the first section's addresses right behind them.
  std::string noRoomToGrow = SampleImage({.emptySections = 14});
  pe::Write32(noRoomToGrow, 0x58 + 224 + 12, 0x400);
  std::string signedImage = sample;
  pe::Write32(signedImage, 0x58 + 96 + 32, 0x800);
  struct Case {
    const char* name;
    std::string image;
    ImageEdit edit;
    ImageError error;
  };
  const Case cases[] = {
      {"empty", "", FlagEdit(Key::kNxCompat), ImageError::kNotAnImage},
      {"text", std::string(200, 'x'), FlagEdit(Key::kNxCompat), ImageError::kNotAnImage},
      {"no PE header", sample.substr(0, 0x40) + std::string(0x100, '\0'), FlagEdit(Key::kNxCompat),
       ImageError::kNotAnImage},
      {"cut in the headers", sample.substr(0, 0x100), FlagEdit(Key::kNxCompat),
       ImageError::kTruncated},
      {"cut in a section", sample.substr(0, 0x700), FlagEdit(Key::kNxCompat),
       ImageError::kTruncated},
      {"relocations stripped", SampleImage({.relocationsStripped = true}),
       FlagEdit(Key::kDynamicBase), ImageError::kRelocationsStripped},
      {"signed", signedImage, FlagEdit(Key::kNxCompat), ImageError::kSigned},
      {"resource data outside", outside, {.manifest = "<m/>"}, ImageError::kBadResources},
      {"resource table loop", loop, {.timestamp = 0}, ImageError::kBadResources},
      {"resources in the code, no room for a section",
       resourcesInCodeFull,
       {.manifest = "<m/>"},
       ImageError::kNoPlaceForResources},
      {"a section behind the resources, no room for another",
       SampleImage({.dataAfterResources = true, .headersFull = true}),
       {.manifest = "<m/>"},
       ImageError::kNoPlaceForResources},
      {"no resources, no room",
       SampleImage({.resources = false, .headersFull = true}),
       {.manifest = "<m/>"},
       ImageError::kNoPlaceForResources},
      {"full headers that cannot grow under the first section",
       noRoomToGrow,
       {.manifest = "<m/>"},
       ImageError::kNoPlaceForResources},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string image = c.image;
    const ImageEditResult result = EditImage(image, c.edit);
    EXPECT_EQ(result.error, c.error) << result.detail;
    EXPECT_FALSE(result.detail.empty());
    EXPECT_TRUE(result.changes.empty());
    EXPECT_EQ(image, c.image);
  }
}

// Every image the file could be cut to: an error or an edit, never a read
// or write beyond its end (the sanitizer build sees those).
TEST(EditImage, EveryCutOfTheImageIsHandled) {
  const std::string sample = SampleImage();
  ImageEdit all{{}, std::string("<m/>"), 0u, true};
  all.flags.fill(true);
  for (size_t size = 0; size <= sample.size(); ++size) {
    std::string image = sample.substr(0, size);
    const ImageEditResult result = EditImage(image, all);
    if (size < sample.size()) {
      EXPECT_NE(result.error, ImageError::kNone) << size;
    }
  }
}

TEST(EditImage, ManifestIsEmbeddedKeepingTheOtherResources) {
  struct Case {
    const char* name;
    SampleOptions options;
    uint16_t id;
    uint32_t language;
    const char* before;
  };
  const Case cases[] = {
      {"no resources: a new section", {.resources = false}, 1, kManifestLanguage, "none"},
      {"no resources, no relocations",
       {.relocations = false, .resources = false},
       1,
       kManifestLanguage,
       "none"},
      {"resources without a manifest", {.manifest = false}, 1, kManifestLanguage, "none"},
      {"a manifest replaced, its language kept", {.manifestLanguage = 0}, 1, 0, "6 bytes"},
      {"a DLL's manifest is id 2", {.dll = true, .manifest = false}, 2, kManifestLanguage, "none"},
      {"a section behind the resources: a new last one",
       {.dataAfterResources = true},
       1,
       1033,
       "6 bytes"},
  };
  const std::string manifest(5000, 'm');  // more than the section held
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string before = SampleImage(c.options);
    std::string image = before;
    const ImageEditResult result = EditImage(image, {.manifest = manifest});
    ASSERT_EQ(result.error, ImageError::kNone) << result.detail;
    EXPECT_EQ(result.changes, (std::vector<ImageChange>{{"Manifest", c.before, "5000 bytes"}}));
    const std::vector<pe::ResourceLeaf> leaves = Resource(image, kManifestType, c.id);
    ASSERT_EQ(leaves.size(), 1u);
    EXPECT_EQ(leaves[0].language, c.language);
    EXPECT_EQ(leaves[0].data, manifest);
    // The code and its tables stay where they were; the relocations moved
    // with their section.
    EXPECT_EQ(image.substr(0x400, 0x200), before.substr(0x400, 0x200));
    const pe::Layout layout = pe::ReadLayout(image);
    if (c.options.relocations) {
      const std::optional<size_t> block =
          layout.DirectoryOffset(image, pe::kRelocationDirectory, 12);
      ASSERT_TRUE(block);
      EXPECT_EQ(At32(image, *block), 0x1000u);
      EXPECT_EQ(pe::Read16(image, *block + 8), 0x3010u);
    }
    const pe::Section& last = layout.sections.back();
    EXPECT_EQ(At32(image, layout.optional + pe::kSizeOfImageField),
              pe::AlignUp(uint64_t{last.address} + last.virtualSize, 0x1000));
    if (c.options.dataAfterResources) {
      // Every section stays where it was, the old resources too; the new
      // ones follow them all.
      EXPECT_EQ(image.substr(0x400, before.size() - 0x400), before.substr(0x400));
      EXPECT_EQ(layout.sections.size(), pe::ReadLayout(before).sections.size() + 1);
      EXPECT_EQ(last.name, ".rsrc");
      EXPECT_EQ(last.rawPointer, before.size());
      EXPECT_EQ(layout.Directory(image, pe::kResourceDirectory).rva, last.address);
      EXPECT_EQ(pe::ReadResources(image, layout).types[0].entries[0].languages[0].data, "hello");
    }
  }
  // Headers with no room for one more section grow by the file alignment:
  // every section's data moves on in the file, at the same addresses.
  {
    const std::string before = SampleImage({.emptySections = 14});
    std::string image = before;
    const ImageEditResult result = EditImage(image, {.manifest = manifest, .timestamp = 7u});
    ASSERT_EQ(result.error, ImageError::kNone) << result.detail;
    const pe::Layout layout = pe::ReadLayout(image);
    EXPECT_EQ(layout.sizeOfHeaders, 0x600u);
    EXPECT_EQ(image.substr(0x600, 0x40), before.substr(0x400, 0x40));    // the code
    EXPECT_EQ(image.substr(0x800, 0x200), before.substr(0x600, 0x200));  // the old resources
    EXPECT_EQ(layout.sections[0].rawPointer, 0x600u);
    EXPECT_EQ(layout.sections[0].address, 0x1000u);
    EXPECT_EQ(layout.sections.back().name, ".rsrc");
    EXPECT_EQ(Resource(image, kManifestType, 1).at(0).data, manifest);
    // The debug entry points at its record where it lies now.
    EXPECT_EQ(At32(image, 0x680 + 24), samples::kCodeViewOffset + 0x200);
    EXPECT_EQ(image.substr(samples::kCodeViewOffset + 0x200, 4), "RSDS");
    EXPECT_EQ(At32(image, 0x680 + 4), 7u);
  }
  // Resources inside the code: a new last section for them, too.
  std::string inCode = SampleImage({.relocations = false});
  pe::Write32(inCode, 0x58 + 96 + 16, 0x1000);
  ASSERT_EQ(EditImage(inCode, {.manifest = manifest}).error, ImageError::kNone);
  EXPECT_EQ(Resource(inCode, kManifestType, 1).at(0).data, manifest);
  EXPECT_EQ(pe::ReadLayout(inCode).sections.size(), 3u);
  // The named resource is still there, with its data.
  std::string image = SampleImage();
  ASSERT_EQ(EditImage(image, {.manifest = manifest}).error, ImageError::kNone);
  const pe::ResourceTree tree = pe::ReadResources(image, pe::ReadLayout(image));
  ASSERT_EQ(tree.types.size(), 2u);
  EXPECT_EQ(tree.types[0].name.text, u"DATA");
  EXPECT_EQ(tree.types[0].entries[0].languages[0].data, "hello");
}

// Edits that come together, each on its own and with the others: every one
// shows in the image, read back by the layout and the resource reader.
TEST(EditImage, CombinedEditsEachTakeEffect) {
  const struct {
    const char* name;
    SampleOptions options;
  } images[] = {
      {"with resources", {}},
      {"no resources yet", {.resources = false}},
      {"no resources, no relocations", {.relocations = false, .resources = false}},
      {"a DLL", {.dll = true}},
  };
  for (const auto& sample : images) {
    for (int mask = 1; mask < 16; ++mask) {
      SCOPED_TRACE(std::string(sample.name) + ", edits " + std::to_string(mask));
      ImageEdit edit;
      if (mask & 1) edit.Set(Key::kNxCompat).Set(Key::kLargeAddressAware);
      if (mask & 2) edit.manifest = "<assembly/>";
      if (mask & 4) edit.timestamp = 0x5EEDu;
      if (mask & 8) edit.checksum = true;
      std::string image = SampleImage(sample.options);
      const ImageEditResult result = EditImage(image, edit);
      ASSERT_EQ(result.error, ImageError::kNone) << result.detail;
      const ImageFacts facts = *ReadImageFacts(image);
      EXPECT_EQ(facts.Has(kImageFlags[FlagIndex(Key::kNxCompat)]), (mask & 1) != 0);
      const pe::Layout layout = pe::ReadLayout(image);
      const pe::ResourceTree tree = pe::ReadResources(image, layout);
      if (mask & 2) {
        EXPECT_EQ(Resource(image, kManifestType, sample.options.dll ? 2 : 1).at(0).data,
                  "<assembly/>");
      }
      if (mask & 4) {
        EXPECT_EQ(facts.timestamp, 0x5EEDu);
        if (!tree.types.empty()) {
          EXPECT_EQ(tree.timestamp, 0x5EEDu);
        }
        EXPECT_EQ(At32(image, 0x440 + 4), 0x5EEDu);
      } else {
        EXPECT_EQ(facts.timestamp, samples::kFileTimestamp);
      }
      EXPECT_EQ(facts.checksum, (mask & 8) ? ImageChecksum(image, facts.checksumOffset) : 0u);
      size_t expected =
          2 * ((mask & 1) != 0) + ((mask & 2) != 0) + ((mask & 4) != 0) + ((mask & 8) != 0);
      EXPECT_EQ(result.changes.size(), expected);
    }
  }
}

// Tables and data that end at the file's last byte are inside it; one byte
// further is outside.
TEST(EditImage, TablesThatEndAtTheLastByteAreInside) {
  // The image ends with its resource section: put the data of "hello" last.
  const std::string sample = SampleImage({.relocations = false});
  ASSERT_EQ(sample.size(), 0x800u);
  const auto withHelloAt = [&](uint32_t offset) {
    std::string image = sample;
    pe::Write32(image, 0x600 + 0x80, 0x2000 + (offset - 0x600));  // the leaf's data
    image.replace(offset, std::min<size_t>(5, image.size() - offset),
                  std::string("hello").substr(0, image.size() - offset));
    return image;
  };
  // The debug table as the file's last 28 bytes.
  std::string debugLast = sample;
  debugLast.replace(0x800 - 28, 28, sample.substr(0x480, 28));
  pe::Write32(debugLast, 0x58 + 96 + 48, 0x2000 + 0x200 - 28);
  const struct {
    const char* name;
    std::string image;
    ImageEdit edit;
    ImageError error;
  } cases[] = {
      {"resource data ends at the last byte",
       withHelloAt(0x800 - 5),
       {.timestamp = 1u},
       ImageError::kNone},
      {"resource data one byte beyond",
       withHelloAt(0x800 - 4),
       {.timestamp = 1u},
       ImageError::kBadResources},
      {"debug table ends at the last byte", debugLast, {.timestamp = 1u}, ImageError::kNone},
      {"cut one byte short",
       debugLast.substr(0, 0x800 - 1),
       {.timestamp = 1u},
       ImageError::kTruncated},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string image = c.image;
    const ImageEditResult result = EditImage(image, c.edit);
    EXPECT_EQ(result.error, c.error) << result.detail;
    if (c.error != ImageError::kNone) continue;
    EXPECT_EQ(ReadImageFacts(image)->timestamp, 1u);
  }
  EXPECT_EQ(At32(debugLast, 0x800 - 28 + 4), samples::kDebugTimestamp);
  std::string edited = debugLast;
  ASSERT_EQ(EditImage(edited, {.timestamp = 1u}).error, ImageError::kNone);
  EXPECT_EQ(At32(edited, 0x800 - 28 + 4), 1u);
}

// Counts in the headers that claim more than the headers or the file hold.
TEST(EditImage, CountsLargerThanTheirRoomAreHandled) {
  const std::string sample = SampleImage();
  std::string directories = sample;  // NumberOfRvaAndSizes beyond the optional header
  pe::Write32(directories, 0x58 + 92, 0xFFFF);
  std::string sections = sample;  // NumberOfSections beyond the file
  pe::Write16(sections, 0x44 + 2, 0xFFFF);
  std::string entries = sample;  // the resource root's count beyond its section
  pe::Write16(entries, 0x600 + 14, 0xFFFF);
  std::string noResourceEntry = sample;  // NumberOfRvaAndSizes without the resource entry
  pe::Write32(noResourceEntry, 0x58 + 92, 2);
  const struct {
    const char* name;
    std::string image;
    ImageEdit edit;
    ImageError error;
  } cases[] = {
      {"directories: as many as fit",
       directories,
       {.manifest = "<m/>", .timestamp = 3u},
       ImageError::kNone},
      {"sections beyond the file", sections, FlagEdit(Key::kNxCompat), ImageError::kTruncated},
      {"resource entries beyond the section",
       entries,
       {.timestamp = 3u},
       ImageError::kBadResources},
      {"no entry for the resources",
       noResourceEntry,
       {.manifest = "<m/>"},
       ImageError::kNoPlaceForResources},
      {"no entry for the resources, timestamp only",
       noResourceEntry,
       {.timestamp = 3u},
       ImageError::kNone},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string image = c.image;
    const ImageEditResult result = EditImage(image, c.edit);
    EXPECT_EQ(result.error, c.error) << result.detail;
    EXPECT_EQ(result.detail.empty(), c.error == ImageError::kNone) << result.detail;
  }
}

TEST(EditImage, TimestampGoesIntoEveryTableButTheSymbolSignatureStays) {
  for (const bool withManifest : {false, true}) {
    SCOPED_TRACE(withManifest ? "with a manifest" : "alone");
    const std::string before = SampleImage();
    std::string image = before;
    ImageEdit edit{.timestamp = 1700000000u};
    if (withManifest) edit.manifest = "<m/>";
    const ImageEditResult result = EditImage(image, edit);
    ASSERT_EQ(result.error, ImageError::kNone) << result.detail;
    EXPECT_EQ(result.changes.back(),
              (ImageChange{"Timestamp", std::to_string(samples::kFileTimestamp), "1700000000"}));
    EXPECT_EQ(ReadImageFacts(image)->timestamp, 1700000000u);
    EXPECT_EQ(At32(image, 0x440 + 4), 1700000000u);  // exports
    EXPECT_EQ(At32(image, 0x480 + 4), 1700000000u);  // debug
    const pe::Layout layout = pe::ReadLayout(image);
    const size_t resources = *layout.DirectoryOffset(image, pe::kResourceDirectory, 16);
    EXPECT_EQ(At32(image, resources + 4), 1700000000u);
    EXPECT_EQ(pe::ReadResources(image, layout).timestamp, 1700000000u);
    EXPECT_EQ(image.find(std::string(1, '\x33') + "\x33\x33\x33"), std::string::npos);
    EXPECT_EQ(image.substr(samples::kCodeViewOffset, samples::kCodeViewSize),
              before.substr(samples::kCodeViewOffset, samples::kCodeViewSize));
  }
}

TEST(EditImage, ChecksumIsRecomputedWhenTheImageHadOneOrItIsAskedFor) {
  struct Case {
    uint32_t had;
    bool asked;
    bool computed;
  };
  for (const Case& c : {Case{0, false, false}, Case{0, true, true}, Case{0x1234, false, true}}) {
    SCOPED_TRACE(c.had);
    std::string image = SampleImage({.checksum = c.had});
    const ImageEditResult result = EditImage(image, [&] {
      ImageEdit edit = FlagEdit(Key::kNxCompat);
      edit.checksum = c.asked;
      return edit;
    }());
    ASSERT_EQ(result.error, ImageError::kNone);
    const ImageFacts facts = *ReadImageFacts(image);
    EXPECT_EQ(facts.checksum, c.computed ? ImageChecksum(image, facts.checksumOffset) : 0u);
    EXPECT_EQ(result.changes.size(), c.computed ? 2u : 1u);
  }
  // Against the sum word by word, folded after each, on every size and
  // field offset near the ends of the runs of eight bytes it adds at once,
  // and on 1.2 MB of the word 0xFFFF, whose lanes fold several times.
  const auto reference = [](const std::string& bytes, size_t field) {
    uint32_t sum = 0;
    for (size_t i = 0; i < bytes.size(); i += 2) {
      uint32_t word = static_cast<unsigned char>(bytes[i]);
      if (i + 1 < bytes.size())
        word |= static_cast<uint32_t>(static_cast<unsigned char>(bytes[i + 1])) << 8;
      if (i >= field && i < field + 4) word = 0;
      sum += word;
      sum = (sum & 0xFFFF) + (sum >> 16);
    }
    return sum + static_cast<uint32_t>(bytes.size());
  };
  std::string bytes;
  for (size_t size = 0; size <= 40; ++size) {
    for (const size_t field : {size_t{0}, size_t{6}, size_t{8}, size_t{16}}) {
      EXPECT_EQ(ImageChecksum(bytes, field), reference(bytes, field)) << size << " " << field;
    }
    bytes += static_cast<char>(0xF7 - 13 * size);
  }
  const std::string ones(1200000, '\xFF');
  EXPECT_EQ(ImageChecksum(ones, 64), reference(ones, 64));
  // The sum of the 16-bit words, folded, plus the size; the field itself
  // counts as zero.
  const std::string small("\x01\x00\xFF\xFF\x09\x09\x09\x09\x02", 9);
  EXPECT_EQ(ImageChecksum(small, 4), 3u + 9u);  // 0x0001 + 0xFFFF folds to 1, + 0x0002
}

}  // namespace
}  // namespace quillmere
