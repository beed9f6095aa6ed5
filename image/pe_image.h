// A linked program or DLL (a PE image) edited in memory: its header flags,
// its manifest, its timestamps and its checksum. Portable code over the
// image's bytes: every read and write is checked against them, so that a
// malformed image gives an error, never a read or write out of bounds.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "config/image_flags.h"

namespace quillmere {

// Bits of Characteristics of the file header that the edits read.
inline constexpr uint16_t kFileRelocationsStripped = 0x0001;
inline constexpr uint16_t kFileDll = 0x2000;

// The resource type of a manifest, and its id in a program and in a DLL.
inline constexpr uint16_t kManifestType = 24;
inline constexpr uint16_t kProgramManifestId = 1;
inline constexpr uint16_t kDllManifestId = 2;
// The language of a manifest the image did not have before (English, US).
inline constexpr uint32_t kManifestLanguage = 1033;

enum class ImageError {
  kNone,
  kNotAnImage,           // no program or DLL: its headers are not there
  kTruncated,            // a header or table reaches past the end of the file
  kRelocationsStripped,  // DynamicBase asked of an image that cannot be moved
  kSigned,               // a signature that any change would break
  kBadResources,         // the resource table is malformed
  kNoPlaceForResources,  // the manifest cannot be placed in this layout
};

// One value the edit looked at, as it was and as it is now.
struct ImageChange {
  std::string key;  // as in [Image]: NxCompat, Manifest, Timestamp, Checksum, ...
  std::string before;
  std::string after;
  bool operator==(const ImageChange&) const = default;
};

struct ImageEditResult {
  ImageError error = ImageError::kNone;
  std::string detail;                // what was wrong, in words; empty on success
  std::vector<ImageChange> changes;  // one per key the edit sets, in the order of ImageEdit
};

// Applies `edit` (config/image_flags.h) to `image`. On an error `image` is left exactly as it was.
ImageEditResult EditImage(std::string& image, const ImageEdit& edit);

// The same without the copy that keeps `image` as it was on an error: then
// it is left half edited. For a caller that has the image elsewhere too (the
// file on disk) and drops these bytes on an error.
ImageEditResult EditImageInPlace(std::string& image, const ImageEdit& edit);

// What the edits read and change, for those who look at an image.
struct ImageFacts {
  uint16_t characteristics = 0;
  uint16_t dllCharacteristics = 0;
  uint32_t timestamp = 0;  // of the file header
  uint32_t checksum = 0;
  size_t checksumOffset = 0;
  bool IsDll() const { return (characteristics & kFileDll) != 0; }
  uint16_t Field(HeaderField field) const {
    return field == HeaderField::kCharacteristics ? characteristics : dllCharacteristics;
  }
  bool Has(const ImageFlag& flag) const { return (Field(flag.field) & flag.bit) != 0; }
};
std::optional<ImageFacts> ReadImageFacts(std::string_view image);

// The image's checksum as the system's loader checks it: 16-bit sums of the
// file with the checksum field taken as zero, folded, plus the file's size.
uint32_t ImageChecksum(std::string_view image, size_t checksumOffset);

}  // namespace quillmere
