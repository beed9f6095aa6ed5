#include "image/resource_tree.h"

#include <algorithm>
#include <map>
#include <set>
#include <utility>

namespace quillmere::pe {
namespace {

constexpr uint32_t kHighBit = 0x80000000;
constexpr size_t kTableSize = 16;
constexpr size_t kEntrySize = 8;
constexpr size_t kLeafSize = 16;
constexpr uint32_t kResourceSectionFlags = 0x40000040;  // initialised data, readable
constexpr size_t kDataAlignment = 8;

// Reads the tree below the resource directory. Offsets inside it count from
// the directory's start. A well-formed tree uses every byte once, so the
// tables, entries and data it may read are bounded by the section's size and
// the file's: a table reached twice or a tree that claims more is malformed.
class TreeReader {
 public:
  // Sets the limits for the whole walk: span_ is the raw data from the table to the section's end,
  // entriesLeft_ the number of entries that could fit in it, and dataLeft_ the size of the file. A
  // span of 0x200 bytes allows 64 entries over all tables together.
  TreeReader(std::string_view image, const Layout& layout, uint32_t rva)
      : image_(image), layout_(layout), entriesLeft_(0), dataLeft_(image.size()) {
    const std::optional<size_t> section = layout.SectionOf(rva);
    if (!section) throw BadResources("the resource table lies outside every section");
    const Section& s = layout.sections[*section];
    // SectionOf goes by the virtual size, which can exceed the raw size, so an address it accepts
    // may still have no bytes in the file.
    if (rva - s.address >= s.rawSize) throw BadResources("the resource table is not in the file");
    span_ = s.rawSize - (rva - s.address);
    base_ = size_t{s.rawPointer} + (rva - s.address);
    entriesLeft_ = span_ / kEntrySize;
  }

  // Walks exactly three levels, type, name and language, one nested visitor for each. Only the
  // root's characteristics, timestamp and version are kept; TreeWriter later gives them to every
  // table.
  ResourceTree Read() {
    ResourceTree tree;
    Inside(0, kTableSize);
    const size_t root = base_;
    tree.characteristics = Read32(image_, root);
    tree.timestamp = Read32(image_, root + 4);
    tree.majorVersion = Read16(image_, root + 8);
    tree.minorVersion = Read16(image_, root + 10);
    ForEachEntry(0, [&](ResourceName name, uint32_t data) {
      ResourceType type{std::move(name), {}};
      ForEachEntry(Subtable(data), [&](ResourceName entryName, uint32_t entryData) {
        ResourceEntry entry{std::move(entryName), {}};
        ForEachEntry(Subtable(entryData), [&](ResourceName language, uint32_t leaf) {
          // A set high bit would mean a fourth level of tables, which the tree has no place for.
          if (!language.isId || (leaf & kHighBit) != 0)
            throw BadResources("a language of the resource table is not a number and its data");
          entry.languages.push_back(Leaf(language.id, leaf));
        });
        type.entries.push_back(std::move(entry));
      });
      tree.types.push_back(std::move(type));
    });
    return tree;
  }

  const std::vector<size_t>& Tables() const { return tables_; }

 private:
  void Inside(size_t offset, size_t size) const {
    // Tests the offset first, so that the subtraction cannot wrap below zero.
    if (offset > span_ || span_ - offset < size)
      throw BadResources("the resource table points outside its section");
  }

  // The file offset of the table at `offset`, read once.
  size_t Table(size_t offset) {
    Inside(offset, kTableSize);
    // Refusing a second visit also ends cycles, where a table leads back to one above it.
    if (!seen_.insert(offset).second)
      throw BadResources("the resource table reaches one of its tables twice");
    tables_.push_back(base_ + offset);
    return base_ + offset;
  }

  static size_t Subtable(uint32_t data) {
    if ((data & kHighBit) == 0) throw BadResources("a resource type or name has no table");
    return data & ~kHighBit;
  }

  ResourceName Name(uint32_t field) const {
    // With the high bit clear the field is the number itself, of which the low 16 bits are kept.
    // Otherwise the remaining bits are the offset of a 16-bit length, counted in UTF-16 units and
    // not bytes, with the text behind it and no terminator.
    if ((field & kHighBit) == 0) return {true, static_cast<uint16_t>(field), {}};
    const size_t at = field & ~kHighBit;
    Inside(at, 2);
    const size_t length = Read16(image_, base_ + at);
    Inside(at + 2, length * 2);
    std::u16string text;
    for (size_t i = 0; i < length; ++i)
      text += static_cast<char16_t>(Read16(image_, base_ + at + 2 + 2 * i));
    return {false, 0, std::move(text)};
  }

  template <typename Visit>
  void ForEachEntry(size_t offset, Visit visit) {
    const size_t table = Table(offset);
    // Named and numbered entries are counted separately but lie in one run, the named ones first.
    const size_t count = size_t{Read16(image_, table + 12)} + Read16(image_, table + 14);
    if (count > entriesLeft_)
      throw BadResources("the resource table claims more entries than it holds");
    // Taken off before the visits, because they recurse into further tables that draw on the same
    // budget.
    entriesLeft_ -= count;
    Inside(offset + kTableSize, count * kEntrySize);
    for (size_t i = 0; i < count; ++i) {
      const size_t entry = table + kTableSize + i * kEntrySize;
      visit(Name(Read32(image_, entry)), Read32(image_, entry + 4));
    }
  }

  // Tables, names and leaves are found by offsets from the directory, but a leaf gives its data as
  // an RVA, hence the lookup through the Layout.
  ResourceLeaf Leaf(uint32_t language, uint32_t offset) {
    Inside(offset, kLeafSize);
    const size_t at = base_ + offset;
    const uint32_t rva = Read32(image_, at);
    const uint32_t size = Read32(image_, at + 4);
    const std::optional<size_t> data = layout_.Offset(rva, size);
    if (!data || *data > image_.size() || image_.size() - *data < size || size > dataLeft_)
      throw BadResources("a resource's data lies outside the file");
    // Lowers the allowance by what is copied, so many leaves that share one large block cannot
    // multiply it in memory beyond the file's size.
    dataLeft_ -= size;
    return {language, Read32(image_, at + 8), std::string(image_.substr(*data, size))};
  }

  std::string_view image_;
  const Layout& layout_;
  size_t base_ = 0;
  size_t span_ = 0;
  size_t entriesLeft_;
  size_t dataLeft_;
  std::set<size_t> seen_;
  std::vector<size_t> tables_;
};

// Where an entry numbered `id` goes among `items`: behind the named ones, in
// order of number.
template <typename T>
typename std::vector<T>::iterator Find(std::vector<T>& items, uint16_t id, bool& found) {
  // Stops at the first number not below `id`, or at the end, which is also where a missing item is
  // to be inserted. Among a named item, 3 and 16, the number 5 stops at 16 with `found` false.
  auto at = std::find_if(items.begin(), items.end(),
                         [&](const T& item) { return item.name.isId && item.name.id >= id; });
  found = at != items.end() && at->name.id == id;
  return at;
}

// The tree as bytes, for a section at `rva`: the tables, breadth first, then
// the leaves, the names and the data.
class TreeWriter {
 public:
  TreeWriter(const ResourceTree& tree, uint32_t rva) : tree_(tree), rva_(rva) {}

  // Measure has to run first, since tables hold the offsets of things written after them. The zero
  // fill supplies the padding and the last four bytes of each leaf. A writer serves for one call:
  // Measure appends to its lists, and the result is moved out.
  std::string Write() {
    Measure();
    out_.assign(size_, '\0');
    WriteTable(
        0, tree_.types.size(), [&](size_t i) { return tree_.types[i].name; },
        [&](size_t i) { return kHighBit | static_cast<uint32_t>(typeTables_[i]); });
    // These two run on across all types, in the order in which Measure filled entryTables_,
    // leaves_ and data_. Changing the nesting in one place without the other would link entries to
    // the wrong tables.
    size_t entry = 0, leaf = 0;
    for (size_t t = 0; t < tree_.types.size(); ++t) {
      const ResourceType& type = tree_.types[t];
      const size_t first = entry;
      WriteTable(
          typeTables_[t], type.entries.size(), [&](size_t i) { return type.entries[i].name; },
          [&](size_t i) { return kHighBit | static_cast<uint32_t>(entryTables_[first + i]); });
      for (const ResourceEntry& e : type.entries) {
        const size_t firstLeaf = leaf;
        WriteTable(
            entryTables_[entry++], e.languages.size(),
            [&](size_t i) {
              return ResourceName{true, static_cast<uint16_t>(e.languages[i].language), {}};
            },
            [&](size_t i) { return static_cast<uint32_t>(leaves_[firstLeaf + i]); });
        // Writes the leaf record and its data together and then steps on; firstLeaf above keeps
        // the start that the language table needs.
        for (const ResourceLeaf& l : e.languages) WriteLeaf(leaves_[leaf], data_[leaf], l), ++leaf;
      }
    }
    return std::move(out_);
  }

 private:
  // Assigns every offset without writing anything. For one numbered type with one numbered entry
  // and one language, the root takes 0 to 24, the type's table starts at 24, the entry's at 48,
  // the leaf at 72 and the data at 88, already a multiple of 8.
  void Measure() {
    size_t at = kTableSize + kEntrySize * tree_.types.size();
    for (const ResourceType& type : tree_.types) {
      typeTables_.push_back(at);
      at += kTableSize + kEntrySize * type.entries.size();
    }
    size_t leafCount = 0;
    for (const ResourceType& type : tree_.types) {
      for (const ResourceEntry& e : type.entries) {
        entryTables_.push_back(at);
        at += kTableSize + kEntrySize * e.languages.size();
        leafCount += e.languages.size();
      }
    }
    for (size_t i = 0; i < leafCount; ++i, at += kLeafSize) leaves_.push_back(at);
    at = MeasureNames(at);
    for (const ResourceType& type : tree_.types) {
      for (const ResourceEntry& e : type.entries) {
        for (const ResourceLeaf& l : e.languages) {
          at = (at + kDataAlignment - 1) / kDataAlignment * kDataAlignment;
          data_.push_back(at);
          at += l.data.size();
        }
      }
    }
    size_ = at;
  }

  void AddName(const ResourceName& name, size_t& at) {
    // Equal names share one copy, so a text seen before takes no further room.
    if (name.isId || names_.count(name.text) != 0) return;
    names_[name.text] = at;
    at += 2 + 2 * name.text.size();
  }

  size_t MeasureNames(size_t at) {
    for (const ResourceType& type : tree_.types) {
      AddName(type.name, at);
      for (const ResourceEntry& e : type.entries) AddName(e.name, at);
    }
    return at;
  }

  // Gives the value for the entry and writes the text on the way. A shared name is written again
  // at the same place with the same bytes, which does no harm.
  uint32_t NameField(const ResourceName& name) {
    if (name.isId) return name.id;
    const size_t at = names_.at(name.text);
    Write16(out_, at, static_cast<uint16_t>(name.text.size()));
    for (size_t i = 0; i < name.text.size(); ++i)
      Write16(out_, at + 2 + 2 * i, static_cast<uint16_t>(name.text[i]));
    return kHighBit | static_cast<uint32_t>(at);
  }

  template <typename NameOf, typename DataOf>
  void WriteTable(size_t at, size_t count, NameOf nameOf, DataOf dataOf) {
    size_t named = 0;
    // The entries are written in the order given, not sorted, so the tree must already hold the
    // named ones first for these counts to describe it.
    for (size_t i = 0; i < count; ++i) named += !nameOf(i).isId;
    Write32(out_, at, tree_.characteristics);
    Write32(out_, at + 4, tree_.timestamp);
    Write16(out_, at + 8, tree_.majorVersion);
    Write16(out_, at + 10, tree_.minorVersion);
    Write16(out_, at + 12, static_cast<uint16_t>(named));
    Write16(out_, at + 14, static_cast<uint16_t>(count - named));
    for (size_t i = 0; i < count; ++i) {
      Write32(out_, at + kTableSize + kEntrySize * i, NameField(nameOf(i)));
      Write32(out_, at + kTableSize + kEntrySize * i + 4, dataOf(i));
    }
  }

  // The only place where rva_ matters: a leaf holds the full address of its data, so the bytes fit
  // no other section address. An alignment of 1 makes AlignUp a plain range check.
  void WriteLeaf(size_t at, size_t data, const ResourceLeaf& leaf) {
    Write32(out_, at, AlignUp(uint64_t{rva_} + data, 1));  // checked: below 4 GB
    Write32(out_, at + 4, static_cast<uint32_t>(leaf.data.size()));
    Write32(out_, at + 8, leaf.codePage);
    std::copy(leaf.data.begin(), leaf.data.end(), out_.begin() + static_cast<std::ptrdiff_t>(data));
  }

  const ResourceTree& tree_;
  uint32_t rva_;
  size_t size_ = 0;
  std::vector<size_t> typeTables_, entryTables_, leaves_, data_;
  std::map<std::u16string, size_t> names_;
  std::string out_;
};

// The room a section takes in the address space. It is signed so that differences can be negative
// when the resources shrink.
int64_t Span(const Section& s, uint32_t alignment) {
  return AlignUp(s.virtualSize != 0 ? s.virtualSize : s.rawSize, alignment);
}

// A file offset behind the point where the headers grew, moved.
uint32_t MovedOffset(uint32_t value, uint64_t from, uint32_t delta) {
  return value >= from ? value + delta : value;
}

// Makes the headers reach to `end` at least, by the file alignment, when
// they stay below the first section's address: the data of every section
// moves on in the file, its addresses stay. False when they cannot grow so.
// (Whether the bytes behind the section table are free is the caller's
// check of the new header's place.)
bool GrowHeaders(std::string& image, const Layout& layout, size_t end) {
  const uint32_t grown = AlignUp(end, layout.fileAlignment);
  const size_t tableEnd = layout.sectionTable + kSectionHeaderSize * layout.sections.size();
  if (layout.fileAlignment == 0 || grown <= layout.sizeOfHeaders ||
      tableEnd > layout.sizeOfHeaders || layout.sizeOfHeaders > image.size())
    return false;
  for (const Section& s : layout.sections) {
    if (s.address < grown || (s.rawSize != 0 && s.rawPointer < layout.sizeOfHeaders)) return false;
  }
  const uint32_t delta = grown - layout.sizeOfHeaders;
  const uint32_t from = layout.sizeOfHeaders;
  std::vector<size_t> debugOffsets;  // the file offsets in the debug directory's entries
  const DataDirectory debug = layout.Directory(image, kDebugDirectory);
  if (const std::optional<size_t> table =
          layout.DirectoryOffset(image, kDebugDirectory, debug.size)) {
    for (size_t i = 0; i < debug.size / 28; ++i) debugOffsets.push_back(*table + i * 28 + 24);
  }
  image.insert(from, delta, '\0');
  for (const Section& s : layout.sections) {
    if (s.rawSize != 0) Write32(image, s.header + 20, s.rawPointer + delta);
  }
  for (const size_t at : debugOffsets) {
    const size_t moved = MovedOffset(static_cast<uint32_t>(at), from, delta);
    Write32(image, moved, MovedOffset(Read32(image, moved), from, delta));
  }
  const size_t symbols = layout.coff + kSymbolTableField;
  Write32(image, symbols, MovedOffset(Read32(image, symbols), from, delta));
  Write32(image, layout.optional + kSizeOfHeadersField, grown);
  return true;
}

// Adds the header of an empty last section for the resources, in the room
// the headers have behind the section table; `why` says why a new one is
// needed.
void AddResourceSection(std::string& image, const Layout& layout, const std::string& why) {
  const size_t header = layout.sectionTable + kSectionHeaderSize * layout.sections.size();
  size_t end = layout.sizeOfHeaders;
  for (const Section& s : layout.sections) {
    if (s.rawSize != 0) end = std::max<size_t>(end, size_t{s.rawPointer} + s.rawSize);
  }
  bool room = header + kSectionHeaderSize <= layout.sizeOfHeaders &&
              header + kSectionHeaderSize <= image.size();
  for (const Section& s : layout.sections)
    room = room && (s.rawSize == 0 || header + kSectionHeaderSize <= s.rawPointer);
  for (size_t i = header; room && i < header + kSectionHeaderSize; ++i) room = image[i] == '\0';
  if (!room) {
    if (!GrowHeaders(image, layout, header + kSectionHeaderSize))
      throw NoPlace(why + ", and its headers have no room for one more section");
    AddResourceSection(image, ReadLayout(image), why);
    return;
  }
  image.replace(header, 6, ".rsrc\0", 6);
  Write32(image, header + 12,
          AlignUp(Read32(image, layout.optional + kSizeOfImageField), layout.sectionAlignment));
  Write32(image, header + 20, AlignUp(end, layout.fileAlignment));
  Write32(image, header + 36, kResourceSectionFlags);
  Write16(image, layout.coff + 2, static_cast<uint16_t>(layout.sections.size() + 1));
}

// The section that holds the resources when it can grow in place: they
// begin it, and only the relocations, which move with it, lie behind it.
// Else why not, in words.
std::optional<size_t> ResourceSection(std::string_view image, const Layout& layout, uint32_t rva,
                                      std::string& whyNot) {
  const std::optional<size_t> index = layout.SectionOf(rva);
  if (!index || layout.sections[*index].address != rva) {
    whyNot = "the image's resources do not begin a section of their own";
    return std::nullopt;
  }
  const uint32_t relocationRva = layout.Directory(image, kRelocationDirectory).rva;
  const std::optional<size_t> relocations = layout.SectionOf(relocationRva);
  for (size_t i = *index + 1; i < layout.sections.size(); ++i) {
    if (relocations != i || relocationRva == 0) {
      whyNot = "the section " + layout.sections[i].name + " follows the image's resources";
      return std::nullopt;
    }
  }
  return index;
}

// A file offset or an address behind the point where a section grew, moved.
uint32_t Moved(uint32_t value, uint64_t from, int64_t delta) {
  // A value equal to `from` moves too, as that is where the next thing begins. With `from` 0x3000
  // and a delta of 0x200, 0x3400 becomes 0x3600 and 0x2FFF stays. An unset field of 0 stays 0
  // while `from` is above 0.
  return value >= from ? static_cast<uint32_t>(value + delta) : value;
}

// Puts `content` in place of the data of section `index`, moving what lies
// behind it in the file and in the address space.
void Resize(std::string& image, const Layout& layout, size_t index, const std::string& content) {
  const auto powerOfTwo = [](uint32_t n) { return n != 0 && (n & (n - 1)) == 0; };
  if (!powerOfTwo(layout.fileAlignment) || layout.fileAlignment > 0x10000 ||
      !powerOfTwo(layout.sectionAlignment))
    throw Malformed("the image's alignments are not those of a program or DLL");
  const Section& s = layout.sections[index];
  const uint64_t oldEnd = uint64_t{s.rawPointer} + s.rawSize;
  if (oldEnd > image.size() ||
      s.rawPointer < layout.sectionTable + kSectionHeaderSize * layout.sections.size())
    throw Malformed("the resource section lies outside the file");
  const uint32_t newRaw = AlignUp(content.size(), layout.fileAlignment);
  const int64_t fileDelta = int64_t{newRaw} - s.rawSize;
  const uint64_t addressFrom = s.address + Span(s, layout.sectionAlignment);
  const int64_t addressDelta =
      int64_t{AlignUp(content.size(), layout.sectionAlignment)} - Span(s, layout.sectionAlignment);
  for (size_t i = index + 1; i < layout.sections.size(); ++i) {
    const Section& next = layout.sections[i];
    if ((next.rawSize != 0 && next.rawPointer < oldEnd) || next.address < addressFrom)
      throw NoPlace("the section " + next.name + " overlaps the resources");
  }
  std::vector<std::pair<size_t, bool>> debugFields;  // offsets: true for a file offset
  const DataDirectory debug = layout.Directory(image, kDebugDirectory);
  if (const std::optional<size_t> table =
          layout.DirectoryOffset(image, kDebugDirectory, debug.size)) {
    for (size_t i = 0; i < debug.size / 28; ++i) {
      const size_t at = Moved(static_cast<uint32_t>(*table + i * 28), oldEnd, fileDelta);
      debugFields.push_back({at + 20, false});
      debugFields.push_back({at + 24, true});
    }
  }
  // In place: what lies behind the section (the relocations at most) moves.
  std::string section = content;
  section.resize(newRaw, '\0');
  image.replace(s.rawPointer, static_cast<size_t>(oldEnd - s.rawPointer), section);
  Write32(image, s.header + 8, static_cast<uint32_t>(content.size()));
  Write32(image, s.header + 16, newRaw);
  for (size_t i = index + 1; i < layout.sections.size(); ++i) {
    const Section& next = layout.sections[i];
    Write32(image, next.header + 12, static_cast<uint32_t>(next.address + addressDelta));
    if (next.rawSize != 0)
      Write32(image, next.header + 20, static_cast<uint32_t>(next.rawPointer + fileDelta));
  }
  for (size_t d = 0; d < layout.directoryCount; ++d) {
    const size_t at = layout.directories + 8 * d;
    if (d != kSecurityDirectory)
      Write32(image, at, Moved(Read32(image, at), addressFrom, addressDelta));
  }
  for (const auto& [at, isFile] : debugFields) {
    const uint32_t value = Read32(image, at);
    Write32(image, at,
            isFile ? Moved(value, oldEnd, fileDelta) : Moved(value, addressFrom, addressDelta));
  }
  const size_t symbols = layout.coff + kSymbolTableField;
  Write32(image, symbols, Moved(Read32(image, symbols), oldEnd, fileDelta));
  const size_t sizeOfImage = layout.optional + kSizeOfImageField;
  Write32(image, sizeOfImage, static_cast<uint32_t>(Read32(image, sizeOfImage) + addressDelta));
  const size_t initialized = layout.optional + kInitializedDataField;
  Write32(image, initialized, static_cast<uint32_t>(Read32(image, initialized) + fileDelta));
}

}  // namespace

size_t ResourceTree::Replace(uint16_t type, uint16_t id, const std::string& data,
                             uint32_t language) {
  // Leaves the entry with a single language. An entry that had some keeps the first one's
  // language, and `language` counts only for a new or empty entry. The result is the number of
  // data bytes dropped over all its languages, 0 if there were none.
  bool found = false;
  auto t = Find(types, type, found);
  // Inserting may move the vector's storage, so the iterator is taken anew from insert.
  if (!found) t = types.insert(t, ResourceType{{true, type, {}}, {}});
  auto e = Find(t->entries, id, found);
  if (!found) e = t->entries.insert(e, ResourceEntry{{true, id, {}}, {}});
  size_t before = 0;
  for (const ResourceLeaf& leaf : e->languages) before += leaf.data.size();
  if (!e->languages.empty()) language = e->languages.front().language;
  e->languages = {ResourceLeaf{language, 0, data}};
  return before;
}

ResourceTree ReadResources(std::string_view image, const Layout& layout) {
  const DataDirectory d = layout.Directory(image, kResourceDirectory);
  if (d.rva == 0) return {};
  return TreeReader(image, layout, d.rva).Read();
}

void PlaceResources(std::string& image, const Layout& layout, const ResourceTree& tree) {
  const DataDirectory d = layout.Directory(image, kResourceDirectory);
  if (layout.directoryCount <= kResourceDirectory)
    throw NoPlace("the image has no entry for its resources");
  // Resources that cannot grow where they are go into a new last section;
  // the old ones stay behind, unread.
  std::string whyNot = "the image has no resources yet";
  std::optional<size_t> index;
  if (d.rva != 0) index = ResourceSection(image, layout, d.rva, whyNot);
  if (!index) {
    AddResourceSection(image, layout, whyNot);
    index = layout.sections.size();
  }
  const Layout current = ReadLayout(image);
  const uint32_t address = current.sections[*index].address;
  const std::string content = TreeWriter(tree, address).Write();
  Resize(image, current, *index, content);
  current.SetDirectory(image, kResourceDirectory, {address, static_cast<uint32_t>(content.size())});
}

void SetResourceTimestamps(std::string& image, const Layout& layout, uint32_t timestamp) {
  const DataDirectory d = layout.Directory(image, kResourceDirectory);
  if (d.rva == 0) return;
  TreeReader reader(image, layout, d.rva);
  // Reads the whole tree just to collect its tables, so a malformed one throws before any
  // timestamp is written. The writes keep the image's length, and the offsets from Tables already
  // count from the start of the file.
  reader.Read();
  for (const size_t table : reader.Tables()) Write32(image, table + 4, timestamp);
}

}  // namespace quillmere::pe
