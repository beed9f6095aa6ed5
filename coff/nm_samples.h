// The objects clang compiled for the tests (x86 and x64, plain and as big
// objects) and what llvm-nm, a reader that is not the project's own, lists as
// the functions they define: the tests of the reader and of `exports` hold
// their answers to it.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace quillmere::samples {

inline constexpr const char* kClangObjects[] = {"functions-i686.obj", "functions-i686-big.obj",
                                                "functions-x86_64.obj", "functions-x86_64-big.obj"};

// The bytes of the object `name` of `folder`.
inline std::string ClangObject(const std::string& folder, const char* name) {
  std::ifstream in(folder + "/" + name, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// What llvm-nm (`nm`) lists as external functions (T) of `object`, sorted.
inline std::vector<std::string> NmFunctions(const std::string& nm, const std::string& object) {
  const std::string command = nm + " --defined-only --extern-only -P '" + object + "'";
  std::vector<std::string> names;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return names;
  char line[4096];
  while (std::fgets(line, sizeof line, pipe) != nullptr) {
    std::istringstream fields(line);
    std::string name, type;
    fields >> name >> type;
    if (type == "T") names.push_back(name);
  }
  EXPECT_EQ(pclose(pipe), 0);
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace quillmere::samples
