// The image editor on any bytes: the first byte picks the edits, a text the
// manifest, the rest is the image. Under the sanitizers no edit reads or
// writes outside the bytes; an edit that fails leaves them as they were, and
// one that works leaves an image that reads back with what it set.
#include <cstddef>
#include <string>

#include "fuzz/fuzz_input.h"
#include "fuzz/fuzz_targets.h"
#include "image/pe_image.h"

namespace quillmere::fuzz {

void FuzzImageEdit(const uint8_t* data, std::size_t size) {
  FuzzInput in(data, size);
  const uint8_t choice = in.Byte();
  ImageEdit edit;
  for (size_t i = 0; i < kImageFlagCount; ++i) edit.flags[i] = (choice >> i & 1) != 0;
  edit.checksum = (choice & 16) != 0;
  if ((choice & 32) != 0) edit.timestamp = static_cast<uint32_t>(in.Int32());
  if ((choice & 64) != 0) edit.manifest = in.Text(200);
  const std::string image = in.Rest();
  std::string edited = image;
  const ImageEditResult result = EditImage(edited, edit);
  if (result.error != ImageError::kNone) {
    Check(edited == image, "a failed edit changed the image");
    Check(!result.detail.empty(), "a failed edit says nothing");
    return;
  }
  const std::optional<ImageFacts> facts = ReadImageFacts(edited);
  Check(facts.has_value(), "an edited image no longer reads as one");
  for (size_t i = 0; i < kImageFlagCount; ++i)
    Check(!edit.flags[i] || facts->Has(kImageFlags[i]), "a flag not set");
  if (edit.timestamp) Check(facts->timestamp == *edit.timestamp, "the timestamp not set");
  if (edit.checksum)
    Check(facts->checksum == ImageChecksum(edited, facts->checksumOffset), "a wrong checksum");
  // The edited image can be edited again.
  std::string again = edited;
  EditImage(again, edit);
}

}  // namespace quillmere::fuzz
