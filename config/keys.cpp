#include "config/keys.h"

#include <algorithm>

#include "platform/code_page.h"

namespace quillmere {

std::vector<std::string> SectionNames() {
  std::vector<std::string> names;
  for (const KeySpec& spec : kKeys) {
    if (std::find(names.begin(), names.end(), spec.section) == names.end())
      names.emplace_back(spec.section);
  }
  return names;
}

std::vector<std::string> KeyNamesOf(std::string_view section) {
  const CodePage ascii;
  std::vector<std::string> names;
  for (const KeySpec& spec : kKeys) {
    if (!spec.name.empty() && ascii.Upper(spec.section) == ascii.Upper(section))
      names.emplace_back(spec.name);
  }
  return names;
}

}  // namespace quillmere
