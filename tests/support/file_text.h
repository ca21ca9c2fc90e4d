#pragma once
// A file's whole content for assertions.
#include <filesystem>
#include <string>

#include "util/read_file.h"

namespace orlenta::test {

// Empty when the file is missing or cannot be read (a folder, say).
inline std::string file_text(const std::filesystem::path& path) {
  return read_whole_file(path).value_or("");
}

}  // namespace orlenta::test
