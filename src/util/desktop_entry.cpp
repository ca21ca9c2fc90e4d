#include "util/desktop_entry.h"

#include <exception>

#include "util/atomic_file.h"
#include "util/paths.h"

namespace orlenta {

std::string quote_exec_argument(std::string_view argument) {
  // A plain path goes unquoted: the generic fallback of xdg-open takes the first word of
  // Exec literally, quotes included, and would not find the program.
  const bool plain = !argument.empty() && argument.find_first_not_of(
      "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789/._+-,:@") == std::string_view::npos;
  if (plain) return std::string(argument);
  std::string quoted = "\"";
  for (char c : argument) {
    switch (c) {
      case '"':
      case '`':
      case '$':
        quoted += '\\';
        quoted += c;
        break;
      case '\\':
        quoted += "\\\\";
        break;
      case '%':
        quoted += "%%";
        break;
      default:
        quoted += c;
    }
  }
  quoted += '"';
  // The Exec value is itself a string value, whose own escape character is the backslash.
  std::string escaped;
  for (char c : quoted) {
    if (c == '\\') escaped += '\\';
    escaped += c;
  }
  return escaped;
}

std::string render_desktop_entry(const DesktopEntry& entry) {
  std::string text = "[Desktop Entry]\nType=Application\nVersion=1.0\n";
  text += "Name=" + entry.name + "\n";
  text += "Exec=" + quote_exec_argument(entry.executable.string());
  if (!entry.exec_args.empty()) text += " " + entry.exec_args;
  text += "\n";
  if (!entry.icon.empty()) text += "Icon=" + entry.icon.string() + "\n";
  text += "Terminal=false\n";
  if (!entry.mime_types.empty()) {
    text += "MimeType=";
    for (const auto& type : entry.mime_types) text += type + ";";
    text += "\n";
  }
  if (entry.no_display) text += "NoDisplay=true\n";
  for (const auto& [key, value] : entry.extra) text += key + "=" + value + "\n";
  return text;
}

DesktopEntry app_desktop_entry(const std::filesystem::path& executable, std::string exec_args) {
  DesktopEntry entry;
  entry.name = "Orlenta Archive";
  entry.executable = executable;
  entry.exec_args = std::move(exec_args);
  entry.icon = share_dir_of_exe(executable) / "icons" / "128x128.png";
  return entry;
}

std::optional<std::string> write_desktop_entry(const std::filesystem::path& path,
                                               const std::string& text) {
  try {
    std::filesystem::create_directories(path.parent_path());
    write_file_atomically(path, text);
  } catch (const std::exception& e) {
    return e.what();
  }
  return std::nullopt;
}

}  // namespace orlenta
