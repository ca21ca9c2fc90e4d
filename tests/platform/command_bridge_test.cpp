// The page API and the command bridge in real web views: both transports, the
// permission check by calling frame, the dispatcher's answers, and bad input.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <thread>

#include "platform/linux/linux_main_thread.h"
#include "platform/linux/linux_windows.h"
#include "support/temp_home.h"
#include "platform/gtk_test_support.h"
#include "platform/loopback_server.h"

namespace orlenta::linux_platform {
namespace {

using test::LoopbackServer;
using test::run_until;

// Calls every kind of command and reports what came back through the "report" command.
constexpr const char* kScenario = R"JS(
(async function () {
  const api = window.orlenta;
  const settle = (p) => p.then((v) => ({ ok: true, v }), (e) => ({ ok: false, e }));
  const r = { order: window.__order || null };
  // The message handler lives in the relay's isolated world only.
  r.handler_hidden = !(window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.orlentaIpc);
  r.echo = await settle(api.core.invoke("echo", { a: 1, s: "é" }));
  r.refused = await settle(api.core.invoke("secret", {}));
  r.unknown = await settle(api.core.invoke("nosuch", {}));
  r.fail = await settle(api.core.invoke("fail", {}));
  r.later = await settle(api.core.invoke("later", { n: 21 }));
  r.bytes = await settle(api.core.invoke("size", new Uint8Array(4 * 1024 * 1024)));
  r.header = await settle(api.core.invoke("header", { x: 1 }, { headers: { "X-Orlenta-Voice": "tok" } }));
  r.origin_header = await settle(api.core.invoke("origin", {}, { headers: { Origin: "https://claimed.example" } }));
  await api.core.invoke("report", r);
})();
)JS";

constexpr const char* kEventPage = R"JS(
window.orlenta.event.listen("ping", (e) => window.orlenta.core.invoke("report", { event: e.event, payload: e.payload }));
window.orlenta.core.invoke("ready", {});
)JS";

constexpr const char* kGarbage = R"JS(
(async function () {
  const send = (path, body) => fetch("ipc://localhost/" + path, { method: "POST", body })
      .then(async (r) => ({ status: r.status, text: await r.text() }), (e) => ({ status: -1, text: String(e) }));
  const r = {};
  r.bad_json = await send("echo", "{not json");
  r.not_object = await send("echo", "[1,2]");
  r.no_command = await send("", "{}");
  r.huge = await send("echo", new Uint8Array(64 * 1024 * 1024 + 1));
  r.still_alive = await window.orlenta.core.invoke("echo", { alive: true });
  await window.orlenta.core.invoke("report", r);
})();
)JS";

std::string page(const std::string& script, const std::string& extra = "") {
  return "<!doctype html><html><head><meta charset=utf-8><script>" + script + "</script></head><body>" +
         extra + "</body></html>";
}

struct Reported {
  Json args;
  Caller caller;
  bool had_origin_header = false;
};

class BridgeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test::ensure_gtk();
    assets_["/bridge.html"] = page(kScenario);
    assets_["/events.html"] = page(kEventPage);
    assets_["/garbage.html"] = page(kGarbage);
    LinuxWindows::Options options;
    options.data_dir = home_.data_dir();
    options.assets = [this](std::string_view path) -> std::optional<ServedAsset> {
      auto it = assets_.find(std::string(path));
      if (it == assets_.end()) return std::nullopt;
      return ServedAsset{it->first, it->second, content_type_for(it->first)};
    };
    windows_ = std::make_unique<LinuxWindows>(main_, options);
    windows_->set_command_route(CommandRoute{
        [](const std::string& command, const Caller& caller) {
          if (command == "secret") return false;
          // Remote pages: only the 127.0.0.1 origin is granted anything.
          return caller.local_page || caller.page_url.rfind("http://127.0.0.1:", 0) == 0;
        },
        [this](Call call) { return dispatch(std::move(call)); }, {}});
  }

  bool dispatch(Call call) {
    const Json& args = call.args;
    if (call.command == "echo") call.responder.resolve(args);
    else if (call.command == "fail") call.responder.reject("the fail command failed");
    else if (call.command == "later") {
      // Answered from a worker thread: the page must still get it.
      std::thread([r = call.responder, n = args.value("n", 0)] { r.resolve(n * 2); }).detach();
    } else if (call.command == "size") {
      call.responder.resolve(Json{{"size", call.request.body.size()}, {"bytes", call.bytes_payload}});
    } else if (call.command == "header") {
      call.responder.resolve(call.request.headers["x-orlenta-voice"]);
    } else if (call.command == "origin") {
      // What a page claims as its origin never replaces the frame's own.
      call.responder.resolve(Json{{"header", call.request.headers.count("origin") ? call.request.headers["origin"] : ""},
                                  {"local", call.caller.local_page}});
    } else if (call.command == "ready") {
      ready_ = true;
      call.responder.resolve(nullptr);
    } else if (call.command == "report") {
      reported_ = Reported{args, call.caller, call.request.headers.count("origin") > 0};
      call.responder.resolve(nullptr);
    } else {
      return false;
    }
    return true;
  }

  void open(const std::string& label, const std::string& url, std::vector<std::string> scripts = {}) {
    platform::WindowSpec spec;
    spec.label = label;
    spec.url = url;
    spec.title = label;
    spec.init_scripts = std::move(scripts);
    windows_->create(spec);
  }

  Json wait_for_report() {
    EXPECT_TRUE(run_until([&] { return reported_.has_value(); })) << "no report from the page";
    Json out = reported_ ? reported_->args : Json();
    last_ = reported_;
    reported_.reset();
    return out;
  }

  bool last_page_is_local_ = false;
  void expect_full_scenario(const Json& r) {
    EXPECT_EQ(r["echo"], (Json{{"ok", true}, {"v", {{"a", 1}, {"s", "é"}}}}));
    EXPECT_EQ(r["refused"], (Json{{"ok", false}, {"e", "Command secret not allowed by ACL"}}));
    EXPECT_EQ(r["unknown"], (Json{{"ok", false}, {"e", "Command nosuch not found"}}));
    EXPECT_EQ(r["fail"], (Json{{"ok", false}, {"e", "the fail command failed"}}));
    EXPECT_EQ(r["later"], (Json{{"ok", true}, {"v", 42}}));
    EXPECT_EQ(r["bytes"], (Json{{"ok", true}, {"v", {{"size", 4 * 1024 * 1024}, {"bytes", true}}}}));
    EXPECT_EQ(r["header"], (Json{{"ok", true}, {"v", "tok"}}));
    EXPECT_EQ(r["handler_hidden"], true);
    EXPECT_NE(r["origin_header"]["v"]["header"], "https://claimed.example");
    EXPECT_EQ(r["origin_header"]["v"]["local"], last_page_is_local_);
  }

  test::TempHome home_;
  LinuxMainThread main_;
  std::map<std::string, std::string> assets_;
  std::unique_ptr<LinuxWindows> windows_;
  std::optional<Reported> reported_, last_;
  bool ready_ = false;
};

TEST_F(BridgeTest, AppPageCallsThroughTheSchemeWithItsOwnOrigin) {
  open("settings", "app://localhost/bridge.html",
       {"window.__order = [typeof window.orlenta]", "window.__order.push('second')"});
  last_page_is_local_ = true;
  Json r = wait_for_report();
  expect_full_scenario(r);
  // The page API object exists before the init scripts, which run in order.
  EXPECT_EQ(r["order"], (Json{"object", "second"}));
  EXPECT_TRUE(last_->had_origin_header);
  EXPECT_EQ(last_->caller.label, "settings");
  EXPECT_TRUE(last_->caller.local_page);
  EXPECT_EQ(last_->caller.page_url, "app://localhost/bridge.html");
}

TEST_F(BridgeTest, PageWhosePolicyBlocksTheSchemeFallsBackToTheRelay) {
  LoopbackServer server;
  server.add("/csp.html", {page(kScenario), {{"Content-Security-Policy", "connect-src 'self'"}}});
  open("wa-default", server.url("/csp.html"));
  Json r = wait_for_report();
  expect_full_scenario(r);
  EXPECT_FALSE(last_->had_origin_header);  // came through the message handler
  EXPECT_EQ(last_->caller.label, "wa-default");
  EXPECT_FALSE(last_->caller.local_page);
  EXPECT_EQ(last_->caller.page_url, server.url("/csp.html"));
}

TEST_F(BridgeTest, CrossOriginFrameIsJudgedByItsOwnOrigin) {
  LoopbackServer server;
  // The frame (localhost) has no page API and reaches the scheme only as itself.
  const std::string frame_script = R"JS(
    fetch("ipc://localhost/echo", { method: "POST", body: "{}" })
      .then(async (r) => parent.postMessage({ api: typeof window.orlenta, status: r.status, text: await r.text() }, "*"),
            (e) => parent.postMessage({ api: typeof window.orlenta, status: -1, text: String(e) }, "*"));
  )JS";
  server.add("/frame.html", {page(frame_script), {}});
  const std::string top_script =
      "window.addEventListener('message', (e) => window.orlenta.core.invoke('report', e.data));";
  server.add("/top.html", {page(top_script, "<iframe src='" + server.url("/frame.html", "localhost") + "'></iframe>"), {}});
  open("wa-default", server.url("/top.html"));
  Json r = wait_for_report();
  EXPECT_EQ(r["api"], "undefined");
  EXPECT_EQ(r["status"], 400);
  EXPECT_EQ(r["text"], "Command echo not allowed by ACL");
}

TEST_F(BridgeTest, RemotePagesCannotReadTheEmbeddedPages) {
  LoopbackServer server;
  gsize size = 0;
  guchar* png = g_base64_decode(
      "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAQAAAC1HAwCAAAAC0lEQVR42mNkYAAAAAYAAjCB0C8AAAAASUVORK5CYII=", &size);
  assets_["/pixel.png"] = std::string(reinterpret_cast<char*>(png), size);
  g_free(png);
  // Neither read nor even shown: the scheme is local to the application's own pages.
  const std::string script = R"JS(
    const r = {};
    const img = new Image();
    const shown = new Promise((ok) => { img.onload = () => ok(true); img.onerror = () => ok(false); });
    img.src = "app://localhost/pixel.png";
    shown.then((s) => { r.shown = s; return fetch("app://localhost/bridge.html").then((x) => x.text()); })
      .then((t) => { r.read = t.length; }, (e) => { r.refused = String(e); })
      .then(() => window.orlenta.core.invoke("report", r));
  )JS";
  server.add("/remote.html", {page(script), {}});
  open("wa-default", server.url("/remote.html"));
  Json r = wait_for_report();
  EXPECT_EQ(r["shown"], false);
  EXPECT_FALSE(r.contains("read")) << r.dump();
  EXPECT_TRUE(r.contains("refused"));
}

TEST_F(BridgeTest, GarbageGetsAnErrorTextAndTheBridgeKeepsWorking) {
  open("settings", "app://localhost/garbage.html");
  Json r = wait_for_report();
  EXPECT_EQ(r["bad_json"], (Json{{"status", 400}, {"text", "invalid command request: the arguments are not valid JSON"}}));
  EXPECT_EQ(r["not_object"], (Json{{"status", 400}, {"text", "invalid command request: the arguments must be a JSON object"}}));
  EXPECT_EQ(r["no_command"], (Json{{"status", 400}, {"text", "invalid command request: no command name"}}));
  EXPECT_EQ(r["huge"], (Json{{"status", 400}, {"text", "invalid command request: the body is larger than 67108864 bytes"}}));
  EXPECT_EQ(r["still_alive"], (Json{{"alive", true}}));
}

TEST_F(BridgeTest, EventsReachTheListenersOfOneWindow) {
  open("settings", "app://localhost/events.html");
  ASSERT_TRUE(run_until([&] { return ready_; }));
  windows_->emit_to("settings", "ping", Json{{"n", 5}, {"text", "a\u2028b"}});
  Json r = wait_for_report();
  EXPECT_EQ(r, (Json{{"event", "ping"}, {"payload", {{"n", 5}, {"text", "a\u2028b"}}}}));
}

TEST_F(BridgeTest, CrashedPageProcessKeepsTheWindowAndReloads) {
  open("settings", "app://localhost/events.html");
  ASSERT_TRUE(run_until([&] { return ready_; }));
  WebKitWebView* view = windows_->web_view("settings");
  bool ended = false;
  g_signal_connect(view, "web-process-terminated",
                   G_CALLBACK(+[](WebKitWebView*, WebKitWebProcessTerminationReason, bool* flag) { *flag = true; }),
                   &ended);
  webkit_web_view_terminate_web_process(view);
  ASSERT_TRUE(run_until([&] { return ended; }));
  EXPECT_TRUE(windows_->exists("settings"));
  ready_ = false;
  webkit_web_view_reload(view);
  EXPECT_TRUE(run_until([&] { return ready_; }));
}

}  // namespace
}  // namespace orlenta::linux_platform

namespace orlenta::linux_platform {
namespace {

// Runs an async function body in the window's page and answers its result as text.
std::string run_in_page(LinuxWindows& windows, const std::string& label, const std::string& body) {
  std::optional<std::string> result;
  webkit_web_view_call_async_javascript_function(
      windows.web_view(label), body.c_str(), -1, nullptr, nullptr, nullptr, nullptr,
      [](GObject* view, GAsyncResult* res, gpointer data) {
        auto* out = static_cast<std::optional<std::string>*>(data);
        GError* error = nullptr;
        JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(view), res, &error);
        if (!value) {
          *out = std::string("script error: ") + (error ? error->message : "?");
          g_clear_error(&error);
          return;
        }
        char* text = jsc_value_to_string(value);
        *out = text ? text : "";
        g_free(text);
        g_object_unref(value);
      },
      &result);
  test::run_until([&] { return result.has_value(); });
  return result.value_or("no answer");
}

TEST_F(BridgeTest, ErrorPageKeepsTheAddressButNotTheOriginAndIsRefused) {
  // Nothing listens there once the server is gone: the view shows WebKit's error page.
  std::string unreachable;
  {
    LoopbackServer gone;
    unreachable = gone.url("/");
  }
  open("wa-default", unreachable);
  WebKitWebView* view = windows_->web_view("wa-default");
  // The view reports the address it failed to load, which the table would grant.
  ASSERT_TRUE(run_until([&] {
    return windows_->url("wa-default") == unreachable && !webkit_web_view_is_loading(view);
  }));
  EXPECT_EQ(run_in_page(*windows_, "wa-default", "return self.origin;"), "null");
  EXPECT_EQ(run_in_page(*windows_, "wa-default",
                        "return await window.orlenta.core.invoke('echo', {}).then(() => 'answered', (e) => e);"),
            "Command echo not allowed by ACL");
}

}  // namespace
}  // namespace orlenta::linux_platform
