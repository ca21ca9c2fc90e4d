#pragma once
// The notices memory: the version the user put off with "Later" and the last version a
// desktop notification was requested for. Stored in update-notices.json as compact JSON.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace orlenta {

struct Preferences {
  std::string later;
  std::string notified;
  friend bool operator==(const Preferences&, const Preferences&) = default;
};

// Any JSON object; "later" and "notified", when present, must be strings; other keys are
// ignored. None for anything else (a repeated key, another type, trailing text).
std::optional<Preferences> parse_preferences(std::string_view text);

// The file's record; a missing, unreadable or invalid file gives the empty record.
Preferences load_preferences(const std::filesystem::path& path);

// {"later":"…","notified":"…"}
std::string preferences_text(const Preferences& preferences);

// Writes the file through a temporary sibling and a rename, readable by the user only.
// None on success, else the error text.
std::optional<std::string> save_preferences(const std::filesystem::path& path,
                                            const Preferences& preferences);

}  // namespace orlenta
