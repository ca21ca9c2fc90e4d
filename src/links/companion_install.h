#pragma once
// The browser companion: its extension files copied out of the install tree to a stable
// folder, and the browser's native-messaging host manifest naming this executable.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

namespace orlenta {

inline constexpr std::string_view kCompanionHostName = "com.tovan.cadrelle";

enum class CompanionInstall { Installed, Skipped, Failed };

// Runs at every start. Skipped (silently) outside an install tree, from the installation
// disk image, without HOME, or when the browser has no folder for this user. The caller
// logs a failure.
CompanionInstall install_companion(const std::optional<std::filesystem::path>& exe);

// The start-up step: installs for the running executable and logs a failure.
void install_browser_companion();

// Whether the install tree lies on the installation disk image, whose paths go away:
// compared component by component, so "/Volumes/Cadrelle 2/…" does not.
bool is_on_installation_disk_image(const std::filesystem::path& bundle);

// The host manifest's exact text for the executable at `exe`.
std::string companion_host_manifest(const std::filesystem::path& exe);

// Writes `bytes` to `path` unless the file holds exactly them already (then it is left
// untouched), through "<name without extension>.<pid>.tmp" and a rename.
std::error_code write_file_if_changed(const std::filesystem::path& path, std::string_view bytes);

}  // namespace orlenta
