#pragma once
// Helpers for the tests of the desktop services: a private D-Bus session bus per test
// process (no service activation, so nothing starts behind the test's back and parallel
// test processes never share a keyring, a notification server or a tray watcher), child
// processes that die with the test, and polling the GLib main loop with a deadline.
#include <gio/gio.h>
#include <sys/prctl.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>
#include <unistd.h>

namespace orlenta::test {

inline void die_with_parent(gpointer) { ::prctl(PR_SET_PDEATHSIG, SIGTERM); }

// A child process, ended with SIGTERM when this object goes.
class ChildProcess {
 public:
  using Environment = std::vector<std::pair<std::string, std::string>>;

  ChildProcess(const std::vector<std::string>& argv, GSubprocessFlags flags,
               const std::string& stdin_text = {}, const Environment& environment = {}) {
    GSubprocessLauncher* launcher = g_subprocess_launcher_new(flags);
    for (const auto& [name, value] : environment)
      g_subprocess_launcher_setenv(launcher, name.c_str(), value.c_str(), TRUE);
    g_subprocess_launcher_set_child_setup(launcher, die_with_parent, nullptr, nullptr);
    std::vector<const char*> args;
    for (const auto& a : argv) args.push_back(a.c_str());
    args.push_back(nullptr);
    GError* error = nullptr;
    process_ = g_subprocess_launcher_spawnv(launcher, args.data(), &error);
    g_object_unref(launcher);
    if (!process_) {
      std::string message = error->message;
      g_error_free(error);
      throw std::runtime_error("could not start " + argv[0] + ": " + message);
    }
    if (!stdin_text.empty()) {
      GOutputStream* in = g_subprocess_get_stdin_pipe(process_);
      g_output_stream_write_all(in, stdin_text.data(), stdin_text.size(), nullptr, nullptr, nullptr);
      g_output_stream_close(in, nullptr, nullptr);
    }
  }
  ~ChildProcess() {
    if (!process_) return;
    if (out_) g_object_unref(out_);
    g_subprocess_send_signal(process_, SIGTERM);
    g_subprocess_wait(process_, nullptr, nullptr);
    g_object_unref(process_);
  }
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  GSubprocess* get() const { return process_; }

  // Ends the child now (SIGTERM) and waits for it; what it wrote stays readable.
  void end() {
    g_subprocess_send_signal(process_, SIGTERM);
    g_subprocess_wait(process_, nullptr, nullptr);
  }

  // One line of the child's standard output (blocking). One reader for the child's life:
  // a reader reads ahead, and a second one would miss what the first took.
  std::string read_line() {
    if (!out_) {
      out_ = g_data_input_stream_new(g_subprocess_get_stdout_pipe(process_));
      g_filter_input_stream_set_close_base_stream(G_FILTER_INPUT_STREAM(out_), FALSE);
    }
    gsize length = 0;
    char* line = g_data_input_stream_read_line(out_, &length, nullptr, nullptr);
    std::string out = line ? line : "";
    g_free(line);
    return out;
  }

 private:
  GSubprocess* process_ = nullptr;
  GDataInputStream* out_ = nullptr;
};

// Iterates the default main context until `done` holds or the deadline passes.
inline bool wait_until(const std::function<bool()>& done,
                       std::chrono::milliseconds deadline = std::chrono::seconds(15)) {
  const auto end = std::chrono::steady_clock::now() + deadline;
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    if (!g_main_context_iteration(nullptr, FALSE)) g_usleep(10'000);
  }
  return true;
}

// Starts this process's private session bus on first use and points
// DBUS_SESSION_BUS_ADDRESS at it. Call before anything in the process touches D-Bus.
inline void use_private_session_bus() {
  static std::unique_ptr<ChildProcess> daemon = [] {
    char dir_template[] = "/tmp/orlenta-bus-XXXXXX";
    const std::filesystem::path dir = ::mkdtemp(dir_template);
    const auto config = dir / "bus.conf";
    std::ofstream(config) << R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:tmpdir=/tmp</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
)";
    auto child = std::make_unique<ChildProcess>(
        std::vector<std::string>{"dbus-daemon", "--config-file=" + config.string(), "--nofork",
                                 "--print-address=1"},
        static_cast<GSubprocessFlags>(G_SUBPROCESS_FLAGS_STDOUT_PIPE | G_SUBPROCESS_FLAGS_STDERR_SILENCE));
    const std::string address = child->read_line();
    // The daemon has read its configuration; its socket is abstract, so nothing is left.
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
    if (address.empty()) throw std::runtime_error("the private session bus did not start");
    ::setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);
    ::setenv("NO_AT_BRIDGE", "1", 1);  // no accessibility bus here
    ::setenv("GSETTINGS_BACKEND", "memory", 1);  // keep dconf out of throwaway homes
    return child;
  }();
  (void)daemon;
}

inline bool name_has_owner(const char* name) {
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  if (!bus) return false;
  GVariant* reply = g_dbus_connection_call_sync(
      bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "NameHasOwner",
      g_variant_new("(s)", name), G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE, 2000, nullptr, nullptr);
  g_object_unref(bus);
  if (!reply) return false;
  gboolean owned = FALSE;
  g_variant_get(reply, "(b)", &owned);
  g_variant_unref(reply);
  return owned;
}

// gnome-keyring-daemon (secrets only) on the session bus, in a throwaway home, its "login"
// collection created and unlocked with a password on standard input.
class KeyringDaemon {
 public:
  KeyringDaemon() {
    char dir_template[] = "/tmp/orlenta-keyring-XXXXXX";
    home_ = ::mkdtemp(dir_template);
    std::filesystem::create_directories(home_ / "run");
    std::filesystem::permissions(home_ / "run", std::filesystem::perms::owner_all);
    daemon_ = std::make_unique<ChildProcess>(
        std::vector<std::string>{"gnome-keyring-daemon", "--foreground", "--unlock",
                                 "--components=secrets"},
        static_cast<GSubprocessFlags>(G_SUBPROCESS_FLAGS_STDIN_PIPE | G_SUBPROCESS_FLAGS_STDOUT_SILENCE |
                                      G_SUBPROCESS_FLAGS_STDERR_SILENCE),
        "orlenta-test-keyring",
        ChildProcess::Environment{{"HOME", home_.string()},
                                  {"XDG_DATA_HOME", (home_ / ".local/share").string()},
                                  {"XDG_CONFIG_HOME", (home_ / ".config").string()},
                                  {"XDG_RUNTIME_DIR", (home_ / "run").string()}});
    if (!wait_until([] { return name_has_owner("org.freedesktop.secrets"); }))
      throw std::runtime_error("the keyring daemon did not take its name");
  }
  ~KeyringDaemon() {
    daemon_.reset();
    std::error_code ec;
    std::filesystem::remove_all(home_, ec);
  }
  KeyringDaemon(const KeyringDaemon&) = delete;
  KeyringDaemon& operator=(const KeyringDaemon&) = delete;

 private:
  std::filesystem::path home_;
  std::unique_ptr<ChildProcess> daemon_;
};

// A Python 3 with the GObject bindings for the tools in tests/e2e/support.
inline std::string python_with_gi() {
  if (const char* chosen = std::getenv("ORLENTA_PYTHON"); chosen && *chosen) return chosen;
  if (::access("/usr/bin/python3", X_OK) == 0) return "/usr/bin/python3";
  return "python3";
}

inline std::string support_tool(const char* name) {
  return std::string(TEST_SOURCE_DIR) + "/e2e/support/" + name;
}

// A Secret Service that takes every call and never answers, as a hung keyring does, or
// with `options` one that errs after a delay or answers with replies of the wrong shape
// (tests/e2e/support/silent_secret_service.py).
class SilentSecretService {
 public:
  explicit SilentSecretService(const std::vector<std::string>& options = {})
      : service_(command(options), static_cast<GSubprocessFlags>(G_SUBPROCESS_FLAGS_STDOUT_PIPE |
                                                                 G_SUBPROCESS_FLAGS_STDERR_SILENCE)) {
    if (service_.read_line() != "ready") throw std::runtime_error("the silent keyring did not start");
  }
  // Ends the service, freeing its name, and answers the methods it was called with.
  std::vector<std::string> end() {
    service_.end();
    std::vector<std::string> calls;
    for (std::string method = service_.read_line(); !method.empty(); method = service_.read_line())
      calls.push_back(method);
    return calls;
  }

 private:
  static std::vector<std::string> command(const std::vector<std::string>& options) {
    std::vector<std::string> argv{python_with_gi(), support_tool("silent_secret_service.py")};
    argv.insert(argv.end(), options.begin(), options.end());
    return argv;
  }

  ChildProcess service_;
};

struct CommandResult {
  bool finished = false;
  int status = -1;
  std::string out;
  std::string err;
};

// Runs a command to its end while the main loop keeps serving (our own D-Bus objects
// must answer the command's calls).
inline CommandResult run_serving(const std::vector<std::string>& argv,
                                 std::chrono::milliseconds deadline = std::chrono::seconds(15)) {
  ChildProcess child(argv, static_cast<GSubprocessFlags>(G_SUBPROCESS_FLAGS_STDOUT_PIPE |
                                                         G_SUBPROCESS_FLAGS_STDERR_PIPE));
  auto result = std::make_shared<CommandResult>();
  struct Pending {
    std::shared_ptr<CommandResult> result;
    GSubprocess* process;
  };
  g_subprocess_communicate_utf8_async(
      child.get(), nullptr, nullptr,
      [](GObject* source, GAsyncResult* res, gpointer data) {
        std::unique_ptr<Pending> pending(static_cast<Pending*>(data));
        char *out = nullptr, *err = nullptr;
        g_subprocess_communicate_utf8_finish(G_SUBPROCESS(source), res, &out, &err, nullptr);
        pending->result->out = out ? out : "";
        pending->result->err = err ? err : "";
        g_free(out);
        g_free(err);
        pending->result->status = g_subprocess_get_if_exited(pending->process)
                                      ? g_subprocess_get_exit_status(pending->process)
                                      : -1;
        pending->result->finished = true;
      },
      new Pending{result, child.get()});
  wait_until([&] { return result->finished; }, deadline);
  return *result;
}

}  // namespace orlenta::test
