// The known name nearest to one typed wrong: for "did you mean" in check's
// findings and in the tool's own command line.
#pragma once

#include <algorithm>
#include <cstddef>
#include <string>
#include <vector>

#include "platform/code_page.h"

namespace quillmere {

// The edits (a letter added, removed or changed) that turn `a` into `b`.
inline size_t EditDistance(const std::string& a, const std::string& b) {
  std::vector<size_t> row(b.size() + 1);
  for (size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (size_t i = 1; i <= a.size(); ++i) {
    size_t diagonal = row[0];
    row[0] = i;
    for (size_t j = 1; j <= b.size(); ++j) {
      const size_t above = row[j];
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] != b[j - 1])});
      diagonal = above;
    }
  }
  return row[b.size()];
}

// The name of `known` nearest to `name`, without regard to case, within a
// third of its length (at least one edit); empty when none is that near.
template <typename Names>
std::string Nearest(const CodePage& cp, const std::string& name, const Names& known) {
  std::string best;
  size_t bestDistance = std::max<size_t>(1, name.size() / 3) + 1;
  for (const auto& candidate : known) {
    const size_t d = EditDistance(cp.Upper(name), cp.Upper(candidate));
    if (d < bestDistance) best = candidate, bestDistance = d;
  }
  return best;
}

}  // namespace quillmere
