// Small COFF objects made in memory, for the tests and the fuzzer's corpus:
// a header, sections with data, a symbol table and a string table, laid out
// as compilers lay them out.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "coff/coff_object.h"

namespace quillmere::samples {

inline constexpr uint32_t kCode = 0x60000020;  // code, execute, read
inline constexpr uint32_t kData = 0xC0000040;  // initialized data, read, write

struct SampleSection {
  std::string name;
  uint32_t characteristics = kCode;
  uint32_t dataSize = 16;
};

struct SampleSymbol {
  std::string name;
  int32_t section = 1;  // 1-based; 0 undefined, -1 absolute
  uint8_t storage = 2;  // external
  uint8_t aux = 0;      // records of its own behind it
  uint32_t value = 0;
};

inline void Put16(std::string& b, uint16_t v) {
  b += static_cast<char>(v & 0xFF);
  b += static_cast<char>(v >> 8);
}

inline void Put32(std::string& b, uint32_t v) {
  Put16(b, static_cast<uint16_t>(v & 0xFFFF));
  Put16(b, static_cast<uint16_t>(v >> 16));
}

// An object of `machine`; `big` in the big-object form.
inline std::string SampleObject(uint16_t machine, const std::vector<SampleSection>& sections,
                                const std::vector<SampleSymbol>& symbols, bool big = false) {
  const size_t headerSize = big ? 56 : 20;
  const size_t symbolSize = big ? 20 : 18;
  size_t records = 0;
  for (const SampleSymbol& s : symbols) records += 1 + s.aux;
  const size_t dataAt = headerSize + 40 * sections.size();
  size_t symbolsAt = dataAt;
  for (const SampleSection& s : sections) symbolsAt += s.dataSize;

  std::string b;
  if (big) {
    Put16(b, 0);
    Put16(b, 0xFFFF);
    Put16(b, 2);
    Put16(b, machine);
    Put32(b, 0);
    b += std::string("\xC7\xA1\xBA\xD1\xEE\xBA\xA9\x4B\xAF\x20\xFA\xF6\x6A\xA4\xDC\xB8", 16);
    for (int i = 0; i < 4; ++i) Put32(b, 0);
    Put32(b, static_cast<uint32_t>(sections.size()));
    Put32(b, static_cast<uint32_t>(symbolsAt));
    Put32(b, static_cast<uint32_t>(records));
  } else {
    Put16(b, machine);
    Put16(b, static_cast<uint16_t>(sections.size()));
    Put32(b, 0);
    Put32(b, static_cast<uint32_t>(symbolsAt));
    Put32(b, static_cast<uint32_t>(records));
    Put16(b, 0);
    Put16(b, 0);
  }
  size_t data = dataAt;
  for (const SampleSection& s : sections) {
    b += (s.name + std::string(8, '\0')).substr(0, 8);
    Put32(b, 0);
    Put32(b, 0);
    Put32(b, s.dataSize);
    Put32(b, static_cast<uint32_t>(data));
    Put32(b, 0);
    Put32(b, 0);
    Put16(b, 0);
    Put16(b, 0);
    Put32(b, s.characteristics);
    data += s.dataSize;
  }
  for (const SampleSection& s : sections) b += std::string(s.dataSize, '\xCC');
  std::string strings;
  for (const SampleSymbol& s : symbols) {
    if (s.name.size() <= 8) {
      b += (s.name + std::string(8, '\0')).substr(0, 8);
    } else {
      Put32(b, 0);
      Put32(b, static_cast<uint32_t>(4 + strings.size()));
      strings += s.name + '\0';
    }
    Put32(b, s.value);
    if (big) {
      Put32(b, static_cast<uint32_t>(s.section));
    } else {
      Put16(b, static_cast<uint16_t>(static_cast<int16_t>(s.section)));
    }
    Put16(b, 0x20);  // a function
    b += static_cast<char>(s.storage);
    b += static_cast<char>(s.aux);
    b += std::string(symbolSize * s.aux, '\0');
  }
  Put32(b, static_cast<uint32_t>(4 + strings.size()));
  return b + strings;
}

// An x86 object with the functions of a standard DLL's module: DllMain,
// AddTwo and TimesTwo (stdcall), SumOfAll (cdecl), a static function, data
// and a call of a function elsewhere.
inline std::string DllModuleObject(uint16_t machine = kMachineI386, bool big = false) {
  const bool x86 = machine == kMachineI386;
  const auto name = [&](const std::string& plain, const std::string& decorated) {
    return x86 ? decorated : plain;
  };
  return SampleObject(machine, {{".text", kCode, 64}, {".data", kData, 8}, {".text$mn", kCode, 16}},
                      {{".text", 1, 3, 1},
                       {name("DllMain", "_DllMain@12"), 1},
                       {name("AddTwo", "_AddTwo@8"), 1},
                       {name("TimesTwo", "_TimesTwo@4"), 3},
                       {name("SumOfAll", "_SumOfAll"), 1},
                       {name("Helper", "_Helper"), 1, 3},
                       {name("Counter", "_Counter"), 2},
                       {name("ExitProcess", "__imp__ExitProcess@4"), 0}},
                      big);
}

}  // namespace quillmere::samples
