#pragma once
// Install folders whose names a desktop entry must carry as plain data, and what a written
// entry must be for them: one Exec whose program is ours, read the way the desktop reads it.
#include <gio/gdesktopappinfo.h>
#include <gio/gio.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/file_text.h"

namespace orlenta::test {

struct HostileFolder {
  const char* what;
  std::string name;
  bool starts_from_entry;  // an entry can name the program in it (else only a launcher can)
};

inline const std::vector<HostileFolder>& hostile_folders() {
  static const std::vector<HostileFolder> folders = {
      {"line break and a second Exec", "new\nExec=touch pwned-newline %u", false},
      {"line break", "nl\nExec=touch pwned-nl", true},
      {"carriage return", "cr\rExec=touch pwned-cr", true},
      {"tab", "tab\there", true},
      {"backslashes before letters", "back\\slash\\n\\t\\", true},
      {"quotes", "quo\"te's", true},
      {"dollar", "$HOME $(touch pwned-dollar)", true},
      {"backticks", "`touch pwned-backtick`", true},
      {"percent and field codes", "100% %u %f %%", false},
      {"spaces", "two  spaces ", true},
      {"equals and semicolons", "a=b;c;Exec=x", true},
      {"not UTF-8", "bad\xFF\xFE", false},
      {"another control character", "bell\x07", false},
  };
  return folders;
}

// The recording program at `exe`: writes the arguments it is started with to `record`.
inline void write_recording_program(const std::filesystem::path& exe, const std::filesystem::path& record) {
  std::filesystem::create_directories(exe.parent_path());
  g_autofree gchar* quoted = g_shell_quote(record.c_str());
  std::ofstream(exe) << "#!/bin/sh\nprintf '%s\\n' \"$@\" > " << quoted << "\n";
  std::filesystem::permissions(exe, std::filesystem::perms::owner_all);
}

// Why the entry at `path` is not one that starts `program` alone (empty when it is): it must
// load with GLib's key-file reader, hold exactly one Exec line, whose first word is `program`,
// and pass desktop-file-validate.
inline std::string entry_problem(const std::filesystem::path& path, const std::filesystem::path& program) {
  const std::string text = file_text(path);
  std::istringstream lines(text);
  int exec_lines = 0;
  for (std::string line; std::getline(lines, line);)
    if (line.rfind("Exec", 0) == 0) ++exec_lines;
  if (exec_lines != 1) return std::to_string(exec_lines) + " Exec lines in:\n" + text;

  g_autoptr(GKeyFile) file = g_key_file_new();
  g_autoptr(GError) error = nullptr;
  if (!g_key_file_load_from_data(file, text.data(), text.size(), G_KEY_FILE_NONE, &error))
    return std::string("key file: ") + error->message;
  g_autofree gchar* exec = g_key_file_get_string(file, "Desktop Entry", "Exec", &error);
  if (!exec) return std::string("Exec: ") + error->message;
  g_auto(GStrv) argv = nullptr;
  if (!g_shell_parse_argv(exec, nullptr, &argv, &error)) return std::string("Exec words: ") + error->message;
  // GIO then turns each "%%" into "%".
  std::string first = argv[0];
  for (auto at = first.find("%%"); at != std::string::npos; at = first.find("%%", at + 1)) first.erase(at, 1);
  if (first != program.string()) return "Exec starts " + first;

  const gchar* validate[] = {"desktop-file-validate", path.c_str(), nullptr};
  g_autofree gchar* output = nullptr;
  gint status = -1;
  if (!g_spawn_sync(nullptr, const_cast<gchar**>(validate), nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr,
                    &output, nullptr, &status, &error))
    return std::string("desktop-file-validate: ") + error->message;
  if (!g_spawn_check_wait_status(status, nullptr)) return std::string("desktop-file-validate: ") + output;
  return "";
}

// The file's text once it is `expected`, or what it holds after a bound.
inline std::string wait_for_text(const std::filesystem::path& file, const std::string& expected) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  std::string text = file_text(file);
  while (text != expected && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    text = file_text(file);
  }
  return text;
}

// Starts the entry at `path` through GIO, with `uri` when given, from `folder`.
inline bool launch_entry(const std::filesystem::path& path, const std::string& uri,
                         const std::filesystem::path& folder) {
  g_autoptr(GDesktopAppInfo) info = g_desktop_app_info_new_from_filename(path.c_str());
  if (!info) return false;
  g_autoptr(GAppLaunchContext) context = g_app_launch_context_new();
  g_app_launch_context_setenv(context, "PWD", folder.c_str());
  const std::string here = std::filesystem::current_path();
  std::filesystem::current_path(folder);  // where an injected relative command would write
  GList* uris = uri.empty() ? nullptr : g_list_append(nullptr, const_cast<char*>(uri.c_str()));
  const bool ok = g_app_info_launch_uris(G_APP_INFO(info), uris, context, nullptr);
  g_list_free(uris);
  std::filesystem::current_path(here);
  return ok;
}

// What an injected command left in `folder`: any file whose name starts "pwned".
inline std::vector<std::string> planted_files(const std::filesystem::path& folder) {
  std::vector<std::string> found;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    if (entry.path().filename().string().rfind("pwned", 0) == 0) found.push_back(entry.path().filename());
  return found;
}

}  // namespace orlenta::test
