// Memory of web views and the cost of a command round trip through each transport, each
// beside its floor measured in the same run, the application's rounds and the floor's
// alternating so that both meet the same machine state.
// Run under a display: xvfb-run -a dbus-run-session -- build/bench/platform_bench [rounds]
//
// The floors, with nothing of ours (bench/bare_webview.h):
// - memory: bare web views on the same page content, each with a web context and website
//   data store of its own, as the application gives each account (and the application's
//   windows here get an account store each). Each round runs the application and the floor
//   in a fresh process of their own (this program, `memory app|floor`).
// - round trip through the ipc scheme: the mechanism it is built on, a custom URI scheme
//   (registered on a bare context as secure and CORS-enabled, as ipc is) whose handler reads
//   the request body and answers its size; the page fetches it with a POST of the same body
//   (the small object as its JSON text) and reads the answer's text.
// - round trip through the relay: the mechanism it is built on, a script message handler
//   with reply (webkit_user_content_manager_register_script_message_handler_with_reply),
//   here in the page's own world, answered with the body's size through the reply; the page
//   posts the small object as it is and the 4 MB as a string (see kFloorPage).
#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "bare_webview.h"
#include "linux/linux_main_thread.h"
#include "linux/linux_windows.h"
#include "platform/gtk_test_support.h"
#include "platform/loopback_server.h"
#include "support/temp_home.h"

using namespace orlenta;
using namespace orlenta::linux_platform;

namespace {

constexpr int kBigBody = 4 * 1024 * 1024;

// runBench(count, bytes): `count` sequential calls with `bytes` raw bytes (0: a small JSON
// object) after one warm-up call (which also picks the transport); answers the elapsed
// milliseconds by the page's clock.
constexpr const char* kBenchPage = R"HTML(<!doctype html><meta charset=utf-8><script>
window.runBench = async function (count, bytes) {
  const api = window.orlenta;
  const body = bytes ? new Uint8Array(bytes) : { small: "json", n: 1 };
  const first = await api.core.invoke("echo", body);
  if (bytes && first !== bytes) throw new Error("answered " + first);
  const t0 = performance.now();
  for (let i = 0; i < count; i++) await api.core.invoke("echo", body);
  return performance.now() - t0;
};
if (window.orlenta) window.orlenta.core.invoke("ready", {});
</script><p>bench</p>)HTML";

// The floor's runBench(path, count, bytes), path "scheme" or "handler", timed the same way.
// Through the handler the 4 MB go as a string of 4 M characters, made before the clock
// starts: a Uint8Array takes seconds per megabyte on this channel, and any text form of
// the bytes is at least that long.
constexpr const char* kFloorPage = R"HTML(<!doctype html><meta charset=utf-8><script>
window.runBench = async function (path, count, bytes) {
  const small = { small: "json", n: 1 };
  let call;
  if (path === "scheme") {
    const body = bytes ? new Uint8Array(bytes) : JSON.stringify(small);
    call = async () => (await fetch("echo://localhost/", { method: "POST", body })).text();
  } else {
    const body = bytes ? "x".repeat(bytes) : small;
    call = () => window.webkit.messageHandlers.echo.postMessage(body);
  }
  const first = await call();
  if (bytes && Number(first) !== bytes) throw new Error("answered " + first);
  const t0 = performance.now();
  for (let i = 0; i < count; i++) await call();
  return performance.now() - t0;
};
</script><p>bench</p>)HTML";

// ---- measuring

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

// PSS of this process and all it started, after the web processes had 3 s to settle.
long settled_pss_kib() {
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(3);
  test::run_until([&] { return std::chrono::steady_clock::now() > until; }, std::chrono::seconds(4));
  long sum = 0;
  for (pid_t p : descendants(getpid())) sum += pss_kib(p);
  return sum;
}

// Runs `call` (a page expression answering milliseconds for `count` calls) and answers the
// milliseconds per call, or -1 when the page did not answer.
double ms_per_call(WebKitWebView* view, const std::string& call, int count) {
  std::optional<double> ms;
  webkit_web_view_call_async_javascript_function(
      view, ("return " + call).c_str(), -1, nullptr, nullptr, nullptr, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        JSCValue* value =
            webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), result, nullptr);
        auto* out = static_cast<std::optional<double>*>(data);
        *out = value && jsc_value_is_number(value) ? jsc_value_to_double(value) : -1.0;
        if (value) g_object_unref(value);
      },
      &ms);
  test::run_until([&] { return ms.has_value(); }, std::chrono::minutes(5));
  return ms.value_or(-1) / count;
}

void wait_loaded(WebKitWebView* view) {
  bool loaded = false;
  gulong id = g_signal_connect(view, "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, bool* done) {
                                 if (event == WEBKIT_LOAD_FINISHED) *done = true;
                               }),
                               &loaded);
  if (!test::run_until([&] { return loaded; }, std::chrono::seconds(60))) std::fprintf(stderr, "a floor page did not load\n");
  g_signal_handler_disconnect(view, id);
}

// ---- the application: its windows, scheme and relay, as an account window has them

struct App {
  LinuxMainThread main;
  std::unique_ptr<LinuxWindows> windows;
  bool ready = false;

  explicit App(const std::filesystem::path& data_dir) {
    LinuxWindows::Options o;
    o.data_dir = data_dir;
    o.assets = [](std::string_view) -> std::optional<ServedAsset> {
      return ServedAsset{"/bench.html", kBenchPage, "text/html"};
    };
    windows = std::make_unique<LinuxWindows>(main, o);
    windows->set_command_route(CommandRoute{
        [](const std::string&, const Caller&) { return true; },
        [this](Call call) {
          if (call.command == "ready") ready = true;
          call.responder.resolve(call.command == "echo" ? Json(call.request.body.size()) : Json());
          return true;
        },
        {}});
  }

  WebKitWebView* open(const std::string& label, const std::string& url, std::optional<std::string> store = {}) {
    platform::WindowSpec spec;
    spec.label = spec.title = label;
    spec.url = url;
    spec.width = bench::kWindowWidth;
    spec.height = bench::kWindowHeight;
    spec.data_store_id = std::move(store);
    ready = false;
    windows->create(spec);
    if (!test::run_until([&] { return ready; }, std::chrono::seconds(60)))
      std::fprintf(stderr, "page %s did not load\n", url.c_str());
    return windows->web_view(label);
  }
};

// ---- the floors

void answer_body_size(WebKitURISchemeRequest* request, gpointer) {
  gsize size = 0;
  char buffer[64 * 1024];
  if (GInputStream* body = webkit_uri_scheme_request_get_http_body(request))
    for (gssize n; (n = g_input_stream_read(body, buffer, sizeof buffer, nullptr, nullptr)) > 0;) size += n;
  const std::string answer = std::to_string(size);
  GBytes* text = g_bytes_new(answer.data(), answer.size());
  GInputStream* stream = g_memory_input_stream_new_from_bytes(text);
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, g_bytes_get_size(text));
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Access-Control-Allow-Origin", "*");  // the page is another origin
  webkit_uri_scheme_response_set_http_headers(response, headers);
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
  g_bytes_unref(text);
}

gboolean answer_message_size(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply, gpointer) {
  gsize size = 0;  // the small object is answered with 0
  if (jsc_value_is_string(value)) {
    GBytes* text = jsc_value_to_string_as_bytes(value);
    size = g_bytes_get_size(text);
    g_bytes_unref(text);
  }
  JSCValue* answer = jsc_value_new_number(jsc_value_get_context(value), static_cast<double>(size));
  webkit_script_message_reply_return_value(reply, answer);
  g_object_unref(answer);
  return TRUE;
}

// A bare window on the floor page whose context has the "echo" scheme and whose page has the
// "echo" message handler: the two bare mechanisms, each measured alone by its path.
WebKitWebView* open_round_trip_floor(const std::string& store_folder) {
  WebKitWebContext* context = bench::context_with_store(store_folder);
  webkit_web_context_register_uri_scheme(context, "echo", answer_body_size, nullptr, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, "echo");
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, "echo");
  WebKitUserContentManager* content = webkit_user_content_manager_new();
  webkit_user_content_manager_register_script_message_handler_with_reply(content, "echo", nullptr);
  g_signal_connect(content, "script-message-with-reply-received::echo", G_CALLBACK(answer_message_size), nullptr);
  WebKitWebView* view = bench::bare_window(context, "floor", content);
  g_object_unref(content);
  g_object_unref(context);
  webkit_web_view_load_html(view, kFloorPage, "http://localhost/");
  wait_loaded(view);
  return view;
}

// ---- memory, one round of one side in a process of its own

// Prints the PSS (KiB) with one window, then with three.
int memory_round(bool floor) {
  test::TempHome home;
  test::ensure_gtk();
  std::unique_ptr<App> app;
  if (!floor) app = std::make_unique<App>(home.data_dir());
  auto open = [&](int i) {
    const std::string store = "acct-" + std::to_string(i);
    if (app) {
      app->open(store, "app://localhost/bench.html", store);
      return;
    }
    WebKitWebContext* context = bench::context_with_store((home.root() / store).string());
    WebKitWebView* view = bench::bare_window(context, "floor");
    g_object_unref(context);
    webkit_web_view_load_html(view, kBenchPage, "http://localhost/bench.html");
    wait_loaded(view);
  };
  open(0);
  const long one = settled_pss_kib();
  open(1);
  open(2);
  std::printf("%ld %ld\n", one, settled_pss_kib());
  return 0;
}

// Runs this program as `memory app|floor` and answers its two figures in MiB.
std::optional<std::pair<double, double>> memory_of(bool floor) {
  const char* argv[] = {"/proc/self/exe", "memory", floor ? "floor" : "app", nullptr};
  char* out = nullptr;
  gint status = 0;
  GError* error = nullptr;
  std::optional<std::pair<double, double>> mib;
  long one = 0, three = 0;
  if (g_spawn_sync(nullptr, const_cast<char**>(argv), nullptr, G_SPAWN_DEFAULT, nullptr, nullptr, &out, nullptr,
                   &status, &error) &&
      g_spawn_check_wait_status(status, nullptr) && std::sscanf(out, "%ld %ld", &one, &three) == 2)
    mib = std::pair(one / 1024.0, three / 1024.0);
  else
    std::fprintf(stderr, "a memory round (%s) failed\n", argv[2]);
  g_clear_error(&error);
  g_free(out);
  return mib;
}

// ---- report

struct Series {
  std::vector<double> app, floor;
};

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const std::size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

void print_line(const char* name, const Series& s) {
  auto cell = [](const std::vector<double>& v) {
    char text[64];
    std::snprintf(text, sizeof text, "%8.2f %8.2f %8.2f", *std::min_element(v.begin(), v.end()), median(v),
                  *std::max_element(v.begin(), v.end()));
    return std::string(text);
  };
  if (s.app.empty() || s.floor.empty()) return;
  std::printf("%-32s %s   %s   %5.2f\n", name, cell(s.app).c_str(), cell(s.floor).c_str(),
              median(s.app) / median(s.floor));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "memory") == 0) return memory_round(std::strcmp(argv[2], "floor") == 0);
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;

  Series pss1, pss3;
  for (int r = 0; r < rounds; ++r) {
    for (bool floor : {r % 2 == 1, r % 2 == 0}) {
      if (auto mib = memory_of(floor)) {
        (floor ? pss1.floor : pss1.app).push_back(mib->first);
        (floor ? pss3.floor : pss3.app).push_back(mib->second);
      }
    }
  }

  test::TempHome home;
  test::ensure_gtk();
  App app(home.data_dir());
  test::LoopbackServer server;
  server.add("/csp.html", {kBenchPage, {{"Content-Security-Policy", "connect-src 'self'"}}});
  WebKitWebView* scheme_page = app.open("app", "app://localhost/bench.html");
  WebKitWebView* relay_page = app.open("csp", server.url("/csp.html"));
  WebKitWebView* floor_page = open_round_trip_floor((home.root() / "floor").string());

  struct Case {
    const char* name;
    WebKitWebView* view;
    const char* floor_path;
    int count, bytes;
    Series ms;
  };
  Case cases[] = {{"scheme, small JSON (ms)", scheme_page, "scheme", 200, 0, {}},
                  {"scheme, 4 MB body (ms)", scheme_page, "scheme", 5, kBigBody, {}},
                  {"relay, small JSON (ms)", relay_page, "handler", 200, 0, {}},
                  {"relay, 4 MB body (ms)", relay_page, "handler", 5, kBigBody, {}}};
  for (int r = 0; r < rounds; ++r) {
    for (Case& c : cases) {
      const std::string args = std::to_string(c.count) + ", " + std::to_string(c.bytes);
      for (bool floor : {r % 2 == 1, r % 2 == 0}) {
        if (floor)
          c.ms.floor.push_back(ms_per_call(floor_page, "runBench('" + std::string(c.floor_path) + "', " + args + ")", c.count));
        else
          c.ms.app.push_back(ms_per_call(c.view, "runBench(" + args + ")", c.count));
      }
    }
  }

  std::printf("%d rounds: min / median / max of the application and of its floor, ratio of the medians\n", rounds);
  std::printf("%-32s %26s   %26s   %5s\n", "", "application", "floor", "ratio");
  print_line("PSS, 1 window (MiB)", pss1);
  print_line("PSS, 3 windows (MiB)", pss3);
  std::printf("round trip, per call\n");
  for (const Case& c : cases) print_line(c.name, c.ms);
  return 0;
}
