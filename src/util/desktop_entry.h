#pragma once
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orlenta {

// One argument of a desktop entry's Exec key, quoted by Exec's own rules so that any path
// survives: a path of plain characters as it is, any other in double quotes with ", `, $ and
// \ escaped, and % doubled. The Exec value is then escaped as every string value is.
std::string quote_exec_argument(std::string_view argument);

// A string value as the desktop entry format stores it: backslash, line break, tab and
// carriage return escaped, so a value never ends its line. None for a text the format cannot
// hold: one that is not UTF-8 or holds another control character.
std::optional<std::string> escape_string_value(std::string_view text);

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

// The file's text, "[Desktop Entry]" first, one key per line; none when a value cannot be
// held (see escape_string_value) or the desktop could not start the executable from it (a
// "%" in its path), so no entry ever starts something other than the program, or nothing.
std::optional<std::string> render_desktop_entry(const DesktopEntry& entry);

// The error for an entry that render_desktop_entry cannot write, or (`at_login`) for a launch
// at login entry that the session could not start (see starts_at_login).
std::string unwritable_entry_error(const std::filesystem::path& executable, bool at_login = false);

// Whether the session's autostart can start `executable` from an entry: systemd (its autostart
// generator makes a service of the entry) refuses a program path holding a control character,
// a quote, "$", "`" or "\\", and the generator unescapes Exec once more than GIO does, so no
// entry starts such a path at login.
bool starts_at_login(const std::filesystem::path& executable);

// Our application's entry: its name, the executable with `exec_args`, and the bundle's icon
// (none when the icon's path cannot be held: the entry starts the program without it).
DesktopEntry app_desktop_entry(const std::filesystem::path& executable, std::string exec_args);

// Writes an entry's text at `path`, creating its folder; the error's text when that fails.
std::optional<std::string> write_desktop_entry(const std::filesystem::path& path,
                                               const std::string& text);

}  // namespace orlenta
