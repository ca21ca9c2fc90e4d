/*
 * Each fake implements one platform interface, storing the calls it receives in public fields and
 * answering from public fields the test sets, such as error strings, flags and handlers.
 * FakePlatform owns one of each, and bundle() hands all twelve to a platform::Platform so an App
 * can be built over them. Callbacks are answered at once when the test has set an answer first;
 * otherwise they are kept for the test to run later. Only the main-thread task queue and the
 * workspace's revealed list are guarded by a mutex.
 */
#pragma once
// Test doubles for every platform facility: they record what the core asks of them and
// answer what the test sets. One FakePlatform bundles them into a platform::Platform.
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <optional>
#include <string>
#include <vector>
#include <map>
#include <mutex>
#include <set>

#include "platform/platform.h"

namespace orlenta::test {

// Queues tasks instead of running them; nothing runs until the test calls drain() or next().
class FakeMainThread : public platform::MainThread {
 public:
  // Any thread may post, as worker tasks do; the test's thread drains.
  void post(std::function<void()> task) override {
    std::lock_guard g(mutex);
    tasks.push_back(std::move(task));
  }
  // Every caller counts as the main thread.
  bool is_main_thread() const override { return true; }
  // Runs what was posted, including what those tasks post.
  void drain() {
    while (auto t = next()) t();
  }
  // The oldest task posted, taken off the queue; none when there is none.
  std::function<void()> next() {
    // The lock is held only while popping, not while the task runs, so a running task can post
    // more without deadlock.
    std::lock_guard g(mutex);
    if (tasks.empty()) return nullptr;
    auto t = std::move(tasks.front());
    tasks.pop_front();
    return t;
  }
  std::mutex mutex;
  std::deque<std::function<void()>> tasks;
};

class FakeWindows : public platform::Windows {
 public:
  // One fake window; create copies visibility and zoom from the spec, and every other field starts
  // at these values.
  struct Window {
    platform::WindowSpec spec;
    bool visible = true;
    bool minimized = false;
    bool focused = false;
    double zoom = 1.0;
    // Scripts passed to eval and eval_with_result, in call order.
    std::vector<std::string> evaluated;
    std::vector<std::string> loaded;  // addresses given to load()
    bool load_failed = false;
    double width = 0;  // logical inner width
    // Events from emit_to and emit_all, with their payloads.
    std::vector<std::pair<std::string, Json>> events;
    CloseHandler close_handler;
    std::vector<EventHandler> event_handlers;
  };

  // fail_create makes it throw instead; an existing window with the same label is replaced, and
  // the label is appended to created even then.
  void create(const platform::WindowSpec& spec) override {
    if (fail_create) throw platform::WindowError(*fail_create);
    Window w;
    w.spec = spec;
    w.visible = spec.visible;
    w.zoom = spec.zoom;
    windows[spec.label] = std::move(w);
    created.push_back(spec.label);
  }
  bool exists(const std::string& label) const override { return windows.count(label) > 0; }
  // Labels come out sorted, since windows is a std::map.
  std::vector<std::string> labels() const override {
    std::vector<std::string> out;
    for (const auto& [l, w] : windows) out.push_back(l);
    return out;
  }
  // These operations go through get, so an unknown label throws WindowError, and each appends "op
  // label" to operations.
  void show(const std::string& label) override { get(label).visible = true; log("show", label); }
  void hide(const std::string& label) override { get(label).visible = false; log("hide", label); }
  void unminimize(const std::string& label) override {
    get(label).minimized = false;
    log("unminimize", label);
  }
  // Clearing every window first keeps at most one focused.
  void focus(const std::string& label) override {
    for (auto& [l, w] : windows) w.focused = false;
    get(label).focused = true;
    log("focus", label);
  }
  bool is_visible(const std::string& label) const override {
    // With fail_visibility_query set this throws even for an existing window.
    if (fail_visibility_query) throw platform::WindowError("visibility unknown");
    return get(label).visible;
  }
  bool is_minimized(const std::string& label) const override { return get(label).minimized; }
  bool has_focus(const std::string& label) const override { return get(label).focused; }
  // Sorts the given labels by their place in stack; labels missing from stack get -1 and so come
  // before all listed ones, and the stable sort keeps their given order among themselves.
  std::vector<std::string> stacking_order(std::vector<std::string> labels) const override {
    auto place = [&](const std::string& label) {
      const auto at = std::ranges::find(stack, label);
      return at == stack.end() ? -1 : at - stack.begin();
    };
    std::ranges::stable_sort(labels, {}, place);
    return labels;
  }
  // The get call makes destroying an unknown label throw instead of doing nothing.
  void destroy(const std::string& label) override {
    get(label);
    windows.erase(label);
    log("destroy", label);
  }
  void set_title(const std::string& label, const std::string& title) override {
    get(label).spec.title = title;
  }
  void set_zoom(const std::string& label, double zoom) override { get(label).zoom = zoom; }
  void eval(const std::string& label, const std::string& script) override {
    get(label).evaluated.push_back(script);
  }
  // With script_results set, done runs at once with its answer; otherwise the script and done wait
  // in pending_results for the test.
  void eval_with_result(const std::string& label, const std::string& script,
                        std::function<void(platform::ScriptResult)> done) override {
    get(label).evaluated.push_back(script);
    if (script_results) done(script_results(label, script));
    else pending_results.emplace_back(script, std::move(done));
  }
  double inner_width(const std::string& label) const override { return get(label).width; }
  std::string url(const std::string& label) const override { return get(label).spec.url; }
  bool last_load_failed(const std::string& label) const override { return get(label).load_failed; }
  // Records the address and clears load_failed; spec.url, which url() answers, keeps the value it
  // was created with.
  void load(const std::string& label, const std::string& url) override {
    auto& w = get(label);
    w.loaded.push_back(url);
    w.load_failed = false;
  }
  // An event for an unknown label is dropped, not thrown.
  void emit_to(const std::string& label, const std::string& event, const Json& payload) override {
    if (exists(label)) windows.at(label).events.emplace_back(event, payload);
  }
  // Reaches every window currently in the map.
  void emit_all(const std::string& event, const Json& payload) override {
    for (auto& [l, w] : windows) w.events.emplace_back(event, payload);
  }
  void on_close_requested(const std::string& label, CloseHandler handler) override {
    get(label).close_handler = std::move(handler);
  }
  void on_event(const std::string& label, EventHandler handler) override {
    get(label).event_handlers.push_back(std::move(handler));
  }
  void forget_saved_state() override { saved_state_forgotten = true; }
  // The store id is logged in operations alongside the window operations, and the callback waits
  // in pending_releases.
  void release_data_store(const std::string& store_id, std::function<void()> released) override {
    log("release", store_id);
    pending_releases.push_back(std::move(released));
  }

  // Test helpers: a user's close request (answers whether the window closed) and focus.
  bool request_close(const std::string& label) {
    // No close handler means the close is allowed; an allowed close erases the window without a
    // destroy entry in operations.
    auto& w = get(label);
    bool allow = !w.close_handler || w.close_handler(label);
    if (allow) windows.erase(label);
    return allow;
  }
  // Focuses the window, then sends a Focused event to each handler registered for it with
  // on_event.
  void user_focus(const std::string& label) {
    focus(label);
    for (auto& h : get(label).event_handlers) h({label, platform::WindowEventKind::Focused});
  }
  Window& get(const std::string& label) {
    auto it = windows.find(label);
    if (it == windows.end()) throw platform::WindowError("no window " + label);
    return it->second;
  }
  const Window& get(const std::string& label) const {
    auto it = windows.find(label);
    if (it == windows.end()) throw platform::WindowError("no window " + label);
    return it->second;
  }

  // Keyed by label.
  std::map<std::string, Window> windows;
  std::vector<std::string> created;
  std::vector<std::string> stack;  // the desktop's stacking order, bottom first
  std::vector<std::string> operations;  // "show wa-default", "hide settings", …
  std::optional<std::string> fail_create;
  bool fail_visibility_query = false;
  bool saved_state_forgotten = false;
  // Answers scripts run for a result at once; without it they wait in pending_results.
  std::function<platform::ScriptResult(const std::string& label, const std::string& script)> script_results;
  std::vector<std::pair<std::string, std::function<void(platform::ScriptResult)>>> pending_results;
  // Stores let go of, until the engine is done with them: run one to say it is.
  std::vector<std::function<void()>> pending_releases;

 private:
  void log(const char* op, const std::string& label) {
    operations.push_back(std::string(op) + " " + label);
  }
};

class FakeTray : public platform::Tray {
 public:
  void create(const std::string& id, platform::TrayIconImage image, const std::string& tip,
              MenuHandler menu, ClickHandler click) override {
    // fail_create throws before any field changes; otherwise the values of the latest call win.
    if (fail_create) throw platform::TrayError("tray failed");
    this->id = id;
    icon = image;
    tooltip = tip;
    on_menu = std::move(menu);
    on_click = std::move(click);
  }
  // An empty id means no tray was created, so no id matches.
  bool exists(const std::string& tray_id) const override { return !id.empty() && tray_id == id; }
  // menu_builds counts set_menu calls; like the other setters, it ignores the tray id argument.
  void set_menu(const std::string&, const std::vector<platform::TrayMenuItem>& items) override {
    menu = items;
    ++menu_builds;
  }
  void set_title(const std::string&, const std::optional<std::string>& t) override { title = t; }
  void set_tooltip(const std::string&, const std::string& t) override { tooltip = t; }
  void set_icon(const std::string&, platform::TrayIconImage image) override { icon = image; }

  std::string id;
  platform::TrayIconImage icon = platform::TrayIconImage::Normal;
  std::string tooltip;
  std::optional<std::string> title;
  std::vector<platform::TrayMenuItem> menu;
  int menu_builds = 0;
  MenuHandler on_menu;
  ClickHandler on_click;
  bool fail_create = false;
};

class FakeNotifier : public platform::Notifier {
 public:
  // Answers at once, on the caller's thread.
  void show(const std::string& title, const std::string& body, Answer answered) override {
    // The callback gets whatever fail holds, synchronously.
    shown.emplace_back(title, body);
    if (answered) answered(fail);
  }
  void when_authorized(std::function<void()> then) override {
    // When not authorized the callback is dropped and never run later.
    if (is_authorized) then();
  }
  std::vector<std::pair<std::string, std::string>> shown;
  std::optional<std::string> fail;
  bool is_authorized = true;
};

class FakeShortcut : public platform::Shortcut {
 public:
  void set_handler(std::function<void(bool)> h) override { handler = std::move(h); }
  // With register_error set, every registration fails and nothing is added to registered.
  std::optional<std::string> register_accelerator(const std::string& accel) override {
    if (register_error) return register_error;
    registered.push_back(accel);
    return std::nullopt;
  }
  // Counts each call and clears registered even when it then returns unregister_error.
  std::optional<std::string> unregister_all() override {
    ++unregister_calls;
    registered.clear();
    return unregister_error;
  }
  bool blocked_by_desktop() const override { return blocked; }
  std::function<void(bool)> handler;
  std::vector<std::string> registered;
  bool blocked = false;
  int unregister_calls = 0;
  std::optional<std::string> register_error, unregister_error;
};

class FakeAutostart : public platform::Autostart {
 public:
  // Enable and disable both count as calls; with error set the enabled state stays as it was and
  // the error is returned.
  std::optional<std::string> enable() override {
    ++calls;
    if (!error) enabled = true;
    return error;
  }
  std::optional<std::string> disable() override {
    ++calls;
    if (!error) enabled = false;
    return error;
  }
  bool is_enabled() override { return enabled; }
  bool enabled = false;
  int calls = 0;
  std::optional<std::string> error;
};

class FakeKeyring : public platform::Keyring {
 public:
  // Every find is recorded with its interactive flag, even when find_status forces a failure;
  // otherwise items decides between Success and NotFound.
  platform::KeyringResult find(const std::string& service, const std::string& account,
                               bool interactive) override {
    finds.push_back({service, account, interactive});
    if (find_status != platform::KeyringStatus::Success) return {find_status, "", "find failed"};
    auto it = items.find({service, account});
    if (it == items.end()) return {platform::KeyringStatus::NotFound, "", "not found"};
    return {platform::KeyringStatus::Success, it->second, ""};
  }
  platform::KeyringResult add(const std::string& service, const std::string& account,
                              const std::string& secret, bool interactive) override {
    // add ignores interactive and is not recorded; a non-Success add_status refuses without
    // storing the secret.
    if (add_status != platform::KeyringStatus::Success) return {add_status, "", "add failed"};
    items[{service, account}] = secret;
    return {platform::KeyringStatus::Success, "", ""};
  }
  // The status text is the message carried in the result.
  std::string status_text(const platform::KeyringResult& r) override { return r.message; }

  struct Find {
    std::string service, account;
    bool interactive;
  };
  std::map<std::pair<std::string, std::string>, std::string> items;
  std::vector<Find> finds;
  platform::KeyringStatus find_status = platform::KeyringStatus::Success;
  platform::KeyringStatus add_status = platform::KeyringStatus::Success;
};

class FakeBiometrics : public platform::Biometrics {
 public:
  bool available() override { return is_available; }
  // The label depends on availability alone.
  std::string label() override { return is_available ? "fingerprint" : "biometrics"; }
  void evaluate(const std::string& reason,
                std::function<void(platform::BiometricOutcome, std::string)> done) override {
    reasons.push_back(reason);
    // With answer set, done runs at once; otherwise only the latest callback is kept, replacing
    // any earlier one.
    if (answer) done(answer->first, answer->second);
    else pending = std::move(done);  // the test answers later, or never
  }
  bool is_available = false;
  std::optional<std::pair<platform::BiometricOutcome, std::string>> answer;
  std::function<void(platform::BiometricOutcome, std::string)> pending;
  std::vector<std::string> reasons;
};

class FakeIdleClock : public platform::IdleClock {
 public:
  std::optional<double> idle_seconds() override { return idle; }
  // Starts at zero seconds; the test may set nullopt to give no reading.
  std::optional<double> idle = 0;
};

class FakeWorkspace : public platform::Workspace {
 public:
  bool open_url(const std::string& url) override {
    opened.push_back(url);
    return open_ok;
  }
  // Called off the test's thread: the file manager's call may take long.
  bool reveal_file(const std::filesystem::path& file) override {
    // during_reveal runs before reveal_mutex is taken, so it can block or wait on the test without
    // holding the lock.
    if (during_reveal) during_reveal();
    std::lock_guard g(reveal_mutex);
    revealed.push_back(file);
    // Notifying while holding the lock wakes a revealed_files waiter once the new file is in the
    // list.
    reveal_done.notify_all();
    return reveal_ok;
  }
  // The files shown so far, after waiting (at most `bound`) until there are `count`.
  std::vector<std::filesystem::path> revealed_files(std::size_t count,
                                                    std::chrono::milliseconds bound) {
    // Returns whatever has arrived when the wait ends, which can be fewer than count once bound
    // has passed.
    std::unique_lock g(reveal_mutex);
    reveal_done.wait_for(g, bound, [&] { return revealed.size() >= count; });
    return revealed;
  }
  std::filesystem::path downloads_dir() override { return downloads; }
  bool can_handle_url_schemes() override { return schemes_supported; }
  std::optional<std::string> set_default_scheme_handler(const std::string& scheme) override {
    schemes.push_back(scheme);
    // A per-scheme error wins over the shared scheme_error; each requested scheme is recorded
    // either way.
    if (auto it = scheme_errors.find(scheme); it != scheme_errors.end()) return it->second;
    return scheme_error;
  }
  bool has_per_account_data_stores() override { return per_account_stores; }

  std::vector<std::string> opened;
  std::function<void()> during_reveal;
  std::mutex reveal_mutex;
  std::condition_variable reveal_done;
  std::vector<std::filesystem::path> revealed;
  std::filesystem::path downloads = "/tmp";
  bool open_ok = true, reveal_ok = true, schemes_supported = true, per_account_stores = true;
  std::vector<std::string> schemes;
  std::optional<std::string> scheme_error;
  std::map<std::string, std::string> scheme_errors;  // per scheme, before scheme_error
};

class FakeApplication : public platform::Application {
 public:
  // Only records the exit code.
  void quit(int code) override { quit_code = code; }
  void restart() override { ++restarts; }
  void on_second_instance(SecondInstanceHandler h) override { second_instance = std::move(h); }
  void on_opened_urls(OpenedUrlsHandler h) override { opened_urls = std::move(h); }
  void on_reopen(SimpleHandler h) override { reopen = std::move(h); }
  void on_resume(SimpleHandler h) override { resume = std::move(h); }
  std::optional<int> quit_code;
  int restarts = 0;
  SecondInstanceHandler second_instance;
  OpenedUrlsHandler opened_urls;
  SimpleHandler reopen, resume;
};

class FakeClock : public platform::Clock {
 public:
  std::chrono::system_clock::time_point now() override { return wall; }
  std::chrono::steady_clock::time_point monotonic() override { return mono; }
  // Both clocks move by the same amount, so wall and monotonic differences stay equal.
  void advance(std::chrono::seconds s) {
    wall += s;
    mono += s;
  }
  // Fixed starting points, so each test sees the same times.
  std::chrono::system_clock::time_point wall{std::chrono::seconds(1'700'000'000)};
  std::chrono::steady_clock::time_point mono{std::chrono::seconds(1000)};
};

struct FakePlatform {
  FakeMainThread main_thread;
  FakeWindows windows;
  FakeTray tray;
  FakeNotifier notifier;
  FakeShortcut shortcut;
  FakeAutostart autostart;
  FakeKeyring keyring;
  FakeBiometrics biometrics;
  FakeIdleClock idle_clock;
  FakeWorkspace workspace;
  FakeApplication application;
  FakeClock clock;

  // Hands each of the twelve fakes to the Platform in this constructor order.
  platform::Platform bundle() {
    return {main_thread, windows,    tray,      notifier,    shortcut,    autostart,
            keyring,     biometrics, idle_clock, workspace, application, clock};
  }
};

}  // namespace orlenta::test
