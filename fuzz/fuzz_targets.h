// The bodies of the fuzz targets. Each takes one input, runs it through the
// code under test and checks the invariants that must hold for every input;
// a broken invariant throws PropertyViolation. The libFuzzer programs call
// them, and so does the regression test that replays saved inputs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace quillmere::fuzz {

class PropertyViolation : public std::logic_error {
 public:
  using std::logic_error::logic_error;
};

inline void Check(bool holds, const std::string& what) {
  if (!holds) throw PropertyViolation(what);
}

using FuzzBody = void (*)(const uint8_t* data, std::size_t size);

void FuzzCommandLine(const uint8_t* data, std::size_t size);
void FuzzOptionName(const uint8_t* data, std::size_t size);
void FuzzSplitPath(const uint8_t* data, std::size_t size);
void FuzzPasses(const uint8_t* data, std::size_t size);

struct FuzzTarget {
  const char* name;  // also the folder name under corpus/ and regressions/
  FuzzBody body;
};

inline const std::vector<FuzzTarget>& FuzzTargets() {
  static const std::vector<FuzzTarget> targets = {
      {"command_line", FuzzCommandLine},
      {"option_name", FuzzOptionName},
      {"split_path", FuzzSplitPath},
      {"passes", FuzzPasses},
  };
  return targets;
}

}  // namespace quillmere::fuzz
