// The manifest check on any bytes: it never reads outside them (the
// sanitizers see that), always says why it refuses, and what it takes stays
// taken behind a byte-order mark and is refused with a stray < behind it.
#include <cstddef>
#include <string>

#include "fuzz/fuzz_targets.h"
#include "image/manifest.h"

namespace quillmere::fuzz {

void FuzzManifest(const uint8_t* data, std::size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  const std::optional<std::string> problem = ManifestProblem(bytes);
  if (problem) {
    Check(!problem->empty(), "a refusal that says nothing");
    return;
  }
  if (bytes.substr(0, 2) == "\xFF\xFE" || bytes.substr(0, 2) == "\xFE\xFF") return;
  if (bytes.size() + 3 <= kManifestMaxBytes && bytes.substr(0, 3) != "\xEF\xBB\xBF")
    Check(!ManifestProblem("\xEF\xBB\xBF" + bytes), "refused behind a byte-order mark");
  Check(ManifestProblem(bytes + "<").has_value(), "a stray < after the root element taken");
}

}  // namespace quillmere::fuzz
