// Readable names for parameterised cases, so that a test list or a failure
// says which case it is: "graphics, no .CLR" is named GraphicsNoCLR.
#pragma once
#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <string_view>

// Letters and digits of a description, each word begun in upper case.
inline std::string case_name(std::string_view what) {
  std::string name;
  bool word_start = true;
  for (char c : what) {
    unsigned char byte = static_cast<unsigned char>(c);
    if (std::isalnum(byte)) {
      name += word_start ? static_cast<char>(std::toupper(byte)) : c;
      word_start = false;
    } else {
      word_start = true;
    }
  }
  return name;
}

// The name generator for a table whose cases describe themselves in `what`.
struct NameFromWhat {
  template <class Case>
  std::string operator()(const ::testing::TestParamInfo<Case>& info) const {
    return case_name(info.param.what);
  }
};
