// Inside the image editor: the resources of an image as a tree of types,
// names and languages, read from the image, changed, and written back as a
// new resource section.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "image/pe_layout.h"

namespace quillmere::pe {

// A type or a name: a number, or a text of 16-bit characters.
struct ResourceName {
  bool isId = true;
  uint16_t id = 0;
  std::u16string text;
};

struct ResourceLeaf {
  uint32_t language = 0;
  uint32_t codePage = 0;
  std::string data;
};

struct ResourceEntry {
  ResourceName name;
  std::vector<ResourceLeaf> languages;
};

struct ResourceType {
  ResourceName name;
  std::vector<ResourceEntry> entries;
};

struct ResourceTree {
  uint32_t characteristics = 0;
  uint32_t timestamp = 0;
  uint16_t majorVersion = 0;
  uint16_t minorVersion = 0;
  std::vector<ResourceType> types;  // named ones first, then by number, as the loader looks

  // Puts `data` in place of the resource `type`/`id` in every language (kept
  // from the first of them, `language` when there was none); returns the
  // size of the data it replaced, 0 when there was none.
  size_t Replace(uint16_t type, uint16_t id, const std::string& data, uint32_t language);
};

// The image's resources; an empty tree when it has none. Throws BadResources.
ResourceTree ReadResources(std::string_view image, const Layout& layout);

// Writes `tree` as the image's resources: in place of its resource section
// when the resources begin it and only the relocations lie behind it (they
// move with it), else as a new last section. Throws NoPlace when the
// headers have no room for that section.
void PlaceResources(std::string& image, const Layout& layout, const ResourceTree& tree);

// Sets the timestamp of every table of the image's resource tree.
void SetResourceTimestamps(std::string& image, const Layout& layout, uint32_t timestamp);

}  // namespace quillmere::pe
