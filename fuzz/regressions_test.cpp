// Replays the saved inputs of every fuzz target: its starting corpus
// (corpus/<target>/), and each input that once broke an invariant
// (regressions/<target>/), so that a fault the fuzzer found stays mended in
// every build, the Windows ones included.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fuzz/fuzz_targets.h"

namespace quillmere::fuzz {
namespace {

namespace fs = std::filesystem;

std::vector<fs::path> SavedInputs(const std::string& target) {
  std::vector<fs::path> files;
  for (const char* kind : {"corpus", "regressions"}) {
    const fs::path dir = fs::path(QUILLMERE_FUZZ_DIR) / kind / target;
    if (!fs::is_directory(dir)) continue;
    for (const fs::directory_entry& entry : fs::directory_iterator(dir)) {
      if (entry.is_regular_file()) files.push_back(entry.path());
    }
  }
  return files;
}

std::vector<uint8_t> Contents(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(FuzzRegressions, SavedInputsKeepEveryInvariant) {
  for (const FuzzTarget& target : FuzzTargets()) {
    const std::vector<fs::path> files = SavedInputs(target.name);
    EXPECT_FALSE(files.empty()) << "no saved inputs for " << target.name;
    for (const fs::path& file : files) {
      const std::vector<uint8_t> data = Contents(file);
      try {
        target.body(data.data(), data.size());
      } catch (const std::exception& e) {
        ADD_FAILURE() << target.name << ", " << file.string() << ": " << e.what();
      }
    }
  }
}

}  // namespace
}  // namespace quillmere::fuzz
