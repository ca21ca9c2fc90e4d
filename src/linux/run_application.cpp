#include "linux/run_application.h"

#include <glib-unix.h>
#include <gtk/gtk.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "accounts/unread_counts.h"
#include "core/app.h"
#include "app/second_launch.h"
#include "config/app_config.h"
#include "app/register_commands.h"
#include "app/setup_app.h"
#include "archive/archive_state.h"
#include "commands/dispatcher.h"
#include "config/permissions.h"
#include "links/link_routing.h"
#include "links/pending_links.h"
#include "lock/lock_guard.h"
#include "lock/lock_state.h"
#include "platform/clock.h"
#include "linux/linux_application.h"
#include "linux/linux_main_thread.h"
#include "linux/launch_arguments.h"
#include "linux/linux_windows.h"
#include "linux/services.h"
#include "linux/single_instance.h"
#include "linux/window_state.h"
#include "transcription/voice_transcription.h"
#include "util/blocking_pool.h"
#include "util/freed_memory.h"
#include "util/paths.h"
#include "util/runtime.h"
#include "windows/active_label.h"

namespace orlenta::linux_platform {
namespace {

std::string working_folder() {
  std::error_code ec;
  auto cwd = std::filesystem::current_path(ec);
  return ec ? std::string() : cwd.string();
}

[[noreturn]] void fail(const char* what, const std::string& why) {
  std::fprintf(stderr, "%s: %s\n", what, why.c_str());
  std::fflush(stderr);
  std::exit(1);
}

void set_default_icon() {
  if (auto exe = executable_path()) {
    auto icon = share_dir_of_exe(*exe) / "icons" / "32x32.png";
    if (std::filesystem::exists(icon)) gtk_window_set_default_icon_from_file(icon.c_str(), nullptr);
  }
}

// A launch that carries links returns once they are handed over, as the desktop's "open"
// does: the application itself goes on in a detached child, and this process ends when
// the child listens for launches (or when it has forwarded them to a running instance).
// Answers the descriptor on which the child reports that it is listening, or -1.
int detach_when_opening_links(const std::vector<std::string>& args) {
  if (link_arguments(args).empty()) return -1;
  int ready[2];
  if (::pipe2(ready, O_CLOEXEC) != 0) return -1;
  const pid_t child = ::fork();
  if (child < 0) {
    ::close(ready[0]);
    ::close(ready[1]);
    return -1;
  }
  if (child == 0) {
    ::close(ready[0]);
    ::setsid();
    return ready[1];
  }
  ::close(ready[1]);
  char byte;
  ssize_t n;
  do n = ::read(ready[0], &byte, 1);
  while (n < 0 && errno == EINTR);
  if (n == 1) std::_Exit(0);
  int status = 0;
  ::waitpid(child, &status, 0);
  std::_Exit(WIFEXITED(status) ? WEXITSTATUS(status) : 1);
}

// Once the launch that started the detached application has ended, the caller's terminal
// or pipes are no longer ours: holding them open would keep a caller that reads the
// launch's output waiting until the application quits.
void release_standard_streams() {
  const int null_fd = ::open("/dev/null", O_RDWR | O_CLOEXEC);
  if (null_fd < 0) return;
  for (int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) ::dup2(null_fd, fd);
  ::close(null_fd);
}

}  // namespace

void run_application(int argc, char** argv) {
  // Before any thread: a burst of long command bodies gives its memory back once answered.
  return_large_blocks_when_freed();
  const std::vector<std::string> args(argv, argv + argc);
  const int ready_fd = detach_when_opening_links(args);

  // Single instance first: a later launch hands its arguments over and ends here,
  // before it needs a display.
  std::filesystem::path data_dir;
  std::unique_ptr<SingleInstance> instance;
  try {
    data_dir = ensure_app_data_dir();
    instance = SingleInstance::claim_or_forward(data_dir, working_folder(), args,
                                                std::chrono::seconds(10));
  } catch (const std::exception& e) {
    fail("error while building Orlenta Archive", e.what());
  }
  if (!instance) std::exit(0);

  int gtk_argc = argc;
  if (!gtk_init_check(&gtk_argc, &argv)) fail("error while building Orlenta Archive", "cannot open the display");
  set_default_icon();

  LinuxMainThread main_thread;
  LinuxApplication application(main_thread, args);
  // Notifications, then window state, shortcut and launch at login, as they are switched on.
  std::unique_ptr<platform::Notifier> notifier = make_notifier();
  WindowStateFile window_state(data_dir / ".window-state.json");
  std::unique_ptr<platform::Shortcut> shortcut = make_shortcut();
  std::unique_ptr<platform::Autostart> autostart = make_autostart();
  std::unique_ptr<platform::Tray> tray = make_tray();
  std::unique_ptr<platform::Keyring> keyring = make_keyring();
  std::unique_ptr<platform::Biometrics> biometrics = make_biometrics();
  std::unique_ptr<platform::IdleClock> idle_clock = make_idle_clock();
  std::unique_ptr<platform::Workspace> workspace = make_workspace();
  platform::SystemClock clock;
  LinuxWindows windows(main_thread, LinuxWindows::Options{data_dir, {}, &window_state});

  Runtime runtime;
  BlockingPool blocking;
  App app(platform::Platform{main_thread, windows, *tray, *notifier, *shortcut, *autostart, *keyring,
                             *biometrics, *idle_clock, *workspace, application, clock},
          runtime, blocking);
  application.on_second_instance(
      [&app](const std::vector<std::string>& launch_args, const std::filesystem::path& cwd) {
        on_second_instance(app, launch_args, cwd);
      });
  app.pending_links = std::make_unique<PendingLinks>();
  // No shortcut is registered here; the settings register the user's.
  shortcut->set_handler([&app](bool pressed) { global_shortcut_handler(app, pressed); });
  app.unread_counts = std::make_unique<UnreadCounts>();
  app.active_label = std::make_unique<ActiveLabel>();
  app.archive = std::make_unique<ArchiveState>(clock.monotonic());
  app.voice = new_voice_transcription();

  register_all_commands(app.commands);
  windows.set_command_route(CommandRoute{
      [](const std::string& command, const Caller& caller) { return is_command_allowed(command, caller); },
      [&app](Call call) { return invoke_handler(app, app.commands, std::move(call)); },
      [](const std::string& command) { return acl_refusal_text(command); }});
  // The build-time configuration, made on its own large-stack thread.
  const AppContext context = generate_context();
  (void)context;

  windows.set_print_filter([&app] { return is_unlocked(app); });
  windows.set_on_last_window_destroyed([&application] { application.quit(0); });
  application.set_before_exit([&windows] { windows.save_window_state(); });
  instance->listen([&application](std::vector<std::string> launch_args, std::string cwd) {
    application.deliver_launch(std::move(launch_args), std::move(cwd));
  });
  if (ready_fd >= 0) {
    std::fflush(nullptr);
    release_standard_streams();
    (void)!::write(ready_fd, "1", 1);
    ::close(ready_fd);
  }

  // A polite stop (logout, a service manager, a test) ends like a quit.
  for (int signal : {SIGTERM, SIGINT, SIGHUP})
    g_unix_signal_add(signal, [](gpointer a) -> gboolean {
      static_cast<LinuxApplication*>(a)->quit(0);
      return G_SOURCE_REMOVE;
    }, &application);

  main_thread.post([&app, &application, &args] {
    try {
      setup_app(app, args);
    } catch (const std::exception& e) {
      fail("error while running Orlenta Archive", e.what());
    }
    connect_run_events(app);
    application.deliver_own_links();
  });

  gtk_main();
  const int code = application.exit_code();
  instance.reset();
  std::fflush(nullptr);
  std::_Exit(code);
}

}  // namespace orlenta::linux_platform
