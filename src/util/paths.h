#pragma once
#include <filesystem>
#include <optional>

namespace orlenta {

inline constexpr const char* kBundleIdentifier = "com.tovan.orlentaarchive";

// The application data folder, which is also the config folder:
// $XDG_DATA_HOME/com.tovan.orlentaarchive, else ~/.local/share/com.tovan.orlentaarchive.
// None when neither XDG_DATA_HOME nor HOME is set. Nothing is created.
std::optional<std::filesystem::path> app_data_dir();

// The same folder, created with its parents; only this user may enter it (0700, tightened
// when it was looser). Throws std::filesystem::filesystem_error (or std::runtime_error when
// it cannot be named).
std::filesystem::path ensure_app_data_dir();

// Creates the folder with its missing parents so that only this user may enter it: a new
// folder is 0700, an existing one loses every group and other permission.
void ensure_private_dir(const std::filesystem::path& dir, std::error_code& ec);
void ensure_private_dir(const std::filesystem::path& dir);

// A file in the config folder, creating the folder first (settings.json, accounts.json, …).
std::filesystem::path config_file_path(const char* name);

// The running executable (/proc/self/exe), or none.
std::optional<std::filesystem::path> executable_path();

// <root>/share/orlenta-archive for an executable at <root>/bin/orlenta-archive.
std::filesystem::path share_dir_of_exe(const std::filesystem::path& exe);

// The bundle resource folder of the running executable: <root>/share/orlenta-archive/resources.
std::filesystem::path resources_dir();

}  // namespace orlenta
