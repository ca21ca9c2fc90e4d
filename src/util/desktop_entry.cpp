/*
 * Builds the text of a desktop entry for the program and writes it to disk. Two escaping layers
 * apply in order: quote_exec_argument quotes the executable as an Exec argument, then
 * escape_string_value escapes the whole Exec value, as it does every other value.
 * render_desktop_entry refuses the whole entry when any value cannot be escaped or the
 * executable's path holds a "%". app_desktop_entry fills an entry for the program, and
 * write_desktop_entry stores rendered text.
 */
#include "util/desktop_entry.h"

#include <algorithm>
#include <exception>

#include "util/atomic_file.h"
#include "util/paths.h"
#include "util/utf8.h"

namespace orlenta {

std::string quote_exec_argument(std::string_view argument) {
  // A plain path goes unquoted: the generic fallback of xdg-open takes the first word of
  // Exec literally, quotes included, and would not find the program.
  const bool plain = !argument.empty() && argument.find_first_not_of(
      "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789/._+-,:@") == std::string_view::npos;
  // For example, /opt/x/bin/orlenta-archive stays as it is, while /home/a b/app becomes "/home/a
  // b/app" with the quotes.
  if (plain) return std::string(argument);
  std::string quoted = "\"";
  for (char c : argument) {
    switch (c) {
      case '"':
      case '`':
      case '$':
      case '\\':
        quoted += '\\';
        quoted += c;
        break;
      // Doubled so that the desktop does not read it as a field code such as %u.
      case '%':
        quoted += "%%";
        break;
      default:
        quoted += c;
    }
  }
  quoted += '"';
  return quoted;
}

std::optional<std::string> escape_string_value(std::string_view text) {
  if (!is_valid_utf8(text)) return std::nullopt;
  std::string escaped;
  for (char c : text) {
    switch (c) {
      case '\\': escaped += "\\\\"; break;
      case '\n': escaped += "\\n"; break;
      case '\t': escaped += "\\t"; break;
      case '\r': escaped += "\\r"; break;
      default:
        // No other control character below 0x20, nor DEL, has an escape in this format, so the
        // whole value is refused.
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return std::nullopt;
        escaped += c;
    }
  }
  return escaped;
}

std::optional<std::string> render_desktop_entry(const DesktopEntry& entry) {
  std::string exec = quote_exec_argument(entry.executable.string());
  // The arguments are appended after the quoting and only get the string escaping, so field codes
  // like %u stay active.
  if (!entry.exec_args.empty()) exec += " " + entry.exec_args;
  const auto name = escape_string_value(entry.name);
  const auto exec_value = escape_string_value(exec);
  const auto icon = escape_string_value(entry.icon.string());
  // GIO looks the program up before it turns "%%" back into "%", so it never starts one
  // whose path holds a "%".
  const bool startable = entry.executable.string().find('%') == std::string::npos;
  if (!name || !exec_value || !icon || !startable) return std::nullopt;

  std::string text = "[Desktop Entry]\nType=Application\nVersion=1.0\n";
  text += "Name=" + *name + "\n";
  text += "Exec=" + *exec_value + "\n";
  // An empty icon path writes no Icon key at all.
  if (!icon->empty()) text += "Icon=" + *icon + "\n";
  text += "Terminal=false\n";
  if (!entry.mime_types.empty()) {
    text += "MimeType=";
    // Every type, the last included, ends with ";", the format's list separator.
    for (const auto& type : entry.mime_types) text += type + ";";
    text += "\n";
  }
  if (entry.no_display) text += "NoDisplay=true\n";
  for (const auto& [key, value] : entry.extra) {
    const auto escaped = escape_string_value(value);
    if (!escaped) return std::nullopt;
    text += key + "=" + *escaped + "\n";
  }
  return text;
}

std::string unwritable_entry_error(const std::filesystem::path& executable, bool at_login) {
  return "the path " + to_valid_utf8(executable.string()) +
         " cannot be started from a desktop entry: move the app to a folder whose path is UTF-8 text "
         "without control characters" +
         (at_login ? ", quotes, \"%\", \"$\", \"`\" or \"\\\"" : " or \"%\"");
}

bool starts_at_login(const std::filesystem::path& executable) {
  return std::ranges::none_of(executable.string(), [](unsigned char c) {
    return c < 0x20 || c == 0x7F || std::string_view("\"'%$`\\").find(static_cast<char>(c)) != std::string_view::npos;
  });
}

DesktopEntry app_desktop_entry(const std::filesystem::path& executable, std::string exec_args) {
  DesktopEntry entry;
  entry.name = "Orlenta Archive";
  entry.executable = executable;
  entry.exec_args = std::move(exec_args);
  entry.icon = share_dir_of_exe(executable) / "icons" / "128x128.png";
  // An icon path that cannot be escaped is dropped, so render_desktop_entry does not refuse the
  // whole entry over it.
  if (!escape_string_value(entry.icon.string())) entry.icon.clear();
  return entry;
}

std::optional<std::string> write_desktop_entry(const std::filesystem::path& path,
                                               const std::string& text) {
  try {
    std::filesystem::create_directories(path.parent_path());
    write_file_atomically(path, text);
  } catch (const std::exception& e) {
    // Any std::exception from creating the folder or writing the file becomes the returned
    // message; an empty result means the write succeeded.
    return e.what();
  }
  return std::nullopt;
}

}  // namespace orlenta
