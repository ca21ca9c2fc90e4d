#pragma once
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orlenta {

// One argument of a desktop entry's Exec key, quoted so that any path survives: a path of
// plain characters as it is, any other in double quotes with ", `, $ and \ escaped, then escaped again for the
// string value (\ → \\), and % doubled.
std::string quote_exec_argument(std::string_view argument);

// A desktop entry of type Application for our executable. `exec_args` follow the quoted
// executable unquoted (field codes such as %u, or plain switches).
struct DesktopEntry {
  std::string name;
  std::filesystem::path executable;
  std::string exec_args;
  std::filesystem::path icon;          // empty: no Icon key
  std::vector<std::string> mime_types;  // empty: no MimeType key
  bool no_display = false;
  std::vector<std::pair<std::string, std::string>> extra;  // further keys, in order
};

// The file's text, "[Desktop Entry]" first, one key per line.
std::string render_desktop_entry(const DesktopEntry& entry);

// Our application's entry: its name, the executable with `exec_args`, and the bundle's icon.
DesktopEntry app_desktop_entry(const std::filesystem::path& executable, std::string exec_args);

// Writes an entry's text at `path`, creating its folder; the error's text when that fails.
std::optional<std::string> write_desktop_entry(const std::filesystem::path& path,
                                               const std::string& text);

}  // namespace orlenta
