// Names a parameterised test case after the `name` field of its row (tests only).
#pragma once

#include <gtest/gtest.h>

#include <string>

namespace quillmere {

struct ByName {
  template <typename T>
  std::string operator()(const ::testing::TestParamInfo<T>& row) const {
    return row.param.name;
  }
};

}  // namespace quillmere
