// Small PE images laid out as a linker lays them out, for the tests and the
// fuzzer's first inputs: a code section holding an export table and a debug
// directory with its CodeView record, a resource section and relocations.
#pragma once

#include <cstdint>
#include <string>

namespace quillmere::samples {

inline constexpr uint32_t kFileTimestamp = 0x44444444;
inline constexpr uint32_t kExportTimestamp = 0x11111111;
inline constexpr uint32_t kDebugTimestamp = 0x22222222;
inline constexpr uint32_t kResourceTimestamp = 0x33333333;
inline constexpr size_t kCodeViewOffset = 0x4A0;  // in the file: "RSDS", the signature, the age
inline constexpr size_t kCodeViewSize = 24;

struct SampleOptions {
  bool dll = false;
  bool relocationsStripped = false;
  bool relocations = true;
  bool resources = true;
  bool manifest = true;  // the resources hold a manifest (type 24, id 1)
  uint32_t manifestLanguage = 1033;
  uint32_t checksum = 0;
  bool dataAfterResources = false;  // a section .data between the resources and the relocations
  bool headersFull = false;         // no room behind the section table for one more header
  // Sections without data in the file at the end (their headers fill the
  // table: with 14 of them there is no room for one more header).
  int emptySections = 0;
  uint32_t codeSize = 0x200;  // of .text, a multiple of 0x200: a large image for the benchmark
};

namespace detail {

inline void Put(std::string& s, size_t at, uint64_t value, int size) {
  for (int i = 0; i < size; ++i) s[at + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

// The resources: a named type DATA with the entry 7, and the manifest.
inline std::string Resources(const SampleOptions& o, uint32_t rva) {
  std::string r(0x200, '\0');
  const uint16_t ids = o.manifest ? 1 : 0;
  auto table = [&](size_t at, uint16_t named, uint16_t numbered) {
    Put(r, at + 4, kResourceTimestamp, 4);
    Put(r, at + 12, named, 2);
    Put(r, at + 14, numbered, 2);
  };
  auto entry = [&](size_t at, uint32_t name, uint32_t data) {
    Put(r, at, name, 4);
    Put(r, at + 4, data, 4);
  };
  auto leaf = [&](size_t at, uint32_t data, uint32_t size) {
    Put(r, at, rva + data, 4);
    Put(r, at + 4, size, 4);
  };
  table(0x00, 1, ids);
  entry(0x10, 0x800000A0, 0x80000020);  // "DATA"
  entry(0x18, 24, 0x80000038);
  table(0x20, 0, 1);
  entry(0x30, 7, 0x80000050);
  table(0x38, 0, 1);
  entry(0x48, 1, 0x80000068);
  table(0x50, 0, 1);
  entry(0x60, 1033, 0x80);
  table(0x68, 0, 1);
  entry(0x78, o.manifestLanguage, 0x90);
  leaf(0x80, 0xB0, 5);
  leaf(0x90, 0xB8, 6);
  Put(r, 0xA0, 4, 2);
  r.replace(0xA2, 8, std::string("D\0A\0T\0A\0", 8));
  r.replace(0xB0, 5, "hello");
  r.replace(0xB8, 6, "<old/>");
  return r;
}

}  // namespace detail

inline std::string SampleImage(const SampleOptions& o = {}) {
  using detail::Put;
  const bool rsrc = o.resources, reloc = o.relocations;
  const uint16_t sections =
      static_cast<uint16_t>(1 + rsrc + o.dataAfterResources + reloc + o.emptySections);
  std::string image(0x400 + o.codeSize + 0x200 * (sections - o.emptySections - 1), '\0');
  image[0] = 'M', image[1] = 'Z';
  Put(image, 0x3C, 0x40, 4);
  image.replace(0x40, 4, std::string("PE\0\0", 4));
  const size_t coff = 0x44, opt = 0x58;
  Put(image, coff, 0x14C, 2);
  Put(image, coff + 2, sections, 2);
  Put(image, coff + 4, kFileTimestamp, 4);
  Put(image, coff + 16, 224, 2);
  Put(image, coff + 18, 0x0102 | (o.dll ? 0x2000 : 0) | (o.relocationsStripped ? 1 : 0), 2);
  Put(image, opt, 0x10B, 2);
  Put(image, opt + 28, o.dll ? 0x10000000 : 0x400000, 4);
  Put(image, opt + 32, 0x1000, 4);
  Put(image, opt + 36, 0x200, 4);
  Put(image, opt + 60, 0x400, 4);
  Put(image, opt + 64, o.checksum, 4);
  Put(image, opt + 68, 3, 2);
  Put(image, opt + 92, 16, 4);
  const size_t dirs = opt + 96;
  Put(image, dirs + 0, 0x1040, 4);  // exports
  Put(image, dirs + 4, 40, 4);
  Put(image, dirs + 48, 0x1080, 4);  // debug
  Put(image, dirs + 52, 28, 4);
  auto section = [&](int index, const char* name, uint32_t rva, uint32_t raw, uint32_t flags,
                     uint32_t size = 0x200) {
    const size_t at = opt + 224 + 40 * static_cast<size_t>(index);
    image.replace(at, std::string(name).size(), name);
    Put(image, at + 8, size, 4);
    Put(image, at + 12, rva, 4);
    Put(image, at + 16, size, 4);
    Put(image, at + 20, raw, 4);
    Put(image, at + 36, flags, 4);
  };
  section(0, ".text", 0x1000, 0x400, 0x60000020, o.codeSize);
  image[0x400] = '\xC3';
  Put(image, 0x440 + 4, kExportTimestamp, 4);
  Put(image, 0x480 + 4, kDebugTimestamp, 4);
  Put(image, 0x480 + 12, 2, 4);  // CodeView
  Put(image, 0x480 + 16, kCodeViewSize, 4);
  Put(image, 0x480 + 20, 0x10A0, 4);
  Put(image, 0x480 + 24, kCodeViewOffset, 4);
  image.replace(kCodeViewOffset, 8, "RSDS\x01\x02\x03\x04");
  int index = 1;
  uint32_t rva = 0x1000 + (o.codeSize + 0xFFF) / 0x1000 * 0x1000, raw = 0x400 + o.codeSize;
  if (rsrc) {
    section(index++, ".rsrc", rva, raw, 0x40000040);
    image.replace(raw, 0x200, detail::Resources(o, rva));
    Put(image, dirs + 16, rva, 4);
    Put(image, dirs + 20, 0xBE, 4);
    rva += 0x1000, raw += 0x200;
  }
  if (o.dataAfterResources) {
    section(index++, ".data", rva, raw, 0xC0000040);
    image.replace(raw, 4, "data");
    rva += 0x1000, raw += 0x200;
  }
  if (reloc) {
    section(index++, ".reloc", rva, raw, 0x42000040);
    Put(image, raw, 0x1000, 4);
    Put(image, raw + 4, 12, 4);
    Put(image, raw + 8, 0x3010, 2);
    Put(image, dirs + 40, rva, 4);
    Put(image, dirs + 44, 12, 4);
    rva += 0x1000;
  }
  for (int i = 0; i < o.emptySections; ++i, rva += 0x1000) {
    section(index++, ".bss", rva, 0, 0xC0000080);
    Put(image, opt + 224 + 40 * static_cast<size_t>(index - 1) + 16, 0, 4);  // no data in the file
  }
  Put(image, opt + 56, rva, 4);  // the size of the image
  // Behind the last section header, where one more would go: bytes of
  // something else.
  if (o.headersFull) image.replace(opt + 224 + 40 * static_cast<size_t>(sections), 4, "full");
  return image;
}

}  // namespace quillmere::samples
