#pragma once
// Where a download is saved: the suggested name inside the Downloads folder, numbered so that
// it never lands on an existing file or on a name another running download was given.
#include <filesystem>
#include <functional>
#include <string>

namespace orlenta {

// The Downloads folder joined with the last component of the name the page suggested
// ("download" when it has none); the bare name when the folder is unknown (empty).
std::filesystem::path proposed_destination(const std::string& suggested,
                                           const std::filesystem::path& downloads_dir);

// Whether anything is on disk at the path; a link counts even when it leads nowhere, so a
// download is never written through it.
bool occupied_on_disk(const std::filesystem::path& path);

// The first of `dest`, "stem (1).ext", "stem (2).ext", … that is neither on disk nor taken.
std::filesystem::path free_destination(
    const std::filesystem::path& dest,
    const std::function<bool(const std::filesystem::path&)>& taken);

}  // namespace orlenta
