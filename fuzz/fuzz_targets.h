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

struct FuzzTarget {
  const char* name;  // also the folder name under corpus/ and regressions/
  FuzzBody body;
};

// Every fuzz target, from the list in fuzz/CMakeLists.txt (which generates
// this function and the declarations of the bodies Fuzz<Name>).
const std::vector<FuzzTarget>& FuzzTargets();

}  // namespace quillmere::fuzz
