#pragma once
// Where a download is saved: the suggested name inside the Downloads folder, numbered so that
// it never lands on an existing file or on a name another running download was given.
#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace orlenta {

// The longest file name, in bytes, that the usual Linux file systems accept.
inline constexpr std::size_t kMaxFileNameBytes = 255;
// The web engine writes a download to its destination plus this suffix until it completes,
// so a destination's name must leave room for it.
inline constexpr std::string_view kEnginePartialSuffix = ".wkdownload";
inline constexpr std::size_t kMaxDownloadNameBytes = kMaxFileNameBytes - kEnginePartialSuffix.size();

// The suggested name as a file name: valid UTF-8, with every control character (C0, DEL,
// C1), the line and paragraph separators and every bidirectional embedding, override and
// isolate replaced by "_", so the name neither breaks lines where it is shown nor disguises
// its extension.
std::string clean_file_name(const std::string& name);

// `stem + number + extension` cut to kMaxDownloadNameBytes at the end of the stem, on a whole
// UTF-8 character, so the number and the extension survive; a short extension of the stem
// itself (the ".tar" of "x.tar.gz") survives the cut too. An extension too long to leave the
// stem room is cut with it.
std::string fitted_file_name(std::string stem, const std::string& number, std::string extension);

// The Downloads folder joined with the last component of the name the page suggested, cleaned
// and shortened to fit ("download" when it has none); the bare name when the folder is unknown
// (empty).
std::filesystem::path proposed_destination(const std::string& suggested,
                                           const std::filesystem::path& downloads_dir);

// Whether anything is on disk at the path; a link counts even when it leads nowhere, so a
// download is never written through it.
bool occupied_on_disk(const std::filesystem::path& path);

// The first of `dest`, "stem (1).ext", "stem (2).ext", … that is neither on disk nor taken;
// the stem is shortened where the number would make the name too long.
std::filesystem::path free_destination(
    const std::filesystem::path& dest,
    const std::function<bool(const std::filesystem::path&)>& taken);

}  // namespace orlenta
