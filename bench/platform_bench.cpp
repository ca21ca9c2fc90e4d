// Memory of web views and the cost of a command round trip through each transport.
// Run under a display: xvfb-run -a dbus-run-session -- build/bench/platform_bench
#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <string>

#include "platform/gtk_test_support.h"
#include "linux/linux_main_thread.h"
#include "linux/linux_windows.h"
#include "platform/loopback_server.h"
#include "support/temp_home.h"

using namespace orlenta;
using namespace orlenta::linux_platform;

namespace {

// Runs `count` calls of `command` one after another with `bytes` raw bytes (0: a small
// JSON object) and reports the elapsed milliseconds as measured by the page.
constexpr const char* kBenchPage = R"HTML(<!doctype html><meta charset=utf-8><script>
window.runBench = async function (command, count, bytes) {
  const api = window.orlenta;
  const body = bytes ? new Uint8Array(bytes) : { small: "json", n: 1 };
  await api.core.invoke(command, body);  // warm-up, and picks the transport
  const t0 = performance.now();
  for (let i = 0; i < count; i++) await api.core.invoke(command, body);
  await api.core.invoke("done", { ms: performance.now() - t0 });
};
window.orlenta.core.invoke("ready", {});
</script><p>bench</p>)HTML";

std::set<pid_t> descendants(pid_t root) {
  std::map<pid_t, pid_t> parent;
  if (DIR* d = opendir("/proc")) {
    while (dirent* e = readdir(d)) {
      pid_t pid = std::atoi(e->d_name);
      if (pid <= 0) continue;
      std::ifstream stat("/proc/" + std::string(e->d_name) + "/stat");
      std::string line;
      std::getline(stat, line);
      auto close = line.rfind(')');
      if (close == std::string::npos) continue;
      std::istringstream rest(line.substr(close + 2));
      char state;
      pid_t ppid;
      rest >> state >> ppid;
      parent[pid] = ppid;
    }
    closedir(d);
  }
  std::set<pid_t> out{root};
  bool grew = true;
  while (grew) {
    grew = false;
    for (auto [pid, pp] : parent)
      if (out.count(pp) && !out.count(pid)) grew = out.insert(pid).second || grew;
  }
  return out;
}

long pss_kib(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/smaps_rollup");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind("Pss:", 0) == 0) return std::atol(line.c_str() + 4);
  return 0;
}

long total_pss_kib() {
  long sum = 0;
  auto pids = descendants(getpid());
  for (pid_t p : pids) sum += pss_kib(p);
  std::printf("  (%zu processes)\n", pids.size());
  return sum;
}

struct Bench {
  test::TempHome home;
  LinuxMainThread main;
  std::unique_ptr<LinuxWindows> windows;
  bool ready = false;
  std::optional<double> done_ms;
  std::string page = kBenchPage;

  Bench() {
    test::ensure_gtk();
    LinuxWindows::Options o;
    o.data_dir = home.data_dir();
    o.assets = [this](std::string_view) -> std::optional<ServedAsset> {
      return ServedAsset{"/bench.html", page, "text/html"};
    };
    windows = std::make_unique<LinuxWindows>(main, o);
    windows->set_command_route(CommandRoute{
        [](const std::string&, const Caller&) { return true; },
        [this](Call call) {
          if (call.command == "ready") ready = true;
          if (call.command == "done") done_ms = call.args.value("ms", 0.0);
          call.responder.resolve(call.command == "echo" ? Json(call.request.body.size()) : Json());
          return true;
        },
        {}});
  }

  void open(const std::string& label, const std::string& url) {
    platform::WindowSpec spec;
    spec.label = label;
    spec.url = url;
    spec.title = label;
    ready = false;
    windows->create(spec);
    if (!test::run_until([&] { return ready; }, std::chrono::seconds(60)))
      std::fprintf(stderr, "page %s did not load\n", url.c_str());
  }

  double run(const std::string& label, int count, int bytes) {
    done_ms.reset();
    windows->eval(label, "runBench('echo', " + std::to_string(count) + ", " + std::to_string(bytes) + ")");
    test::run_until([&] { return done_ms.has_value(); }, std::chrono::minutes(5));
    return done_ms.value_or(-1) / count;
  }

  // Lets the web processes settle before reading their memory.
  long settled_pss() {
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    test::run_until([&] { return std::chrono::steady_clock::now() > until; }, std::chrono::seconds(4));
    return total_pss_kib();
  }
};

}  // namespace

int main() {
  Bench b;
  test::LoopbackServer server;
  server.add("/csp.html", {kBenchPage, {{"Content-Security-Policy", "connect-src 'self'"}}});

  b.open("one", "app://localhost/bench.html");
  std::printf("PSS, 1 window on a local page:   %6.1f MiB\n", b.settled_pss() / 1024.0);
  b.open("two", "app://localhost/bench.html");
  b.open("three", "app://localhost/bench.html");
  std::printf("PSS, 3 windows on a local page:  %6.1f MiB\n", b.settled_pss() / 1024.0);

  std::printf("round trip, scheme, small JSON:  %8.3f ms\n", b.run("one", 500, 0));
  std::printf("round trip, scheme, 4 MB body:   %8.3f ms\n", b.run("one", 10, 4 * 1024 * 1024));
  b.open("csp", server.url("/csp.html"));
  std::printf("round trip, relay, small JSON:   %8.3f ms\n", b.run("csp", 500, 0));
  std::printf("round trip, relay, 4 MB body:    %8.3f ms\n", b.run("csp", 10, 4 * 1024 * 1024));
  return 0;
}
