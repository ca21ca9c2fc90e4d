#pragma once
#include <filesystem>
#include <optional>
#include <string>

namespace orlenta {

// The program's share folder (<root>/share/orlenta-archive), beside the executable.
std::filesystem::path bundle_share_dir();
// Points the share folder elsewhere (tests, benchmarks); none restores the default.
void set_bundle_share_dir(std::optional<std::filesystem::path> dir);

// Reads a bundle file whole as UTF-8 text, e.g. "resources/chat-list.js".
// Throws std::runtime_error "could not read {path}: {cause}".
std::string read_bundle_text(const std::string& relative_path);

}  // namespace orlenta
