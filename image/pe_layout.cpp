/*
 * Turns the raw bytes of a PE image into a Layout of offsets and sizes, and uses it to map image
 * addresses (RVAs) to file offsets. ReadLayout comes first and finds its way from header to
 * header; the Layout methods then work on its results. A Layout holds no view of the image, so
 * callers pass the bytes in again, and it goes stale once sections are added or resized.
 */
#include "image/pe_layout.h"

#include <algorithm>

namespace quillmere::pe {
namespace {

constexpr uint16_t kPe32 = 0x10B;
constexpr uint16_t kPe32Plus = 0x20B;
constexpr size_t kFileHeaderSize = 20;

void CheckRange(std::string_view image, size_t at, size_t size) {
  // Comparing with what is left behind `at`, rather than computing `at + size`, keeps a huge
  // offset from wrapping round and passing.
  if (at > image.size() || image.size() - at < size)
    throw Malformed("the file ends inside its headers or tables (it may be truncated)");
}

Section ReadSection(std::string_view image, size_t at) {
  CheckRange(image, at, kSectionHeaderSize);
  Section s;
  s.header = at;
  const std::string_view name = image.substr(at, 8);
  // A name that fills all eight bytes has no NUL; find then gives npos and the whole field is
  // kept.
  s.name = std::string(name.substr(0, name.find('\0')));
  s.virtualSize = Read32(image, at + 8);
  s.address = Read32(image, at + 12);
  s.rawSize = Read32(image, at + 16);
  s.rawPointer = Read32(image, at + 20);
  return s;
}

}  // namespace

uint16_t Read16(std::string_view image, size_t at) {
  CheckRange(image, at, 2);
  return static_cast<uint16_t>(static_cast<unsigned char>(image[at]) |
                               static_cast<unsigned char>(image[at + 1]) << 8);
}

uint32_t Read32(std::string_view image, size_t at) {
  return Read16(image, at) | static_cast<uint32_t>(Read16(image, at + 2)) << 16;
}

void Write16(std::string& image, size_t at, uint16_t value) {
  CheckRange(image, at, 2);
  image[at] = static_cast<char>(value & 0xFF);
  image[at + 1] = static_cast<char>(value >> 8);
}

void Write32(std::string& image, size_t at, uint32_t value) {
  // Checks all four bytes first, so a field cut off by the end is not left half written.
  CheckRange(image, at, 4);
  Write16(image, at, static_cast<uint16_t>(value & 0xFFFF));
  Write16(image, at + 2, static_cast<uint16_t>(value >> 16));
}

uint32_t AlignUp(uint64_t value, uint32_t alignment) {
  if (alignment == 0) return static_cast<uint32_t>(value);
  // Rounds up: 0x1234 at an alignment of 0x200 gives 0x1400. An alignment of 1 changes nothing and
  // leaves just the 4 GB check.
  const uint64_t aligned = (value + alignment - 1) / alignment * alignment;
  if (aligned > UINT32_MAX) throw Malformed("the image would grow beyond 4 GB");
  return static_cast<uint32_t>(aligned);
}

DataDirectory Layout::Directory(std::string_view image, size_t index) const {
  if (index >= directoryCount) return {};
  return {Read32(image, directories + 8 * index), Read32(image, directories + 8 * index + 4)};
}

void Layout::SetDirectory(std::string& image, size_t index, DataDirectory value) const {
  if (index >= directoryCount) throw NoPlace("the image has no entry for its resources");
  Write32(image, directories + 8 * index, value.rva);
  Write32(image, directories + 8 * index + 4, value.size);
}

// In the headers address and offset are equal; elsewhere the first section whose raw data holds
// the whole range decides. Bytes beyond rawSize exist in memory alone and have no offset. With a
// section at address 0x2000 and rawPointer 0x600, address 0x2010 gives 0x610.
std::optional<size_t> Layout::Offset(uint32_t rva, uint32_t size) const {
  const uint64_t end = uint64_t{rva} + size;
  std::optional<uint64_t> offset;
  if (end <= sizeOfHeaders) offset = rva;
  for (const Section& s : sections) {
    if (!offset && rva >= s.address && end <= uint64_t{s.address} + s.rawSize)
      offset = uint64_t{s.rawPointer} + (rva - s.address);
  }
  if (!offset || *offset + size > fileSize) return std::nullopt;
  return static_cast<size_t>(*offset);
}

std::optional<size_t> Layout::DirectoryOffset(std::string_view image, size_t index,
                                              uint32_t size) const {
  const DataDirectory d = Directory(image, index);
  if (d.rva == 0) return std::nullopt;
  return Offset(d.rva, size);
}

std::optional<size_t> Layout::SectionOf(uint32_t rva) const {
  for (size_t i = 0; i < sections.size(); ++i) {
    const Section& s = sections[i];
    const uint32_t span = s.virtualSize != 0 ? s.virtualSize : s.rawSize;
    if (rva >= s.address && rva - s.address < span) return i;
  }
  return std::nullopt;
}

Layout ReadLayout(std::string_view image) {
  // The 64 bytes guarantee that the field at 0x3C, read next, is there.
  if (image.size() < 64 || image.substr(0, 2) != "MZ")
    throw NotAnImage("the file does not start as a program or DLL does (no MZ header)");
  const size_t pe = Read32(image, 0x3C);
  if (pe > image.size() || image.size() - pe < 4 ||
      image.substr(pe, 4) != std::string_view("PE\0\0", 4))
    throw NotAnImage("the file has no PE header, so it is no Windows program or DLL");
  Layout layout;
  layout.fileSize = image.size();
  layout.coff = pe + 4;
  layout.optional = layout.coff + kFileHeaderSize;
  const uint16_t sectionCount = Read16(image, layout.coff + 2);
  const uint16_t optionalSize = Read16(image, layout.coff + 16);
  const uint16_t magic = Read16(image, layout.optional);
  if (magic != kPe32 && magic != kPe32Plus)
    throw NotAnImage("the file's optional header is neither of a 32-bit nor of a 64-bit image");
  const bool plus = magic == kPe32Plus;
  // The directory count sits 16 bytes later in a 64-bit image; the alignment and header size
  // fields read below have the same offsets in both kinds.
  const size_t countField = plus ? 108 : 92;
  if (optionalSize < countField + 4) throw Malformed("the optional header is too short");
  CheckRange(image, layout.optional, optionalSize);
  layout.directories = layout.optional + countField + 4;
  // Capped by what the optional header can hold, so that no directory index reaches into the
  // section table: 240 bytes in a 64-bit image give (240 - 108 - 4) / 8 = 16.
  layout.directoryCount =
      std::min<uint32_t>(Read32(image, layout.optional + countField),
                         static_cast<uint32_t>((optionalSize - countField - 4) / 8));
  layout.sectionAlignment = Read32(image, layout.optional + kSectionAlignmentField);
  layout.fileAlignment = Read32(image, layout.optional + kFileAlignmentField);
  layout.sizeOfHeaders = Read32(image, layout.optional + kSizeOfHeadersField);
  layout.sectionTable = layout.optional + optionalSize;
  for (size_t i = 0; i < sectionCount; ++i) {
    const Section s = ReadSection(image, layout.sectionTable + i * kSectionHeaderSize);
    // A section without raw data is exempt, as its pointer leads to nothing.
    if (s.rawSize != 0 && uint64_t{s.rawPointer} + s.rawSize > image.size())
      throw Malformed("the file ends before the data of its section " + s.name +
                      " (it is truncated)");
    layout.sections.push_back(s);
  }
  return layout;
}

}  // namespace quillmere::pe
