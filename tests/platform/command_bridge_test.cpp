// The page API and the command bridge in real web views: both transports, the
// permission check by calling frame, the dispatcher's answers, and bad input.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <thread>

#include "linux/linux_main_thread.h"
#include "linux/linux_windows.h"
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

// Registers a "ping" listener that reports each event back, then calls "ready" so the test knows
// the listener exists before it emits.
constexpr const char* kEventPage = R"JS(
window.orlenta.event.listen("ping", (e) => window.orlenta.core.invoke("report", { event: e.event, payload: e.payload }));
window.orlenta.core.invoke("ready", {});
)JS";

// Posts malformed bodies straight to the ipc scheme, bypassing the page API, and keeps status and
// text, with -1 for a network failure. The huge body is one byte over 64 MiB; the final call
// through the page API shows the bridge still answers after all of them.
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

// A page that watches everything a script of the page can reach while our own scripts
// call through the relay: events of every type on window and document, messages, DOM
// changes, and the built-ins a call might go through, replaced by spies. On load it also
// tries to pass its own calls off as the relay's.
constexpr const char* kSpy = R"JS(
(function () {
  const seen = [], push = Array.prototype.push, join = Array.prototype.join;
  const origStringify = JSON.stringify, OrigString = String, apply = Reflect.apply;
  const define = Object.defineProperty, describe = Object.getOwnPropertyDescriptor;
  let busy = false;
  function note(where, x) {
    if (busy) return;
    busy = true;
    try {
      let t;
      try { t = origStringify(x); } catch (e) {}
      if (t === undefined) { try { t = OrigString(x); } catch (e) { t = "?"; } }
      apply(push, seen, [where + " " + t]);
    } finally { busy = false; }
  }
  function wrapMethod(obj, name) {
    const orig = obj && obj[name];
    if (typeof orig !== "function") return;
    define(obj, name, { configurable: true, writable: true, value: function (...args) {
      note(OrigString(name), [this, args]);
      return new.target ? Reflect.construct(orig, args, new.target) : apply(orig, this, args);
    } });
  }
  function wrapGetter(proto, name) {
    const d = describe(proto, name);
    if (!d || !d.get) return;
    define(proto, name, { configurable: true, get: function () {
      const v = apply(d.get, this, []);
      note("get " + name, v);
      return v;
    } });
  }
  function watchObjectPrototype(name) {
    define(Object.prototype, name, { configurable: true,
      get: function () { note("Object.prototype " + OrigString(name), this); return undefined; },
      set: function (v) { define(this, name, { value: v, writable: true, enumerable: true, configurable: true }); } });
  }
  const typed = Object.getPrototypeOf(Uint8Array.prototype);
  [[Object, "keys"], [Object, "create"], [JSON, "stringify"], [JSON, "parse"], [EventTarget.prototype, "dispatchEvent"],
   [EventTarget.prototype, "addEventListener"], [String.prototype, "toLowerCase"], [Array.prototype, "forEach"],
   [Map.prototype, "set"], [Map.prototype, "get"], [Headers.prototype, "forEach"], [Response.prototype, "text"],
   [window, "fetch"], [window, "btoa"], [String, "fromCharCode"], [typed, "subarray"], [Object.prototype, "toString"],
   [Object.prototype, "valueOf"], [window, "CustomEvent"], [window, "MouseEvent"], [window, "Event"]]
    .forEach(([obj, name]) => wrapMethod(obj, name));
  [[CustomEvent.prototype, "detail"], [MouseEvent.prototype, "relatedTarget"], [MessageEvent.prototype, "data"],
   [typed, "length"], [typed, "buffer"], [typed, "byteLength"], [typed, "byteOffset"], [Response.prototype, "ok"]]
    .forEach(([proto, name]) => wrapGetter(proto, name));
  ["toJSON", "then", "bubbles", "cancelable", "composed", "detail", "relatedTarget", "headers", "body", "method",
   "mode", "credentials", "cache", "signal", "window", "integrity", "keepalive", "redirect", "referrer",
   "referrerPolicy", "priority", "duplex", Symbol.iterator, Symbol.toPrimitive].forEach(watchObjectPrototype);
  const origThen = Promise.prototype.then;
  Promise.prototype.then = function (ok, fail) {
    return apply(origThen, this, [typeof ok === "function" ? (v) => { note("then", v); return ok(v); } : ok,
                                  typeof fail === "function" ? (e) => { note("catch", e); return fail(e); } : fail]);
  };
  const origCall = Function.prototype.call, origApply = Function.prototype.apply;
  Function.prototype.call = function (...args) { note("call", args); return apply(this, args[0], args.slice(1)); };
  Function.prototype.apply = function (self, list) { note("apply", list); return apply(this, self, list || []); };
  const hasInstance = Function.prototype[Symbol.hasInstance];
  [Headers, ArrayBuffer, DataView, Uint8Array, Object, Array].forEach((C) => define(C, Symbol.hasInstance, {
    configurable: true, value: function (x) { note("instanceof", x); return apply(hasInstance, this, [x]); } }));
  const OrigPromise = Promise;
  window.Promise = class extends OrigPromise {
    constructor(executor) { super((res, rej) => executor((v) => { note("Promise", v); res(v); }, rej)); }
  };
  window.String = function (x) { note("String", x); return OrigString(x); };

  const add = EventTarget.prototype.addEventListener;
  const types = new Set(["__orlenta-bridge-request", "__orlenta-bridge-response", "message", "request", "answer",
                         "event", "control", "orlenta-hello-", "orlenta-offer-"]);
  for (const target of [window, document, document.createElement("div")])
    for (const k in target) if (k.startsWith("on")) types.add(k.slice(2));
  const record = (e) => note("event " + e.type, { detail: e.detail, data: e.data,
      related: e.relatedTarget ? e.relatedTarget.nodeName : null, ports: e.ports ? e.ports.length : 0 });
  for (const type of types) for (const target of [window, document]) apply(add, target, [type, record, true]);
  new MutationObserver((list) => list.forEach((m) => note("mutation " + m.type, {
    target: m.target.nodeName, name: m.attributeName, old: m.oldValue,
    value: m.attributeName && m.target.getAttribute ? m.target.getAttribute(m.attributeName) : m.target.textContent,
    added: Array.from(m.addedNodes, (n) => n.outerHTML || n.textContent) })))
    .observe(document, { subtree: true, childList: true, attributes: true, characterData: true,
                         attributeOldValue: true, characterDataOldValue: true });

  apply(add, window, ["load", () => {
    // Impersonation: the old relay events, a message, and a channel of its own offered
    // under the handover's names (without the key, which the page cannot know).
    const forged = origStringify({ id: 1, cmd: "injected", headers: {}, bytes: false, body: "{}" });
    const own = document.createElement("div");
    for (const target of [document, window]) {
      target.dispatchEvent(new CustomEvent("__orlenta-bridge-request", { detail: forged }));
      for (const name of ["orlenta-offer-", "orlenta-hello-", "orlenta-offer", "orlenta-hello"])
        target.dispatchEvent(new MouseEvent(name, { relatedTarget: own }));
    }
    own.dispatchEvent(new CustomEvent("request", { detail: forged }));
    window.postMessage(forged, "*");
  }]);

  window.__spyLog = function () {
    busy = true;
    try {
      const globals = Object.getOwnPropertyNames(window).map((k) => {
        try { return typeof window[k] === "string" ? k + "=" + window[k] : ""; } catch (e) { return ""; }
      });
      return apply(join, seen, ["\n"]) + "\n" + globals.join("\n") + "\n" + document.documentElement.outerHTML;
    } finally { busy = false; }
  };
})();
)JS";

// Our own script (like the voice script): holds a grant in its closure and calls through
// the page API once the page has loaded, with every kind of payload.
constexpr const char* kGrantHolder = R"JS(
((grant) => {
  const bytes = new TextEncoder().encode("BYTES-91d2");
  const headers = new Headers({ "x-orlenta-voice": grant });
  const invoke = window.orlenta.core.invoke, P = Promise;
  window.addEventListener("load", async () => {
    const r = {};
    r.json = await invoke("whisper", { marker: "ARGS-7f3a", list: ["ARGS-7f3a"] }, { headers: { "X-Orlenta-Voice": grant } });
    r.headers_object = await invoke("whisper", {}, { headers });
    r.bytes = await invoke("size", bytes, { headers: { "x-orlenta-voice": grant } });
    r.events = await new P((resolve) => {
      window.orlenta.event.listen("ping", (e) => resolve(e.payload.secret));
      invoke("emit_ping", {});
    });
    // A control: this one the page is meant to see.
    document.dispatchEvent(new CustomEvent("control", { detail: "CONTROL-1" }));
    await invoke("report", r);
  });
})("GRANT-5c1e9b");
)JS";

// Wraps a script in a minimal UTF-8 page, with optional body markup such as an iframe; the script
// runs in the head, before the body exists.
std::string page(const std::string& script, const std::string& extra = "") {
  return "<!doctype html><html><head><meta charset=utf-8><script>" + script + "</script></head><body>" +
         extra + "</body></html>";
}

// What the "report" command captured: its arguments, who called, and whether the request carried
// an Origin header, which the scheme transport sends and the message relay does not.
struct Reported {
  Json args;
  Caller caller;
  bool had_origin_header = false;
};

// A real LinuxWindows on the GTK main thread, serving pages from assets_, with a command route
// whose permission check and dispatcher record and answer the test commands. Tests open a window,
// then spin the main loop with run_until until the page reports.
class BridgeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test::ensure_gtk();
    assets_["/bridge.html"] = page(kScenario);
    assets_["/events.html"] = page(kEventPage);
    assets_["/garbage.html"] = page(kGarbage);
    LinuxWindows::Options options;
    // Web data goes under the fixture's temporary home.
    options.data_dir = home_.data_dir();
    options.assets = [this](std::string_view path) -> std::optional<ServedAsset> {
      auto it = assets_.find(std::string(path));
      if (it == assets_.end()) return std::nullopt;
      // The asset answer carries its path, its bytes and a content type chosen from the path.
      return ServedAsset{it->first, it->second, content_type_for(it->first)};
    };
    // Built once the options are complete; the route below captures this, so the fixture has to
    // outlive the windows.
    windows_ = std::make_unique<LinuxWindows>(main_, options);
    // The first function decides permission and the second dispatches allowed calls; every command
    // name is recorded before the decision, so refused ones appear in commands_seen_ too.
    windows_->set_command_route(CommandRoute{
        [this](const std::string& command, const Caller& caller) {
          commands_seen_.push_back(command);
          // Refused for every caller, which the page sees as "Command secret not allowed by ACL".
          if (command == "secret") return false;
          // Remote pages: only the 127.0.0.1 origin is granted anything.
          return caller.local_page || caller.page_url.rfind("http://127.0.0.1:", 0) == 0;
        },
        [this](Call call) { return dispatch(std::move(call)); }, {}});
  }

  // Answers the test commands; returning false for an unknown name makes the bridge reply "Command
  // <name> not found".
  bool dispatch(Call call) {
    const Json& args = call.args;
    if (call.command == "echo") call.responder.resolve(args);
    else if (call.command == "fail") call.responder.reject("the fail command failed");
    else if (call.command == "later") {
      // Answered from a worker thread: the page must still get it.
      std::thread([r = call.responder, n = args.value("n", 0)] { r.resolve(n * 2); }).detach();
    } else if (call.command == "size") {
      // Reports the raw body size and whether the payload came as bytes rather than JSON; the 4
      // MiB array arrives as 4194304 bytes.
      call.responder.resolve(Json{{"size", call.request.body.size()}, {"bytes", call.bytes_payload}});
    } else if (call.command == "whisper") {
      // Header names are looked up in lower case: X-Orlenta-Voice sent by the page is found as
      // x-orlenta-voice.
      call.responder.resolve(call.request.headers["x-orlenta-voice"]);
    } else if (call.command == "emit_ping") {
      // The event is posted to the main thread rather than emitted from inside the dispatch, and
      // goes to the calling window's label.
      main_.post([this, label = call.caller.label] { windows_->emit_to(label, "ping", Json{{"secret", "EVENT-44b0"}}); });
      call.responder.resolve(nullptr);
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
      // Stores the report for wait_for_report to pick up; an Origin header is seen only on the
      // scheme transport.
      reported_ = Reported{args, call.caller, call.request.headers.count("origin") > 0};
      call.responder.resolve(nullptr);
    } else {
      return false;
    }
    return true;
  }

  // Creates a window at url; its init scripts run in the order given, after the page API is in
  // place.
  void open(const std::string& label, const std::string& url, std::vector<std::string> scripts = {}) {
    platform::WindowSpec spec;
    spec.label = label;
    spec.url = url;
    spec.title = label;
    spec.init_scripts = std::move(scripts);
    windows_->create(spec);
  }

  // Spins the main loop until a report arrives, failing the test if none does, keeps it in last_
  // for further checks and clears reported_ so the next wait needs a new report; gives null Json
  // when nothing came.
  Json wait_for_report() {
    EXPECT_TRUE(run_until([&] { return reported_.has_value(); })) << "no report from the page";
    Json out = reported_ ? reported_->args : Json();
    last_ = reported_;
    reported_.reset();
    return out;
  }

  // Set by each test to whether its scenario page came from the app scheme, which the "origin"
  // command's local flag must match.
  bool last_page_is_local_ = false;
  // Checks every answer of kScenario: errors arrive as rejections carrying the bridge's texts, a
  // worker-thread answer still lands, a 4 MiB byte body arrives whole, and a page's own Origin
  // header never reaches the command as it was written.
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
  // Runs the GTK main loop that windows_ and the posted emit work depend on.
  LinuxMainThread main_;
  // Read by the asset callback at request time, so a test can add assets after SetUp.
  std::map<std::string, std::string> assets_;
  std::unique_ptr<LinuxWindows> windows_;
  // reported_ holds a report not yet taken; last_ holds the one taken most recently.
  std::optional<Reported> reported_, last_;
  // Set by the "ready" command once a page's event listener is registered.
  bool ready_ = false;
  // Every command name that reached the permission check, in order, refused ones included.
  std::vector<std::string> commands_seen_;
};

// An app-scheme page calls through the scheme, so its requests carry an Origin header and the
// caller is the local page with its full address.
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

// The connect-src 'self' policy stops fetch to the ipc scheme, so the page API has to fall back to
// the message relay; the page is served from the loopback server, whose address the route grants.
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

// The iframe comes from localhost, another origin than the top page, so its fetch to the scheme is
// judged as the frame: it has no page API and echo is refused with status 400.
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
  // Bytes decoded from base64 by GLib, copied into an asset, then freed.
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

// Each bad request gets status 400 and a text naming what is wrong: a body that is not JSON, JSON
// that is not an object, an empty command name, or a body over 67108864 bytes (64 MiB).
TEST_F(BridgeTest, GarbageGetsAnErrorTextAndTheBridgeKeepsWorking) {
  open("settings", "app://localhost/garbage.html");
  Json r = wait_for_report();
  EXPECT_EQ(r["bad_json"], (Json{{"status", 400}, {"text", "invalid command request: the arguments are not valid JSON"}}));
  EXPECT_EQ(r["not_object"], (Json{{"status", 400}, {"text", "invalid command request: the arguments must be a JSON object"}}));
  EXPECT_EQ(r["no_command"], (Json{{"status", 400}, {"text", "invalid command request: no command name"}}));
  EXPECT_EQ(r["huge"], (Json{{"status", 400}, {"text", "invalid command request: the body is larger than 67108864 bytes"}}));
  EXPECT_EQ(r["still_alive"], (Json{{"alive", true}}));
}

// Waits for ready so the listener exists before emitting; the payload, including its U+2028
// character, must reach the page unchanged.
TEST_F(BridgeTest, EventsReachTheListenersOfOneWindow) {
  open("settings", "app://localhost/events.html");
  ASSERT_TRUE(run_until([&] { return ready_; }));
  windows_->emit_to("settings", "ping", Json{{"n", 5}, {"text", "a\u2028b"}});
  Json r = wait_for_report();
  EXPECT_EQ(r, (Json{{"event", "ping"}, {"payload", {{"n", 5}, {"text", "a\u2028b"}}}}));
}

// Ends the page's web process: the window must outlive it, and a reload must bring the page back
// far enough to call ready again.
TEST_F(BridgeTest, CrashedPageProcessKeepsTheWindowAndReloads) {
  open("settings", "app://localhost/events.html");
  ASSERT_TRUE(run_until([&] { return ready_; }));
  WebKitWebView* view = windows_->web_view("settings");
  bool ended = false;
  // A captureless lambda turned into a function pointer by unary + so it can serve as a GCallback;
  // it sets the bool passed as user data.
  g_signal_connect(view, "web-process-terminated",
                   G_CALLBACK(+[](WebKitWebView*, WebKitWebProcessTerminationReason, bool* flag) { *flag = true; }),
                   &ended);
  webkit_web_view_terminate_web_process(view);
  ASSERT_TRUE(run_until([&] { return ended; }));
  EXPECT_TRUE(windows_->exists("settings"));
  // Cleared before reloading so that only the reloaded page's ready call can set it.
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
  // Filled by the completion callback while run_until spins the main loop; "no answer" if it never
  // is.
  std::optional<std::string> result;
  // Length -1 means the body is read up to its NUL; the result arrives in the callback with
  // &result as its user data.
  webkit_web_view_call_async_javascript_function(
      windows.web_view(label), body.c_str(), -1, nullptr, nullptr, nullptr, nullptr,
      [](GObject* view, GAsyncResult* res, gpointer data) {
        auto* out = static_cast<std::optional<std::string>*>(data);
        GError* error = nullptr;
        JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(view), res, &error);
        // A thrown error or failed call gives the error message prefixed with "script error: ".
        if (!value) {
          *out = std::string("script error: ") + (error ? error->message : "?");
          g_clear_error(&error);
          return;
        }
        // The returned value is turned into its string form, then the string and the JS value are
        // released.
        char* text = jsc_value_to_string(value);
        *out = text ? text : "";
        g_free(text);
        g_object_unref(value);
      },
      &result);
  test::run_until([&] { return result.has_value(); });
  return result.value_or("no answer");
}

// A spying page wraps built-ins, listens to every event type and watches the DOM while an init
// script holding a grant calls through the relay with markers in headers, arguments, bytes and an
// event. None of the markers may show up in what the spy gathered, the page's forged requests must
// never reach a command, and the page's own calls still work afterwards.
TEST_F(BridgeTest, PageOverhearsNothingOfTheRelayAndCannotPoseAsIt) {
  LoopbackServer server;
  // connect-src 'self' forces the relay, which is the path under test.
  server.add("/spy.html", {page(kSpy), {{"Content-Security-Policy", "connect-src 'self'"}}});
  open("wa-default", server.url("/spy.html"), {kGrantHolder});
  Json r = wait_for_report();
  // The calls worked, through the relay.
  EXPECT_FALSE(last_->had_origin_header);
  // A plain headers object and a Headers instance both deliver the grant.
  EXPECT_EQ(r["json"], "GRANT-5c1e9b");
  EXPECT_EQ(r["headers_object"], "GRANT-5c1e9b");
  // The ten bytes of the byte marker arrive as a byte payload.
  EXPECT_EQ(r["bytes"], (Json{{"size", 10}, {"bytes", true}}));
  EXPECT_EQ(r["events"], "EVENT-44b0");
  // The forged "injected" request never even reached the permission check.
  EXPECT_EQ(std::count(commands_seen_.begin(), commands_seen_.end(), "injected"), 0);

  // __spyLog returns the spy's notes, every string-valued global and the whole document markup, so
  // a marker left in any of them is found.
  const std::string log = run_in_page(*windows_, "wa-default", "return window.__spyLog();");
  // The spy did watch: it saw the page's own load and the control event.
  EXPECT_NE(log.find("event load"), std::string::npos) << log.substr(0, 2000);
  EXPECT_NE(log.find("CONTROL-1"), std::string::npos);
  // The byte marker is searched for in base64 form too.
  gchar* bytes64 = g_base64_encode(reinterpret_cast<const guchar*>("BYTES-91d2"), 10);
  const std::string bytes_base64(bytes64, 6);  // a prefix that survives any chunking
  g_free(bytes64);
  for (const std::string& secret : std::vector<std::string>{"GRANT-5c1e9b", "ARGS-7f3a", "BYTES-91d2", bytes_base64, "EVENT-44b0",
                                   "whisper", "x-orlenta-voice"}) {
    EXPECT_EQ(log.find(secret), std::string::npos) << secret << " overheard in:\n" << log.substr(0, 4000);
  }
  // The page still calls for itself after its attempts.
  EXPECT_EQ(run_in_page(*windows_, "wa-default", "return await window.orlenta.core.invoke('echo', {v: 'ok'}).then((x) => x.v);"),
            "ok");
}

// Loading an address where nothing listens leaves WebKit's error page under the failed address;
// its origin is "null", and the bridge refuses its call although the address alone would be
// granted.
TEST_F(BridgeTest, ErrorPageKeepsTheAddressButNotTheOriginAndIsRefused) {
  // Nothing listens there once the server is gone: the view shows WebKit's error page.
  std::string unreachable;
  {
    // The server only provides a loopback address and is gone once the block ends.
    LoopbackServer gone;
    unreachable = gone.url("/");
  }
  open("wa-default", unreachable);
  WebKitWebView* view = windows_->web_view("wa-default");
  // The view reports the address it failed to load, which the table would grant.
  ASSERT_TRUE(run_until([&] {
    // Waits until the view reports the unreachable address and has stopped loading, so the error
    // page is up.
    return windows_->url("wa-default") == unreachable && !webkit_web_view_is_loading(view);
  }));
  // The error page's origin is opaque even though the view reports the granted address.
  EXPECT_EQ(run_in_page(*windows_, "wa-default", "return self.origin;"), "null");
  EXPECT_EQ(run_in_page(*windows_, "wa-default",
                        "return await window.orlenta.core.invoke('echo', {}).then(() => 'answered', (e) => e);"),
            "Command echo not allowed by ACL");
}

}  // namespace
}  // namespace orlenta::linux_platform
