/*
 * Turns the bytes of a COFF file into the functions it defines, or into a kind and a reason in
 * words. The first bytes decide what the file is, the section table tells which section numbers
 * hold code, and the symbol table is walked record by record, with long names looked up in the
 * string table behind it. Each table's extent is compared with the file's size before it is read,
 * and the later indexing relies on that. A symbol that passes the filters goes to FunctionNamed,
 * which works on the text alone and needs no file.
 */
#include "coff/coff_object.h"

#include <algorithm>
#include <limits>
#include <utility>

namespace quillmere {
namespace {

constexpr size_t kFileHeaderSize = 20;
constexpr size_t kBigHeaderSize = 56;
constexpr size_t kSectionHeaderSize = 40;
constexpr size_t kSymbolSize = 18;
constexpr size_t kBigSymbolSize = 20;
// The first bytes read at once: the header and the section table of nearly
// every object.
constexpr size_t kHeadBytes = 4096;

constexpr uint32_t kSectionCode = 0x00000020;  // IMAGE_SCN_CNT_CODE
constexpr uint8_t kClassExternal = 2;          // IMAGE_SYM_CLASS_EXTERNAL

// The class id of the big-object header ({D1BAA1C7-BAEE-4BA9-AF20-FAF66AA4DCB8}).
constexpr std::string_view kBigObjectClass(
    "\xC7\xA1\xBA\xD1\xEE\xBA\xA9\x4B\xAF\x20\xFA\xF6\x6A\xA4\xDC\xB8", 16);

// Little-endian, whatever the host's order. The casts to unsigned char keep a byte of 0x80 or more
// from being sign-extended over the other half. Nothing is checked here: the caller makes sure
// that `at + 1` lies inside `b`, and for Get32 `at + 3`.
uint16_t Get16(std::string_view b, size_t at) {
  return static_cast<uint16_t>(static_cast<unsigned char>(b[at]) |
                               static_cast<unsigned char>(b[at + 1]) << 8);
}

uint32_t Get32(std::string_view b, size_t at) {
  return Get16(b, at) | static_cast<uint32_t>(Get16(b, at + 2)) << 16;
}

// Zero doubles as the answer "not a machine the reader knows", which ReadHeader tests for.
unsigned BitsOf(uint16_t machine) {
  switch (machine) {
    case kMachineI386:
    case kMachineArmNt:
      return 32;
    case kMachineAmd64:
    case kMachineArm64:
      return 64;
  }
  return 0;
}

// An optional run of decimal digits that fits 32 bits; nullopt when `text`
// is empty or anything else.
std::optional<uint32_t> Digits(std::string_view text) {
  // Nine digits reach 999999999 at most, so the sum below cannot overflow 32 bits; a run of ten is
  // refused even where its value would fit.
  if (text.empty() || text.size() > 9) return std::nullopt;
  uint32_t value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<uint32_t>(c - '0');
  }
  return value;
}

// The header's facts, for both forms of it.
struct Header {
  uint16_t machine = 0;
  uint64_t sections = 0;
  size_t sectionTable = 0;
  uint64_t symbolTable = 0;
  // Kept in 64 bits so that the table's size cannot wrap: 4294967295 symbols of 20 bytes make
  // 85899345900 bytes.
  uint64_t symbols = 0;
  size_t symbolSize = kSymbolSize;
};

ObjectFunctions Problem(ObjectKind kind, std::string problem) {
  ObjectFunctions result;
  result.kind = kind;
  result.problem = std::move(problem);
  return result;
}

ObjectFunctions Broken(std::string problem) {
  return Problem(ObjectKind::kBroken, std::move(problem));
}

// What the first bytes say the file is: nullopt and `result` set when it is
// no object the reader reads.
std::optional<Header> ReadHeader(std::string_view head, ObjectFunctions& result) {
  // Both signatures are tested before the length, so that even a very short library or program is
  // named as what it is. Taking substr from 0 is valid on an empty head too.
  if (head.substr(0, 8) == "!<arch>\n") {
    result = Problem(ObjectKind::kLibrary, "a library, not an object file");
    return std::nullopt;
  }
  if (head.substr(0, 2) == "MZ") {
    result = Problem(ObjectKind::kNotObject, "a program or DLL, not an object file");
    return std::nullopt;
  }
  if (head.size() < kFileHeaderSize) {
    result = Problem(ObjectKind::kNotObject, "too short for an object file");
    return std::nullopt;
  }
  Header h;
  // A machine of 0 followed by 0xFFFF opens both a big object and an import entry; the version and
  // the class id tell them apart.
  if (Get16(head, 0) == 0 && Get16(head, 2) == 0xFFFF) {
    // The length test must precede the class id and the reads below, which go up to byte 55.
    if (Get16(head, 4) < 2 || head.size() < kBigHeaderSize ||
        head.substr(12, 16) != kBigObjectClass) {
      result = Problem(ObjectKind::kNotObject, "an import entry of a library, not an object file");
      return std::nullopt;
    }
    h.machine = Get16(head, 6);
    h.sections = Get32(head, 44);
    h.sectionTable = kBigHeaderSize;
    h.symbolTable = Get32(head, 48);
    h.symbols = Get32(head, 52);
    h.symbolSize = kBigSymbolSize;
  } else {
    h.machine = Get16(head, 0);
    h.sections = Get16(head, 2);
    h.symbolTable = Get32(head, 8);
    h.symbols = Get32(head, 12);
    h.sectionTable = kFileHeaderSize;
    // The size of the optional header. It is asked only for a known machine, so that a file of
    // another kind gets the more fitting reason below. Past this test the size is zero, which is
    // why the section table starts right behind the file header.
    if (BitsOf(h.machine) != 0 && Get16(head, 16) != 0) {
      result = Problem(ObjectKind::kNotObject, "has the optional header of an image");
      return std::nullopt;
    }
  }
  if (BitsOf(h.machine) == 0) {
    result = Problem(ObjectKind::kNotObject, "not a COFF object file of x86, x64 or ARM");
    return std::nullopt;
  }
  return h;
}

// Reads `size` bytes at `offset`, taking them from `head` where it holds them.
bool ReadPart(FileReader& source, std::string_view head, uint64_t offset, uint64_t size,
              std::string& out) {
  if (size > std::numeric_limits<size_t>::max() - 4) return false;  // a 32-bit system's limit
  // The callers have checked the range against the file's size; this only decides whether a second
  // read is needed. A range that is partly in `head` is read anew as a whole.
  if (offset + size <= head.size()) {
    out.assign(head.substr(static_cast<size_t>(offset), static_cast<size_t>(size)));
    return true;
  }
  return source.Read(offset, static_cast<size_t>(size), out);
}

// A code section that llvm-nm and the linkers take for one: not an import
// table's.
std::vector<bool> CodeSections(std::string_view table) {
  const size_t count = table.size() / kSectionHeaderSize;
  std::vector<bool> code(count + 1, false);  // by section number, from 1
  for (size_t i = 0; i < count; ++i) {
    const size_t at = i * kSectionHeaderSize;
    // Compares six characters only, so grouped names such as ".idata$2" count as well.
    const bool import = table.substr(at, 6) == ".idata";
    // Symbols number sections from 1, so the record at i = 0 fills code[1] and code[0] stays
    // false.
    code[i + 1] = !import && (Get32(table, at + 36) & kSectionCode) != 0;
  }
  return code;
}

// The name of the symbol at `at`: in its record, or in the string table.
std::optional<std::string> SymbolName(std::string_view symbols, size_t at,
                                      std::string_view strings) {
  // Four zero bytes in front mean that the next four hold an offset into the string table;
  // anything else is the start of the name itself.
  if (Get32(symbols, at) != 0) {
    const std::string_view inline_name = symbols.substr(at, 8);
    // A name of exactly eight characters has no NUL; find then gives npos and substr keeps all
    // eight.
    return std::string(inline_name.substr(0, inline_name.find('\0')));
  }
  const uint32_t offset = Get32(symbols, at + 4);
  // Offsets count from the table's size field, so the first name is at 4 and a smaller offset
  // would point into the size.
  if (offset < 4 || offset >= strings.size()) return std::nullopt;
  const size_t end = strings.find('\0', offset);
  if (end == std::string_view::npos) return std::nullopt;
  return std::string(strings.substr(offset, end - offset));
}

}  // namespace

ObjectFunction FunctionNamed(std::string symbol, uint16_t machine) {
  ObjectFunction f;
  f.symbol = std::move(symbol);
  const std::string_view s = f.symbol;
  // `s` views f.symbol, so `f` is returned by copy and its symbol is left untouched while views of
  // it are in use.
  const auto named = [&](Decoration d, std::string_view caller, std::optional<uint32_t> bytes) {
    f.decoration = d;
    f.callerName = std::string(caller);
    f.argumentBytes = bytes;
    return f;
  };
  // C++ names come first because they hold "@@" and "@" themselves, as in
  // "?Method@Class@@QAEHH@Z".
  if (s.empty() || s[0] == '?')
    return named(s.empty() ? Decoration::kNone : Decoration::kCpp, s, {});
  // Asked on every machine. "Vector@@16" has its "@@" at 6 and gives "Vector" and 16; without
  // digits behind it the name falls through to the x86 rules.
  if (const size_t at = s.rfind("@@"); at != std::string_view::npos && at > 0) {
    if (const std::optional<uint32_t> bytes = Digits(s.substr(at + 2)))
      return named(Decoration::kVectorcall, s.substr(0, at), bytes);
  }
  if (machine == kMachineI386 && s.size() > 1 && (s[0] == '_' || s[0] == '@')) {
    const std::string_view rest = s.substr(1);
    const size_t at = rest.rfind('@');
    // For "_AddTwo@8", `rest` is "AddTwo@8", `at` is 6 and the digits give 8. "_@8" has `at` 0, no
    // name in front, so it gets no bytes and ends as cdecl "@8".
    const std::optional<uint32_t> bytes =
        at != std::string_view::npos && at > 0 ? Digits(rest.substr(at + 1)) : std::nullopt;
    if (bytes)
      return named(s[0] == '_' ? Decoration::kStdcall : Decoration::kFastcall, rest.substr(0, at),
                   bytes);
    if (s[0] == '_') return named(Decoration::kCdecl, rest, {});
  }
  return named(Decoration::kNone, s, {});
}

ObjectFunctions ReadObjectFunctions(FileReader& source) {
  const uint64_t size = source.Size();
  std::string head;
  if (!source.Read(0, static_cast<size_t>(std::min<uint64_t>(size, kHeadBytes)), head))
    return Problem(ObjectKind::kUnreadable, "cannot be read");
  ObjectFunctions result;
  const std::optional<Header> header = ReadHeader(head, result);
  if (!header) return result;
  const Header& h = *header;
  // Set early, yet a later failure returns a fresh result: a broken object reports neither a
  // machine nor the functions found so far.
  result.kind = ObjectKind::kObject;
  result.machine = h.machine;
  result.bits = BitsOf(h.machine);

  std::string table;
  const uint64_t tableSize = h.sections * kSectionHeaderSize;
  if (h.sectionTable + tableSize > size)
    return Broken("its section table reaches past its end (it may be truncated)");
  if (!ReadPart(source, head, h.sectionTable, tableSize, table))
    return Problem(ObjectKind::kUnreadable, "its section table cannot be read");
  const std::vector<bool> code = CodeSections(table);

  const uint64_t symbolsSize = h.symbols * h.symbolSize;
  // An object without symbols is whole and defines nothing; its symbol table offset is not looked
  // at.
  if (h.symbols == 0) return result;
  if (h.symbolTable + symbolsSize > size)
    return Broken("its symbol table reaches past its end (it may be truncated)");
  // The symbols and the size of the string table behind them, in one read.
  const uint64_t stringsAt = h.symbolTable + symbolsSize;
  // A file may end right behind its symbols. Then any long name that is looked up has an offset
  // outside `strings`, and the object is broken.
  const bool hasStrings = stringsAt + 4 <= size;
  std::string symbols;
  if (!ReadPart(source, head, h.symbolTable, symbolsSize + (hasStrings ? 4 : 0), symbols))
    return Problem(ObjectKind::kUnreadable, "its symbol table cannot be read");
  // Four bytes stand in for the size field, so that the offsets in the symbols index `strings`
  // directly.
  std::string strings(4, '\0');
  if (hasStrings) {
    const uint32_t stringsSize = Get32(symbols, static_cast<size_t>(symbolsSize));
    // The size counts its own four bytes, so 4 or less means that there are no names.
    if (stringsSize > 4) {
      if (stringsAt + stringsSize > size)
        return Broken("its string table reaches past its end (it may be truncated)");
      std::string rest;
      if (!ReadPart(source, head, stringsAt + 4, stringsSize - 4, rest))
        return Problem(ObjectKind::kUnreadable, "its string table cannot be read");
      strings += rest;
    }
  }

  for (uint64_t i = 0; i < h.symbols; ++i) {
    const size_t at = static_cast<size_t>(i * h.symbolSize);
    const bool big = h.symbolSize == kBigSymbolSize;
    // Signed, because 0 and negative numbers mark symbols that lie in no section, such as
    // undefined (0) and absolute (-1) ones.
    const int64_t section = big ? static_cast<int32_t>(Get32(symbols, at + 12))
                                : static_cast<int16_t>(Get16(symbols, at + 12));
    // The big form's section number takes four bytes instead of two, which moves the class and the
    // auxiliary count behind it by two.
    const size_t classAt = big ? 18 : 16;
    const uint8_t storage = static_cast<uint8_t>(symbols[at + classAt]);
    const uint8_t aux = static_cast<uint8_t>(symbols[at + classAt + 1]);
    // Checked for every symbol, external or not, and before the number indexes `code`.
    if (section > static_cast<int64_t>(h.sections))
      return Broken("symbol " + std::to_string(i) + " names a section it does not have");
    if (storage == kClassExternal && section > 0 && code[static_cast<size_t>(section)]) {
      std::optional<std::string> name = SymbolName(symbols, at, strings);
      if (!name) return Broken("the name of symbol " + std::to_string(i) + " lies outside it");
      // Tests for a prefix: rfind from position 0 can match only at the start.
      if (name->rfind(".debug", 0) != 0 && name->rfind(".sxdata", 0) != 0)
        result.functions.push_back(FunctionNamed(std::move(*name), h.machine));
    }
    // Auxiliary records are part of the symbol count. With 9 records, the one at i = 8 has 9 - 8 -
    // 1 = 0 behind it, so any count above 0 is broken. As i is below the count, the subtraction
    // cannot wrap.
    if (aux > h.symbols - i - 1)
      return Broken("symbol " + std::to_string(i) + " has more records than its table");
    // Auxiliary records hold no name or section of their own and must not be read as symbols; the
    // loop's own step then passes the symbol itself.
    i += aux;
  }
  return result;
}

}  // namespace quillmere
