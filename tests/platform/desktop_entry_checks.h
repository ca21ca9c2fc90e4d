#pragma once
// Install folders whose names a desktop entry must carry as plain data, and what a written
// entry must be for them: one Exec whose program is ours, read the way the desktop reads it.
#include <gio/gdesktopappinfo.h>
#include <gio/gio.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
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
  bool starts_at_login;    // and systemd's autostart can start it from the entry too
};

inline const std::vector<HostileFolder>& hostile_folders() {
  static const std::vector<HostileFolder> folders = {
      {"line break and a second Exec", "new\nExec=touch pwned-newline %u", false, false},
      {"line break", "nl\nExec=touch pwned-nl", true, false},
      {"carriage return", "cr\rExec=touch pwned-cr", true, false},
      {"tab", "tab\there", true, false},
      {"backslashes before letters", "back\\slash\\n\\t\\", true, false},
      {"a backslash alone", "a\\b", true, false},
      {"quotes", "quo\"te's", true, false},
      {"dollar", "$HOME $(touch pwned-dollar)", true, false},
      {"backticks", "`touch pwned-backtick`", true, false},
      {"percent and field codes", "100% %u %f %%", false, false},
      {"spaces", "two  spaces ", true, true},
      {"equals and semicolons", "a=b;c;Exec=x", true, true},
      {"shell punctuation", "a!#&()*<>?[]{}|~^,@+b", true, true},
      {"not UTF-8", "bad\xFF\xFE", false, false},
      {"another control character", "bell\x07", false, false},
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

// Why the session's autostart would not start `program` alone from the entries under
// `config_home`/autostart (empty when it would): systemd's autostart generator must make a
// service of the entry, and systemd must take the service, whose command it checks is an
// executable file. None when the generator is not installed.
inline std::optional<std::string> login_problem(const std::filesystem::path& config_home,
                                                const std::filesystem::path& program,
                                                const std::filesystem::path& scratch) {
  const std::filesystem::path generator = "/usr/lib/systemd/user-generators/systemd-xdg-autostart-generator";
  if (!std::filesystem::exists(generator)) return std::nullopt;
  const auto units = scratch / "units", runtime = scratch / "runtime";
  std::filesystem::create_directories(units);
  std::filesystem::create_directories(runtime);
  std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);
  auto run = [&](std::vector<std::string> argv, std::string& output) {
    const std::string config_env = "XDG_CONFIG_HOME=" + config_home.string();
    const std::string dirs_env = "XDG_CONFIG_DIRS=" + (scratch / "none").string();
    const std::string runtime_env = "XDG_RUNTIME_DIR=" + runtime.string();
    std::vector<gchar*> args, env{const_cast<gchar*>(config_env.c_str()), const_cast<gchar*>(dirs_env.c_str()),
                                  const_cast<gchar*>(runtime_env.c_str()), const_cast<gchar*>("PATH=/usr/bin:/bin"),
                                  nullptr};
    for (auto& arg : argv) args.push_back(arg.data());
    args.push_back(nullptr);
    g_autofree gchar* out = nullptr;
    g_autofree gchar* err = nullptr;
    gint status = -1;
    const bool ok = g_spawn_sync(nullptr, args.data(), env.data(), G_SPAWN_SEARCH_PATH, nullptr, nullptr, &out, &err,
                                 &status, nullptr) &&
                    g_spawn_check_wait_status(status, nullptr);
    output = std::string(out ? out : "") + (err ? err : "");
    return ok;
  };
  std::string output;
  run({generator.string(), units.string()}, output);
  std::vector<std::filesystem::path> services;
  for (const auto& entry : std::filesystem::directory_iterator(units))
    if (entry.path().extension() == ".service") services.push_back(entry.path());
  if (services.size() != 1) return "the generator made " + std::to_string(services.size()) + " services: " + output;
  const std::string unit = file_text(services[0]);
  const auto at = unit.find("ExecStart=");
  if (at == std::string::npos) return "no command in the service:\n" + unit;
  const std::string exec_start = unit.substr(at, unit.find('\n', at) - at);
  if (!exec_start.ends_with(" --minimized")) return "the service runs " + exec_start;
  if (!run({"systemd-analyze", "--user", "verify", services[0].string()}, output))
    return "systemd does not take " + exec_start + ": " + output;
  // The command is an executable file; is it ours?
  const std::filesystem::path moved = program.string() + ".moved";
  std::filesystem::rename(program, moved);
  const bool names_ours = !run({"systemd-analyze", "--user", "verify", services[0].string()}, output);
  std::filesystem::rename(moved, program);
  return names_ours ? "" : "the service runs another program: " + exec_start;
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
