#pragma once
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace orlenta {

// The most an unpacked package may hold; a larger one is refused.
inline constexpr std::uint64_t kMaxUnpackedBytes = 2ull * 1024 * 1024 * 1024;

// The points an install passes: its new tree unpacked and checked beside the install tree,
// then the two swapped, the old one still to be removed.
enum class InstallStep { Unpacked, Swapped };
using InstallStepHook = std::function<void(InstallStep)>;

// Installs a gzip-compressed tar of an install tree (bin/ and share/) over `install_root`,
// which must hold nothing but bin/<executable_name> and share/<executable_name>: it
// first removes what earlier installs that were killed midway left beside it, then
// unpacks it into a fresh sibling folder (every folder open to its owner, every file
// readable by its owner), refusing any member that would land outside it
// and any link that passes through another, checks that bin/ is a folder and
// bin/<executable_name> is there and executable, then swaps the two folders in
// one step and removes the old tree. Any failure before the swap leaves `install_root`
// untouched. `reached` hears of each step as it is passed. Throws UpdateError.
void install_package(std::string_view package, const std::filesystem::path& install_root,
                     const std::string& executable_name, const InstallStepHook& reached = {});

}  // namespace orlenta
