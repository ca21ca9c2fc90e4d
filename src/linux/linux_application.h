#pragma once
#include <gio/gio.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/application.h"
#include "platform/main_thread.h"

namespace orlenta::linux_platform {

// Process-level services over the GTK main loop. Launch events that arrive before their
// handler is set wait for it.
class LinuxApplication final : public platform::Application {
 public:
  LinuxApplication(platform::MainThread& main_thread, std::vector<std::string> args);
  ~LinuxApplication() override;

  void quit(int code) override;
  void restart() override;
  void on_second_instance(SecondInstanceHandler handler) override;
  void on_opened_urls(OpenedUrlsHandler handler) override;
  // No desktop "reopen" exists here: starting the application again arrives as a
  // second launch instead.
  void on_reopen(SimpleHandler handler) override;
  // Wake-up after system sleep (logind's PrepareForSleep), when a system bus answers.
  void on_resume(SimpleHandler handler) override;

  // A launch forwarded by a later process; any thread. Links in its arguments become
  // opened links; otherwise it is a second launch.
  void deliver_launch(std::vector<std::string> args, std::string cwd);
  // This process's own link arguments, as opened links.
  void deliver_own_links();
  // Runs before the process quits or restarts (window state).
  void set_before_exit(std::function<void()> fn) { before_exit_ = std::move(fn); }
  // The code quit() asked for, once the main loop has ended.
  int exit_code() const { return exit_code_; }

 private:
  void open_urls(std::vector<std::string> urls);
  void watch_sleep();

  platform::MainThread& main_thread_;
  std::vector<std::string> args_;
  // Where the executable was started from: after an update swapped the install tree, the
  // same path names the new program.
  std::string exe_path_;
  SecondInstanceHandler second_instance_;
  OpenedUrlsHandler opened_urls_;
  SimpleHandler reopen_, resume_;
  std::vector<std::pair<std::vector<std::string>, std::string>> waiting_launches_;
  std::vector<std::vector<std::string>> waiting_urls_;
  std::function<void()> before_exit_;
  int exit_code_ = 0;
  GDBusConnection* system_bus_ = nullptr;
  guint sleep_subscription_ = 0;
};

}  // namespace orlenta::linux_platform
