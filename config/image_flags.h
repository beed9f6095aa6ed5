// What [Image] asks of a linked image, and the one table of its header
// flags: each key with the header field and the bit it sets. The settings
// read the flags by it, the image editor sets them by it, preview and check
// name them by it, and the user guide's table of flags is held to it
// (config_tests). A new flag is a row here (with its Key in keys.h), a row of
// the guide's table and a row of the editor's test.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "config/keys.h"

namespace quillmere {

// The two 16-bit fields of the headers that the flags are bits of.
enum class HeaderField {
  kCharacteristics,     // of the file header
  kDllCharacteristics,  // of the optional header
};

constexpr std::string_view FieldName(HeaderField field) {
  return field == HeaderField::kCharacteristics ? "Characteristics" : "DllCharacteristics";
}

struct ImageFlag {
  Key key;
  HeaderField field;
  uint16_t bit;
};

inline constexpr ImageFlag kImageFlags[] = {
    {Key::kNxCompat, HeaderField::kDllCharacteristics, 0x0100},
    {Key::kDynamicBase, HeaderField::kDllCharacteristics, 0x0040},
    {Key::kLargeAddressAware, HeaderField::kCharacteristics, 0x0020},
    {Key::kTerminalServerAware, HeaderField::kDllCharacteristics, 0x8000},
};
inline constexpr std::size_t kImageFlagCount = std::size(kImageFlags);

// The row of `key` in kImageFlags; kImageFlagCount when it is no flag.
constexpr std::size_t FlagIndex(Key key) {
  std::size_t i = 0;
  while (i < kImageFlagCount && kImageFlags[i].key != key) ++i;
  return i;
}

// What one link does to its image: the flags to set (by the rows of
// kImageFlags), the manifest to embed, the timestamp to write, and whether
// the checksum is recomputed even when the image has none.
struct ImageEdit {
  std::array<bool, kImageFlagCount> flags{};
  std::optional<std::string> manifest = std::nullopt;  // the bytes to embed
  std::optional<uint32_t> timestamp = std::nullopt;    // seconds since 1970
  bool checksum = false;

  bool Has(Key key) const { return FlagIndex(key) < kImageFlagCount && flags[FlagIndex(key)]; }
  ImageEdit& Set(Key key, bool on = true) {
    flags.at(FlagIndex(key)) = on;
    return *this;
  }
  bool AnyFlag() const {
    for (const bool on : flags) {
      if (on) return true;
    }
    return false;
  }
  bool Any() const { return AnyFlag() || manifest || timestamp || checksum; }
  bool operator==(const ImageEdit&) const = default;
};

// An edit that sets the flag of `key` and nothing else.
inline ImageEdit FlagEdit(Key key) { return ImageEdit{}.Set(key); }

}  // namespace quillmere
