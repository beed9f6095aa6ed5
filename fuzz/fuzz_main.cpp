// The libFuzzer entry point of one target; QUILLMERE_FUZZ_BODY names its body.
#include <cstddef>
#include <cstdint>

#include "fuzz/fuzz_targets.h"

namespace quillmere::fuzz {
void QUILLMERE_FUZZ_BODY(const uint8_t* data, std::size_t size);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  quillmere::fuzz::QUILLMERE_FUZZ_BODY(data, size);
  return 0;
}
