#pragma once
#include <filesystem>
#include <string>
#include <string_view>

namespace orlenta {

// The most an unpacked package may hold; a larger one is refused.
inline constexpr std::uint64_t kMaxUnpackedBytes = 2ull * 1024 * 1024 * 1024;

// Installs a gzip-compressed tar of an install tree (bin/ and share/) over `install_root`,
// which must hold nothing but bin/<executable_name> and share/<executable_name>: it
// unpacks it into a fresh sibling folder, refusing any member that would land outside it
// and any link that passes through another, checks that bin/ is a folder and
// bin/<executable_name> is there and executable, then swaps the two folders in
// one step and removes the old tree. Any failure before the swap leaves `install_root`
// untouched. Throws UpdateError.
void install_package(std::string_view package, const std::filesystem::path& install_root,
                     const std::string& executable_name);

}  // namespace orlenta
