// The version resource of a file, read from its resource section directly:
// the program loads no version library and never runs the file it asks about.
#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "platform/win32_platform.h"
#include "platform/win32_text.h"

namespace quillmere {
namespace {

// One node of the resource's tree: a length, the length of its value, its
// type (1: text), a wide key, then its value and its children, each starting
// on a 32-bit boundary of the resource.
struct Node {
  std::wstring key;
  const uint8_t* value = nullptr;
  size_t valueBytes = 0;
  const uint8_t* children = nullptr;
  const uint8_t* end = nullptr;
};

class Resource {
 public:
  Resource(const uint8_t* data, size_t size) : base_(data), end_(data + size) {}

  // The node at `at`, within `limit`; false when it does not fit there.
  bool Read(const uint8_t* at, const uint8_t* limit, Node& node) const {
    if (limit > end_ || at + 6 > limit) return false;
    const uint16_t length = Word(at);
    const uint16_t valueLength = Word(at + 2);
    const bool text = Word(at + 4) == 1;
    if (length < 6 || at + length > limit) return false;
    node.end = at + length;
    node.key.clear();
    const uint8_t* p = at + 6;
    for (; p + 2 <= node.end && Word(p) != 0; p += 2) node.key += static_cast<wchar_t>(Word(p));
    node.value = Aligned(p + 2);
    node.valueBytes = text ? size_t{valueLength} * 2 : valueLength;
    if (node.value > node.end) node.value = node.end;
    if (node.valueBytes > static_cast<size_t>(node.end - node.value))
      node.valueBytes = static_cast<size_t>(node.end - node.value);
    node.children = Aligned(node.value + node.valueBytes);
    if (node.children > node.end) node.children = node.end;
    return true;
  }

  // The child of `parent` whose key is `key` (any key when `key` is empty).
  bool Child(const Node& parent, const std::wstring& key, Node& child) const {
    for (const uint8_t* at = parent.children; Read(at, parent.end, child); at = Aligned(child.end))
      if (key.empty() || _wcsicmp(child.key.c_str(), key.c_str()) == 0) return true;
    return false;
  }

  bool Root(Node& node) const { return Read(base_, end_, node); }

 private:
  static uint16_t Word(const uint8_t* p) {
    uint16_t w;
    std::memcpy(&w, p, sizeof w);
    return w;
  }
  const uint8_t* Aligned(const uint8_t* p) const {
    return base_ + ((static_cast<size_t>(p - base_) + 3) & ~size_t{3});
  }

  const uint8_t* base_;
  const uint8_t* end_;
};

std::string Text(const Node& node) {
  std::wstring text;
  for (size_t i = 0; i + 2 <= node.valueBytes; i += 2) {
    wchar_t c = static_cast<wchar_t>(node.value[i] | node.value[i + 1] << 8);
    if (c == 0) break;
    text += c;
  }
  return Narrow(text);
}

// The key of the string table of the first translation ("040904b0"), empty
// when the resource lists none.
std::wstring FirstTranslation(const Resource& r, const Node& root) {
  Node files, translation;
  if (!r.Child(root, L"VarFileInfo", files) || !r.Child(files, L"Translation", translation) ||
      translation.valueBytes < 4)
    return {};
  // Language, then code page, each as four hex digits of its little-endian word.
  static constexpr wchar_t kDigits[] = L"0123456789abcdef";
  const uint8_t* v = translation.value;
  std::wstring key;
  for (int word = 0; word < 2; ++word) {
    const unsigned value = v[word * 2] | v[word * 2 + 1] << 8;
    for (int shift = 12; shift >= 0; shift -= 4) key += kDigits[(value >> shift) & 0xF];
  }
  return key;
}

VersionStrings Strings(const Resource& r) {
  VersionStrings strings;
  Node root, files, table, entry;
  if (!r.Root(root) || !r.Child(root, L"StringFileInfo", files)) return strings;
  // The first translation's table, else the first table there is.
  if (!r.Child(files, FirstTranslation(r, root), table) && !r.Child(files, L"", table))
    return strings;
  const std::pair<const wchar_t*, std::string*> wanted[] = {
      {L"ProductName", &strings.productName},
      {L"InternalName", &strings.internalName},
      {L"ProductVersion", &strings.productVersion}};
  for (const auto& [name, out] : wanted)
    if (r.Child(table, name, entry)) *out = Text(entry);
  return strings;
}

// The word size of the program mapped as data at `module`, from its headers
// within the pages mapped there.
unsigned MappedProgramBits(HMODULE module) {
  const auto* base =
      reinterpret_cast<const char*>(reinterpret_cast<uintptr_t>(module) & ~uintptr_t{3});
  MEMORY_BASIC_INFORMATION region{};
  if (VirtualQuery(base, &region, sizeof region) == 0) return 0;
  const size_t mapped =
      region.RegionSize - static_cast<size_t>(base - static_cast<const char*>(region.BaseAddress));
  return ProgramBits(std::string_view(base, std::min<size_t>(mapped, 4096)));
}

}  // namespace

bool ReadProgramVersion(const std::string& path, VersionInfo& info) {
  // Mapped as plain data: under Wine a third of the time of an image mapping,
  // and this runs before every link.
  HMODULE module = LoadLibraryExW(Widen(path).c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
  if (module == nullptr) return false;
  info.exists = info.readable = true;
  info.bits = MappedProgramBits(module);
  VersionStrings& strings = info;
  HRSRC found = FindResourceW(module, MAKEINTRESOURCEW(VS_VERSION_INFO),
                              MAKEINTRESOURCEW(16));  // RT_VERSION;
  HGLOBAL loaded = found ? LoadResource(module, found) : nullptr;
  const void* data = loaded ? LockResource(loaded) : nullptr;
  if (data != nullptr)
    strings = Strings(Resource(static_cast<const uint8_t*>(data), SizeofResource(module, found)));
  FreeLibrary(module);
  return true;
}

}  // namespace quillmere
