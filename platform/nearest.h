// The known name nearest to one typed wrong: for "did you mean" in check's
// findings, the tool's own command line and the refusals of [Exports].
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "platform/code_page.h"

namespace quillmere {

// The edits (a letter added, removed or changed) that turn `a` into the
// ASCII name `b` in upper case, or `bound` once it cannot be below it.
inline size_t EditDistance(std::string_view a, std::string_view b, size_t bound) {
  // Known names are short: their row fits on the stack, and check, which asks
  // for every key of a file, makes no allocation for it.
  std::array<size_t, 32> onStack{};
  std::vector<size_t> onHeap(b.size() < onStack.size() ? 0 : b.size() + 1);
  size_t* row = onHeap.empty() ? onStack.data() : onHeap.data();
  for (size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (size_t i = 1; i <= a.size(); ++i) {
    size_t diagonal = row[0];
    row[0] = i;
    size_t least = row[0];
    for (size_t j = 1; j <= b.size(); ++j) {
      const size_t above = row[j];
      row[j] = std::min(
          {row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] != CodePage::UpperAscii(b[j - 1]))});
      diagonal = above;
      least = std::min(least, row[j]);
    }
    if (least >= bound) return bound;
  }
  return std::min(row[b.size()], bound);
}

// The name of `known` (ASCII names) nearest to `name`, without regard to
// case, within a third of its length (at least one edit); empty when none is
// that near.
template <typename Names>
std::string Nearest(const CodePage& cp, const std::string& name, const Names& known) {
  std::string best;
  size_t bestDistance = std::max<size_t>(1, name.size() / 3) + 1;
  const std::string upper = cp.Upper(name);
  for (std::string_view candidate : known) {
    // The distance is at least the difference of the lengths.
    const size_t apart =
        std::max(upper.size(), candidate.size()) - std::min(upper.size(), candidate.size());
    if (apart >= bestDistance) continue;
    const size_t d = EditDistance(upper, candidate, bestDistance);
    if (d < bestDistance) best = candidate, bestDistance = d;
  }
  return best;
}

}  // namespace quillmere
