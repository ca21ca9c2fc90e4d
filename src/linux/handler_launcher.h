#pragma once
// The program a URL-scheme handler entry starts. Without a desktop environment, xdg-open
// runs an entry itself: it splits the Exec line at blanks and knows no quotes, so it can
// only start a program whose path is plain. An executable in a folder such as
// "Orlenta Archive" is then reached through a small launcher under the data folder.
#include <filesystem>
#include <optional>
#include <string>

namespace orlenta::linux_platform {

// Whether xdg-open's own fallback can start the program at `path` from an Exec line.
bool opener_can_start(const std::filesystem::path& path);

// The launcher's place in the data folder; none without a home.
std::optional<std::filesystem::path> handler_launcher_path();

// A shell script that runs `executable` with the arguments it is given.
std::string handler_launcher_script(const std::filesystem::path& executable);

// Writes the launcher at `path` (0700 in a 0700 folder) unless it already holds `script`;
// the error's text when that fails.
std::optional<std::string> write_handler_launcher(const std::filesystem::path& path,
                                                  const std::string& script);

}  // namespace orlenta::linux_platform
