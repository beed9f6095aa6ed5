#include "image/pe_image.h"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstring>
#include <utility>

#include "image/pe_layout.h"
#include "image/resource_tree.h"

namespace quillmere {
namespace {

using namespace pe;

constexpr size_t kDebugEntrySize = 28;

std::string Flag(bool on) { return on ? "1" : "0"; }

std::string Hex(uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(value));
  return text;
}

std::string Bytes(size_t size) { return std::to_string(size) + " bytes"; }

// The offset of the header field a flag is a bit of.
size_t FieldOffset(const Layout& layout, HeaderField field) {
  return field == HeaderField::kCharacteristics ? layout.coff + kCharacteristicsField
                                                : layout.optional + kDllCharacteristicsField;
}

// Sets the flags the edit asks for, noting each one's value before and after.
void SetFlags(std::string& image, const Layout& layout, const ImageEdit& edit,
              std::vector<ImageChange>& changes) {
  for (size_t i = 0; i < kImageFlagCount; ++i) {
    if (!edit.flags[i]) continue;
    const ImageFlag& flag = kImageFlags[i];
    const size_t at = FieldOffset(layout, flag.field);
    const uint16_t value = Read16(image, at);
    Write16(image, at, static_cast<uint16_t>(value | flag.bit));
    changes.push_back({NameOf(flag.key), Flag((value & flag.bit) != 0), "1"});
  }
}

// The tables of the export and debug directories, each with its timestamp.
void SetDirectoryTimestamps(std::string& image, const Layout& layout, uint32_t timestamp) {
  if (const std::optional<size_t> exports = layout.DirectoryOffset(image, kExportDirectory, 40))
    Write32(image, *exports + 4, timestamp);
  const DataDirectory debug = layout.Directory(image, kDebugDirectory);
  if (debug.rva == 0) return;
  const std::optional<size_t> table = layout.DirectoryOffset(image, kDebugDirectory, debug.size);
  if (!table) throw Malformed("the debug directory lies outside the file");
  for (size_t i = 0; i < debug.size / kDebugEntrySize; ++i)
    Write32(image, *table + i * kDebugEntrySize + 4, timestamp);
}

void SetTimestamps(std::string& image, const Layout& layout, uint32_t timestamp,
                   std::vector<ImageChange>& changes) {
  const size_t at = layout.coff + kTimestampField;
  changes.push_back(
      {NameOf(Key::kTimestamp), std::to_string(Read32(image, at)), std::to_string(timestamp)});
  SetDirectoryTimestamps(image, layout, timestamp);
  SetResourceTimestamps(image, layout, timestamp);
  Write32(image, at, timestamp);
}

void EmbedManifest(std::string& image, const Layout& layout, const ImageEdit& edit,
                   std::vector<ImageChange>& changes) {
  const bool dll = (Read16(image, layout.coff + kCharacteristicsField) & kFileDll) != 0;
  ResourceTree tree = ReadResources(image, layout);
  const size_t before = tree.Replace(kManifestType, dll ? kDllManifestId : kProgramManifestId,
                                     *edit.manifest, kManifestLanguage);
  if (edit.timestamp) tree.timestamp = *edit.timestamp;
  PlaceResources(image, layout, tree);
  changes.push_back(
      {NameOf(Key::kManifest), before == 0 ? "none" : Bytes(before), Bytes(edit.manifest->size())});
}

void SetChecksum(std::string& image, const Layout& layout, std::vector<ImageChange>& changes) {
  const size_t at = layout.optional + kChecksumField;
  const uint32_t before = Read32(image, at);
  const uint32_t after = ImageChecksum(image, at);
  Write32(image, at, after);
  changes.push_back({NameOf(Key::kChecksum), Hex(before), Hex(after)});
}

ImageEditResult Edit(std::string& image, const ImageEdit& edit) {
  ImageEditResult result;
  Layout layout = ReadLayout(image);
  if (layout.Directory(image, kSecurityDirectory).rva != 0) {
    return {
        ImageError::kSigned, "the image is signed, and any change would break its signature", {}};
  }
  if (edit.Has(Key::kDynamicBase) &&
      (Read16(image, layout.coff + kCharacteristicsField) & kFileRelocationsStripped) != 0) {
    return {ImageError::kRelocationsStripped,
            "the image has no relocations (they were stripped), so it cannot be loaded at "
            "another address",
            {}};
  }
  const bool hadChecksum = Read32(image, layout.optional + kChecksumField) != 0;
  if (edit.manifest) {
    EmbedManifest(image, layout, edit, result.changes);
    layout = ReadLayout(image);
  }
  if (edit.timestamp) SetTimestamps(image, layout, *edit.timestamp, result.changes);
  // The header fields last, so that no table written above, wherever a
  // malformed image puts it, overwrites them; their changes come first.
  std::vector<ImageChange> flags;
  SetFlags(image, layout, edit, flags);
  result.changes.insert(result.changes.begin(), flags.begin(), flags.end());
  if (edit.checksum || hadChecksum) SetChecksum(image, layout, result.changes);
  // Tables that overlap the headers could have changed them: what is kept
  // must still read as an image.
  ReadLayout(image);
  return result;
}

}  // namespace

ImageEditResult EditImage(std::string& image, const ImageEdit& edit) {
  std::string copy = image;
  ImageEditResult result = EditImageInPlace(copy, edit);
  if (result.error == ImageError::kNone) image.swap(copy);
  return result;
}

ImageEditResult EditImageInPlace(std::string& image, const ImageEdit& edit) {
  try {
    return Edit(image, edit);
  } catch (const NotAnImage& e) {
    return {ImageError::kNotAnImage, e.what(), {}};
  } catch (const BadResources& e) {
    return {ImageError::kBadResources, e.what(), {}};
  } catch (const NoPlace& e) {
    return {ImageError::kNoPlaceForResources, e.what(), {}};
  } catch (const Malformed& e) {
    return {ImageError::kTruncated, e.what(), {}};
  }
}

std::optional<ImageFacts> ReadImageFacts(std::string_view image) {
  try {
    const Layout layout = ReadLayout(image);
    ImageFacts facts;
    facts.characteristics = Read16(image, layout.coff + kCharacteristicsField);
    facts.dllCharacteristics = Read16(image, layout.optional + kDllCharacteristicsField);
    facts.timestamp = Read32(image, layout.coff + kTimestampField);
    facts.checksumOffset = layout.optional + kChecksumField;
    facts.checksum = Read32(image, facts.checksumOffset);
    return facts;
  } catch (const Malformed&) {
    return std::nullopt;
  }
}

// The words are summed whole and folded once at the end, which gives what
// folding after each word gives; the field's bytes are then taken out again.
// Eight bytes at a time: their four words in two pairs of 32-bit lanes, added
// up before a lane could overflow.
uint32_t ImageChecksum(std::string_view image, size_t checksumOffset) {
  static_assert(std::endian::native == std::endian::little, "the words are read as they lie");
  constexpr uint64_t kLanes = 0x0000FFFF0000FFFF;
  constexpr size_t kWordsPerLane = 32768;  // 32768 * 0xFFFF stays below 2^31
  const auto byte = [&](size_t i) -> uint64_t { return static_cast<unsigned char>(image[i]); };
  const size_t size = image.size();
  uint64_t sum = 0;
  size_t i = 0;
  while (size - i >= 8) {
    uint64_t low = 0, high = 0;
    const size_t end = i + std::min((size - i) / 8, kWordsPerLane) * 8;
    for (; i < end; i += 8) {
      uint64_t words = 0;
      std::memcpy(&words, image.data() + i, 8);
      low += words & kLanes;
      high += words >> 16 & kLanes;
    }
    sum += (low & 0xFFFFFFFF) + (low >> 32) + (high & 0xFFFFFFFF) + (high >> 32);
  }
  for (; i + 1 < size; i += 2) sum += byte(i) | byte(i + 1) << 8;
  if (size % 2 != 0) sum += byte(size - 1);
  for (size_t at = checksumOffset; at < size && at - checksumOffset < 4; ++at)
    sum -= byte(at) << (at % 2 == 0 ? 0 : 8);
  while (sum >> 16 != 0) sum = (sum & 0xFFFF) + (sum >> 16);
  return static_cast<uint32_t>(sum) + static_cast<uint32_t>(size);
}

}  // namespace quillmere
