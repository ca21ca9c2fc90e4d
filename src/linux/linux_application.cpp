/*
 * Provides process services over the GTK main loop: quitting, restarting by exec, launches
 * forwarded by later processes, and wake-up after sleep. quit and restart re-post themselves to
 * the main thread and run before_exit_ first. Forwarded launches also pass through the main
 * thread: link arguments become opened URLs and other launches become second launches. Until their
 * handler is set, both kinds are queued and then replayed in arrival order. Resume comes from a
 * logind signal, subscribed when on_resume is called and no system bus is held yet.
 */
#include "linux/linux_application.h"

#include <gtk/gtk.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "linux/launch_arguments.h"

namespace orlenta::linux_platform {

LinuxApplication::LinuxApplication(platform::MainThread& main_thread, std::vector<std::string> args)
    : main_thread_(main_thread), args_(std::move(args)) {
  std::error_code ec;
  // Resolves the running executable's path. If the link cannot be read, the link path itself is
  // used.
  exe_path_ = std::filesystem::read_symlink("/proc/self/exe", ec).string();
  if (ec) exe_path_ = "/proc/self/exe";
}

LinuxApplication::~LinuxApplication() {
  if (system_bus_) {
    if (sleep_subscription_) g_dbus_connection_signal_unsubscribe(system_bus_, sleep_subscription_);
    g_object_unref(system_bus_);
  }
}

void LinuxApplication::quit(int code) {
  // Window state is read from GTK, so the ending happens on the main thread.
  if (!main_thread_.is_main_thread()) {
    main_thread_.post([this, code] { quit(code); });
    return;
  }
  exit_code_ = code;
  if (before_exit_) {
    // Moved out before the call so that the hook runs at most once, even if quit or restart
    // follows.
    auto fn = std::move(before_exit_);
    fn();
  }
  // When no GTK loop is running there is nothing to leave, so the process exits with the code
  // directly.
  if (gtk_main_level() > 0) gtk_main_quit();
  else std::exit(code);
}

void LinuxApplication::restart() {
  if (!main_thread_.is_main_thread()) {
    main_thread_.post([this] { restart(); });
    return;
  }
  if (before_exit_) {
    auto fn = std::move(before_exit_);
    fn();
  }
  std::vector<char*> argv;
  // argv points into args_, which outlives the exec call, because execv either replaces the
  // process or returns here.
  for (auto& a : args_) argv.push_back(a.data());
  argv.push_back(nullptr);
  // Every descriptor we own is close-on-exec, so the new image can take the
  // single-instance lock at once.
  ::execv(exe_path_.c_str(), argv.data());
  // Reached only when execv has failed.
  std::fprintf(stderr, "restart failed: %s\n", std::strerror(errno));
  std::exit(1);
}

void LinuxApplication::on_second_instance(SecondInstanceHandler handler) {
  second_instance_ = std::move(handler);
  // Launches that arrived before any handler was set are replayed now, in arrival order.
  auto waiting = std::move(waiting_launches_);
  waiting_launches_.clear();
  for (auto& [args, cwd] : waiting) second_instance_(args, cwd);
}

void LinuxApplication::on_opened_urls(OpenedUrlsHandler handler) {
  opened_urls_ = std::move(handler);
  auto waiting = std::move(waiting_urls_);
  waiting_urls_.clear();
  for (auto& urls : waiting) opened_urls_(urls);
}

void LinuxApplication::on_reopen(SimpleHandler handler) { reopen_ = std::move(handler); }

void LinuxApplication::on_resume(SimpleHandler handler) {
  resume_ = std::move(handler);
  if (!system_bus_) watch_sleep();
}

void LinuxApplication::watch_sleep() {
  GError* error = nullptr;
  system_bus_ = g_bus_get_sync(G_BUS_TYPE_SYSTEM, nullptr, &error);
  if (!system_bus_) {
    g_clear_error(&error);
    return;
  }
  sleep_subscription_ = g_dbus_connection_signal_subscribe(
      system_bus_, "org.freedesktop.login1", "org.freedesktop.login1.Manager", "PrepareForSleep",
      "/org/freedesktop/login1", nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
      [](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant* params,
         gpointer self) {
        // PrepareForSleep carries true before sleeping and false after waking, and only false
        // calls resume_.
        gboolean going_to_sleep = TRUE;
        g_variant_get(params, "(b)", &going_to_sleep);
        auto* me = static_cast<LinuxApplication*>(self);
        if (!going_to_sleep && me->resume_) me->resume_();
      },
      this, nullptr);
}

void LinuxApplication::deliver_launch(std::vector<std::string> args, std::string cwd) {
  // Posted because callers may be on any thread, while the handlers and queues are touched only on
  // the main thread.
  main_thread_.post([this, args = std::move(args), cwd = std::move(cwd)]() mutable {
    std::vector<std::string> links = link_arguments(args);
    // A launch that carries any link argument is treated only as an opening of links, never also
    // as a second launch.
    if (!links.empty()) {
      open_urls(std::move(links));
      return;
    }
    if (second_instance_) second_instance_(args, cwd);
    else waiting_launches_.emplace_back(std::move(args), std::move(cwd));
  });
}

void LinuxApplication::deliver_own_links() {
  std::vector<std::string> links = link_arguments(args_);
  if (!links.empty()) main_thread_.post([this, links] { open_urls(links); });
}

void LinuxApplication::open_urls(std::vector<std::string> urls) {
  if (opened_urls_) opened_urls_(urls);
  else waiting_urls_.push_back(std::move(urls));
}

}  // namespace orlenta::linux_platform
