/*
 * Derives lists of names from kKeys on each call, in table order: the sections without repeats,
 * and the named keys of one section, an empty list for a section of rules or an unknown one.
 */
#include "config/keys.h"

#include <algorithm>

#include "platform/code_page.h"

namespace quillmere {

std::vector<std::string> SectionNames() {
  std::vector<std::string> names;
  for (const KeyRow& row : kKeys) {
    if (std::find(names.begin(), names.end(), row.section) == names.end())
      names.emplace_back(row.section);
  }
  return names;
}

std::vector<std::string> KeyNamesOf(std::string_view section) {
  const CodePage ascii;
  std::vector<std::string> names;
  for (const KeyRow& row : kKeys) {
    if (!row.name.empty() && ascii.Upper(row.section) == ascii.Upper(section))
      names.emplace_back(row.name);
  }
  return names;
}

}  // namespace quillmere
