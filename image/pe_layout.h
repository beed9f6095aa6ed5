// Inside the image editor: the headers and sections of a PE image, read
// with every offset checked. A read or write past the end throws Malformed,
// which EditImage turns into its error; nothing of it leaves the editor.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace quillmere::pe {

class Malformed : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};
class NotAnImage : public Malformed {
 public:
  using Malformed::Malformed;
};
class BadResources : public Malformed {
 public:
  using Malformed::Malformed;
};
class NoPlace : public Malformed {
 public:
  using Malformed::Malformed;
};

// Little-endian fields, checked against the end of the image.
uint16_t Read16(std::string_view image, size_t at);
uint32_t Read32(std::string_view image, size_t at);
void Write16(std::string& image, size_t at, uint16_t value);
void Write32(std::string& image, size_t at, uint32_t value);

// Offsets of the fields that the edits use, from the start of their header.
inline constexpr size_t kTimestampField = 4;          // file header
inline constexpr size_t kSymbolTableField = 8;        // file header
inline constexpr size_t kCharacteristicsField = 18;   // file header
inline constexpr size_t kInitializedDataField = 8;    // optional header
inline constexpr size_t kSectionAlignmentField = 32;  // optional header
inline constexpr size_t kFileAlignmentField = 36;
inline constexpr size_t kSizeOfImageField = 56;
inline constexpr size_t kSizeOfHeadersField = 60;
inline constexpr size_t kChecksumField = 64;
inline constexpr size_t kDllCharacteristicsField = 70;
inline constexpr size_t kSectionHeaderSize = 40;

// The data directories the edits use.
inline constexpr size_t kExportDirectory = 0;
inline constexpr size_t kResourceDirectory = 2;
inline constexpr size_t kSecurityDirectory = 4;
inline constexpr size_t kRelocationDirectory = 5;
inline constexpr size_t kDebugDirectory = 6;

struct Section {
  size_t header = 0;  // the offset of its header
  std::string name;
  uint32_t virtualSize = 0;
  uint32_t address = 0;  // its RVA
  uint32_t rawSize = 0;
  uint32_t rawPointer = 0;
};

struct DataDirectory {
  uint32_t rva = 0;
  uint32_t size = 0;
};

struct Layout {
  size_t coff = 0;      // the file header
  size_t optional = 0;  // the optional header
  size_t directories = 0;
  uint32_t directoryCount = 0;
  size_t sectionTable = 0;
  uint32_t sectionAlignment = 0;
  uint32_t fileAlignment = 0;
  uint32_t sizeOfHeaders = 0;
  size_t fileSize = 0;
  std::vector<Section> sections;

  DataDirectory Directory(std::string_view image, size_t index) const;
  void SetDirectory(std::string& image, size_t index, DataDirectory value) const;
  // The file offset of `size` bytes at `rva`, all inside one section's data
  // in the file (or in the headers), and inside the file; nullopt when they
  // are not.
  std::optional<size_t> Offset(uint32_t rva, uint32_t size) const;
  // The offset of the directory's table of at least `size` bytes; nullopt
  // when the image has none.
  std::optional<size_t> DirectoryOffset(std::string_view image, size_t index, uint32_t size) const;
  // The section whose addresses hold `rva`, or nullopt.
  std::optional<size_t> SectionOf(uint32_t rva) const;
};

// The headers and section table; throws NotAnImage or Malformed.
Layout ReadLayout(std::string_view image);

uint32_t AlignUp(uint64_t value, uint32_t alignment);

}  // namespace quillmere::pe
