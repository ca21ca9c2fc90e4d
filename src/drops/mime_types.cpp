/*
 * Maps a file name's last extension to a MIME type, through a table built once on first use. table
 * turns each row's space-separated extensions into separate keys that point at the row's type.
 * mime_type_for_name lowercases the extension's ASCII letters and looks it up, falling back to
 * application/octet-stream.
 */
#include "drops/mime_types.h"

#include <string>
#include <unordered_map>

namespace orlenta::drops {
namespace {

const std::unordered_map<std::string_view, std::string_view>& table() {
  // A static local is initialised once even under concurrent first calls. The map is allocated and
  // never freed, so it outlives static destruction. Its string_views point into literals, which
  // last for the whole program.
  static const auto* map = [] {
    // Each type with its keys, separated by spaces.
    const std::pair<std::string_view, std::string_view> rows[] = {
        {"image/jpeg", "jpg jpeg jpe jfif"},
        {"image/png", "png"},
        {"image/gif", "gif"},
        {"image/webp", "webp"},
        {"image/bmp", "bmp"},
        {"image/svg+xml", "svg"},
        {"image/heic", "heic"},
        {"image/heif", "heif hif"},
        {"image/avif", "avif"},
        {"video/mp4", "mp4 m4v"},
        {"video/quicktime", "mov qt"},
        {"video/x-matroska", "mkv"},
        {"video/webm", "webm"},
        {"video/3gpp", "3gp 3gpp"},
        {"video/3gpp2", "3g2 3gp2 3gpp2"},
        {"video/x-msvideo", "avi"},
        {"video/mpeg", "mpg mpeg"},
        {"video/mp2t", "mts m2ts"},
        {"video/ogg", "ogv"},
        {"video/x-flv", "flv"},
        {"audio/mpeg", "mp3"},
        {"audio/ogg", "ogg oga"},
        {"audio/opus", "opus"},
        {"audio/wav", "wav"},
        {"audio/mp4", "m4a"},
        {"audio/aac", "aac"},
        {"audio/amr", "amr"},
        {"audio/flac", "flac"},
        {"audio/webm", "weba"},
        {"audio/midi", "mid midi"},
        {"application/pdf", "pdf"},
        {"application/msword", "doc"},
        {"application/vnd.openxmlformats-officedocument.wordprocessingml.document", "docx"},
        {"application/vnd.ms-excel", "xls"},
        {"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet", "xlsx"},
        {"application/vnd.ms-powerpoint", "ppt"},
        {"application/vnd.openxmlformats-officedocument.presentationml.presentation", "pptx"},
        {"application/rtf", "rtf"},
        {"application/vnd.oasis.opendocument.text", "odt"},
        {"application/vnd.oasis.opendocument.spreadsheet", "ods"},
        {"application/vnd.oasis.opendocument.presentation", "odp"},
        {"application/epub+zip", "epub"},
        {"text/plain", "txt log"},
        {"text/csv", "csv"},
        {"text/markdown", "md"},
        {"application/json", "json"},
        {"application/xml", "xml"},
        {"application/zip", "zip"},
        {"application/x-7z-compressed", "7z"},
        {"application/vnd.rar", "rar"},
        {"application/x-tar", "tar"},
        {"application/gzip", "gz"},
        {"application/vnd.android.package-archive", "apk"},
    };
    auto* m = new std::unordered_map<std::string_view, std::string_view>;
    for (const auto& [type, keys] : rows) {
      // Splitting "mov qt" yields "mov" and then "qt". Once no space is left, substr(0, npos)
      // takes the remainder and rest becomes empty, which ends the loop.
      for (std::string_view rest = keys; !rest.empty();) {
        const auto space = rest.find(' ');
        // emplace keeps the first type for a key, so a repeated extension would not overwrite an
        // earlier row.
        m->emplace(rest.substr(0, space), type);
        rest = space == std::string_view::npos ? std::string_view() : rest.substr(space + 1);
      }
    }
    return m;
  }();
  return *map;
}

}  // namespace

std::string_view mime_type_for_name(std::string_view name) {
  const auto dot = name.rfind('.');
  // "photo.tar.gz" gives "gz", "Makefile" is used whole, and "archive." gives an empty key, which
  // is unlisted.
  std::string key(dot == std::string_view::npos ? name : name.substr(dot + 1));
  // Only ASCII letters fold: other bytes of a name stay as they are.
  for (char& c : key)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  // The returned view points into the static table, so it stays valid after name goes away.
  // "PHOTO.JPG" folds to "jpg" and maps to image/jpeg.
  const auto it = table().find(key);
  return it == table().end() ? "application/octet-stream" : it->second;
}

}  // namespace orlenta::drops
