// The facts of a produced program or DLL that the recipes change, read from
// its PE headers: subsystem, image base, versions, whether it is a DLL, the
// names its export table lists and whether it carries resources.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace e2e {

struct PeFacts {
  uint16_t subsystem = 0;  // 2 Windows, 3 console
  uint64_t imageBase = 0;
  uint16_t imageVersionMajor = 0, imageVersionMinor = 0;
  uint16_t subsystemVersionMajor = 0, subsystemVersionMinor = 0;
  bool isDll = false;
  bool hasResources = false;
  std::vector<std::string> exports;
};

namespace pe_detail {

// Little-endian reads that give 0 past the end, so a short file reads as
// zeros rather than out of bounds.
inline uint64_t Read(const std::string& file, size_t at, size_t size) {
  uint64_t value = 0;
  for (size_t i = 0; i < size; ++i)
    if (at + i < file.size())
      value |= uint64_t{static_cast<unsigned char>(file[at + i])} << (8 * i);
  return value;
}

// A field of at most 4 bytes, as a size or offset.
inline size_t Field(const std::string& file, size_t at, size_t size) {
  return static_cast<size_t>(Read(file, at, size));
}

struct Section {
  uint32_t address, size, offset;
};

}  // namespace pe_detail

// Nothing when `file` is no PE image.
inline std::optional<PeFacts> ReadPe(const std::string& file) {
  using pe_detail::Field;
  using pe_detail::Read;
  if (file.size() < 64 || file.compare(0, 2, "MZ") != 0) return std::nullopt;
  const size_t pe = Field(file, 0x3C, 4);
  if (file.compare(pe, 4, std::string("PE\0\0", 4)) != 0) return std::nullopt;
  const size_t coff = pe + 4, optional = coff + 20;
  const size_t sections = Field(file, coff + 2, 2);
  const size_t optionalSize = Field(file, coff + 16, 2);
  const bool plus = Read(file, optional, 2) == 0x20B;

  PeFacts facts;
  facts.isDll = (Read(file, coff + 18, 2) & 0x2000) != 0;
  facts.imageBase = plus ? Read(file, optional + 24, 8) : Read(file, optional + 28, 4);
  facts.imageVersionMajor = static_cast<uint16_t>(Read(file, optional + 44, 2));
  facts.imageVersionMinor = static_cast<uint16_t>(Read(file, optional + 46, 2));
  facts.subsystemVersionMajor = static_cast<uint16_t>(Read(file, optional + 48, 2));
  facts.subsystemVersionMinor = static_cast<uint16_t>(Read(file, optional + 50, 2));
  facts.subsystem = static_cast<uint16_t>(Read(file, optional + 68, 2));

  const size_t directories = optional + (plus ? 112 : 96);
  const size_t directoryCount = Field(file, optional + (plus ? 108 : 92), 4);
  auto directory = [&](size_t index) -> uint32_t {
    return index < directoryCount ? static_cast<uint32_t>(Read(file, directories + 8 * index, 4))
                                  : 0;
  };
  facts.hasResources = directory(2) != 0;

  std::vector<pe_detail::Section> table;
  for (size_t i = 0; i < sections; ++i) {
    const size_t at = optional + optionalSize + 40 * i;
    table.push_back({static_cast<uint32_t>(Read(file, at + 12, 4)),
                     static_cast<uint32_t>(std::max(Read(file, at + 8, 4), Read(file, at + 16, 4))),
                     static_cast<uint32_t>(Read(file, at + 20, 4))});
  }
  auto offset = [&](uint64_t rva) -> size_t {
    for (const auto& s : table)
      if (rva >= s.address && rva < uint64_t{s.address} + s.size)
        return static_cast<size_t>(rva - s.address + s.offset);
    return file.size();
  };
  if (const uint32_t exports = directory(0); exports != 0) {
    const size_t at = offset(exports);
    const size_t names = Field(file, at + 24, 4);
    const size_t nameTable = offset(Read(file, at + 32, 4));
    for (size_t i = 0; i < names && i < 65536; ++i) {
      const size_t name = offset(Read(file, nameTable + 4 * i, 4));
      if (name >= file.size()) break;
      facts.exports.emplace_back(file.c_str() + name,
                                 strnlen(file.c_str() + name, file.size() - name));
    }
  }
  return facts;
}

}  // namespace e2e
