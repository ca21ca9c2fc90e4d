#pragma once
#include <filesystem>
#include <optional>
#include <string>

namespace orlenta {

// The whole content of a file; none when it cannot be opened or read (a folder included),
// with errno telling why.
std::optional<std::string> read_whole_file(const std::filesystem::path& path);

}  // namespace orlenta
