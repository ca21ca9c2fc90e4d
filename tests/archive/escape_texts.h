#pragma once
// Texts that exercise every way the JSON writer escapes (or leaves alone) a string.
#include <string>
#include <vector>

namespace orlenta::test {

inline const std::vector<std::string>& escape_texts() {
  static const std::vector<std::string> texts = {
      "",
      "plain words",
      "quote \" backslash \\ slash /",
      "\b\f\n\r\t controls \x01\x1f and delete \x7f",
      std::string("nul \0 inside", 12),
      "Ελληνικά, 日本語, 😀 and U+2028 \u2028 U+2029 \u2029",
  };
  return texts;
}

}  // namespace orlenta::test
