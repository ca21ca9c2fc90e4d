// Window operations, close requests and the per-store web data folders.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>

#include "linux/linux_main_thread.h"
#include "platform/downloads.h"
#include "linux/linux_windows.h"
#include "linux/page_api_script.h"
#include "linux/page_watch_script.h"
#include "linux/screen_placement.h"
#include "platform/gtk_test_support.h"
#include "platform/loopback_server.h"
#include "support/temp_home.h"

namespace orlenta::linux_platform {
namespace {

using platform::WindowEventKind;
using test::run_until;

// Every document the web view showed, in order: a refused one must never be among them.
struct Shown {
  explicit Shown(WebKitWebView* view) {
    g_signal_connect(view, "load-changed", G_CALLBACK(+[](WebKitWebView* v, WebKitLoadEvent event, Shown* self) {
                       if (event == WEBKIT_LOAD_COMMITTED) self->documents.emplace_back(webkit_web_view_get_uri(v));
                     }),
                     this);
  }
  std::vector<std::string> documents;
};

// The outcome of the web view's navigations so far: nothing is loading any more.
bool settled(WebKitWebView* view) { return !webkit_web_view_is_loading(view); }

// Hands a synthesised event to the widget through GTK's input path, which the engine counts
// as a person's. (Synthesised here rather than on the X server, where other tests' windows may
// cover the window.)
void deliver(GtkWidget* widget, GdkEvent* event) {
  event->any.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(widget)));
  event->any.send_event = TRUE;
  gtk_widget_event(widget, event);
  gdk_event_free(event);
}

GdkSeat* seat() { return gdk_display_get_default_seat(gdk_display_get_default()); }

void click(WebKitWebView* web_view, double x, double y) {
  for (GdkEventType type : {GDK_BUTTON_PRESS, GDK_BUTTON_RELEASE}) {
    GdkEvent* event = gdk_event_new(type);
    event->button.time = GDK_CURRENT_TIME;
    event->button.x = x;
    event->button.y = y;
    event->button.button = 1;
    gdk_event_set_device(event, gdk_seat_get_pointer(seat()));
    deliver(GTK_WIDGET(web_view), event);
  }
}

// A key going down or up on the web view (Return, at X time `time`).
void key(WebKitWebView* web_view, GdkEventType type, guint32 time) {
  GdkEvent* event = gdk_event_new(type);
  event->key.time = time;
  event->key.keyval = GDK_KEY_Return;
  event->key.hardware_keycode = 36;
  gdk_event_set_device(event, gdk_seat_get_keyboard(seat()));
  deliver(GTK_WIDGET(web_view), event);
}

// The window loses the keyboard to another window.
void lose_focus(GtkWidget* window) {
  GdkEvent* event = gdk_event_new(GDK_FOCUS_CHANGE);
  event->focus_change.in = FALSE;
  deliver(window, event);
}

class WindowsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test::ensure_gtk();
    windows_ = std::make_unique<LinuxWindows>(main_, LinuxWindows::Options{home_.data_dir(), {}, nullptr});
    windows_->set_on_last_window_destroyed([this] { ++last_window_gone_; });
  }
  platform::WindowSpec spec(const std::string& label, bool visible = true) {
    platform::WindowSpec s;
    s.label = label;
    s.url = "about:blank";
    s.title = label;
    s.visible = visible;
    return s;
  }

  test::TempHome home_;
  LinuxMainThread main_;
  std::unique_ptr<LinuxWindows> windows_;
  int last_window_gone_ = 0;
};

TEST_F(WindowsTest, RegistryAndVisibility) {
  windows_->create(spec("settings", false));
  EXPECT_TRUE(windows_->exists("settings"));
  EXPECT_FALSE(windows_->is_visible("settings"));
  windows_->show("settings");
  EXPECT_TRUE(windows_->is_visible("settings"));
  windows_->hide("settings");
  EXPECT_FALSE(windows_->is_visible("settings"));
  windows_->set_title("settings", "New title");
  EXPECT_STREQ(gtk_window_get_title(windows_->gtk_window("settings")), "New title");
  EXPECT_THROW(windows_->create(spec("settings")), platform::WindowError);
  EXPECT_THROW(windows_->show("nope"), platform::WindowError);
  EXPECT_EQ(windows_->labels(), std::vector<std::string>{"settings"});
}

// A page never shown must not lay itself out in an empty viewport: the web client and the
// page scripts measure their columns there and keep them.
TEST_F(WindowsTest, AWindowMadeHiddenGivesItsPageItsSize) {
  platform::WindowSpec s = spec("wa-default", false);
  s.url = "data:text/html,<body>hidden</body>";
  s.width = 700;
  s.height = 500;
  windows_->create(s);
  std::string viewport;
  ASSERT_TRUE(run_until([&] {
    if (viewport.empty() && !webkit_web_view_is_loading(windows_->web_view("wa-default")))
      windows_->eval_with_result("wa-default", "document.body ? [innerWidth, innerHeight] : null",
                                 [&](platform::ScriptResult r) { viewport = r.ok ? r.text : "failed"; });
    if (viewport == "null") viewport.clear();
    return !viewport.empty();
  }));
  EXPECT_EQ(viewport, "[700,500]");
  EXPECT_FALSE(gtk_widget_get_mapped(GTK_WIDGET(windows_->gtk_window("wa-default"))));
}

TEST_F(WindowsTest, CloseRequestsMayBeRefusedAndTheLastWindowEndsTheApplication) {
  windows_->create(spec("wa-default"));
  windows_->create(spec("settings"));
  bool allow = false;
  std::vector<WindowEventKind> events;
  windows_->on_close_requested("wa-default", [&](const std::string&) { return allow; });
  windows_->on_event("wa-default", [&](const platform::WindowEvent& e) { events.push_back(e.kind); });

  gtk_window_close(windows_->gtk_window("wa-default"));
  run_until([] { return !g_main_context_pending(nullptr); }, std::chrono::seconds(2));
  EXPECT_TRUE(windows_->exists("wa-default"));  // refused

  allow = true;
  gtk_window_close(windows_->gtk_window("wa-default"));
  ASSERT_TRUE(run_until([&] { return !windows_->exists("wa-default"); }));
  EXPECT_EQ(std::count(events.begin(), events.end(), WindowEventKind::Destroyed), 1);
  EXPECT_EQ(events.back(), WindowEventKind::Destroyed);
  EXPECT_EQ(last_window_gone_, 0);

  windows_->destroy("settings");  // no close request
  EXPECT_FALSE(windows_->exists("settings"));
  EXPECT_EQ(last_window_gone_, 1);
}

// Which of `signals` ("name" or "name::detail") have a handler on `instance`.
std::vector<std::string> handled(gpointer instance, const std::vector<std::string>& signals) {
  std::vector<std::string> found;
  for (const std::string& name : signals) {
    guint id = 0;
    GQuark detail = 0;
    if (!g_signal_parse_name(name.c_str(), G_TYPE_FROM_INSTANCE(instance), &id, &detail, TRUE))
      ADD_FAILURE() << "no such signal: " << name;
    else if (g_signal_has_handler_pending(instance, id, detail, TRUE))
      found.push_back(name);
  }
  return found;
}

// The page's messages and the engine's questions may still be under way when a window goes,
// and its view and content manager may outlive it (here the test holds them): from the moment
// the window's record goes, no handler of theirs may lead to it.
TEST_F(WindowsTest, AWindowThatGoesLeavesNoHandlerOnItsViewOrItsContentManager) {
  windows_->create(spec("wa-default"));
  auto* view = WEBKIT_WEB_VIEW(g_object_ref(windows_->web_view("wa-default")));
  auto* manager = WEBKIT_USER_CONTENT_MANAGER(g_object_ref(webkit_web_view_get_user_content_manager(view)));
  // Signals the window takes on its view (it takes "load-changed" too, as the engine itself does).
  const std::vector<std::string> view_signals = {"decide-policy", "create", "load-failed",
                                                 "web-process-terminated", "print", "resource-load-started"};
  const std::vector<std::string> manager_signals = {
      std::string("script-message-with-reply-received::") + kMessageHandlerName,
      std::string("script-message-received::") + kWatchHandlerName};
  ASSERT_EQ(handled(view, view_signals), view_signals);
  ASSERT_EQ(handled(manager, manager_signals), manager_signals);

  // Read as the window is told gone: the view itself is taken apart only after that.
  std::optional<std::vector<std::string>> on_view_when_gone;
  windows_->on_event("wa-default", [&](const platform::WindowEvent& e) {
    if (e.kind == WindowEventKind::Destroyed) on_view_when_gone = handled(view, view_signals);
  });
  windows_->destroy("wa-default");
  ASSERT_TRUE(on_view_when_gone);
  EXPECT_EQ(*on_view_when_gone, std::vector<std::string>{});
  EXPECT_EQ(handled(manager, manager_signals), std::vector<std::string>{});
  g_object_unref(manager);
  g_object_unref(view);
}

TEST_F(WindowsTest, EachAccountStoreKeepsItsCookiesInItsOwnFolder) {
  test::LoopbackServer server;
  server.add("/login", {"<p>in</p>", {{"Set-Cookie", "session=1; Max-Age=86400; Path=/"}}});
  auto account = spec("wa-acct-1");
  account.url = server.url("/login");
  account.data_store_id = "0123456789abcdef0123456789abcdef";
  windows_->create(account);
  auto other = spec("wa-default");
  other.url = server.url("/login");
  windows_->create(other);
  const auto store = home_.data_dir() / "webdata" / "0123456789abcdef0123456789abcdef";
  const auto fallback = home_.data_dir() / "webdata" / "default";
  EXPECT_TRUE(run_until([&] {
    return std::filesystem::exists(store / "cookies.sqlite") &&
           std::filesystem::exists(fallback / "cookies.sqlite");
  }));
}

TEST_F(WindowsTest, StoreIdentifiersCannotLeaveTheWebDataFolder) {
  const auto data = home_.data_dir();
  EXPECT_EQ(WebContexts::store_folder(data, std::nullopt), data / "webdata" / "default");
  EXPECT_EQ(WebContexts::store_folder(data, "abc"), data / "webdata" / "abc");
  EXPECT_EQ(WebContexts::store_folder(data, "../x"), data / "webdata" / "default");
  EXPECT_EQ(WebContexts::store_folder(data, ".."), data / "webdata" / "default");
}

}  // namespace
}  // namespace orlenta::linux_platform

namespace orlenta::linux_platform {
namespace {

TEST_F(WindowsTest, NavigationFilterRefusesNavigations) {
  test::LoopbackServer server;
  const std::string blocked = server.url("/blocked");
  server.add("/start", {"<script>setTimeout(() => location.href = '" + blocked + "', 0);</script>", {}});
  server.add("/blocked", {"<p>blocked</p>", {}});
  std::vector<std::string> seen;
  auto s = spec("wa-default");
  s.url = server.url("/start");
  s.navigation_filter = [&](const platform::NavigationRequest& r) {
    seen.push_back(r.url);
    return r.url != blocked;
  };
  windows_->create(s);
  ASSERT_TRUE(run_until([&] { return std::find(seen.begin(), seen.end(), blocked) != seen.end(); }));
  run_until([] { return !g_main_context_pending(nullptr); }, std::chrono::seconds(2));
  EXPECT_EQ(windows_->url("wa-default"), server.url("/start"));
}

TEST_F(WindowsTest, TopLevelLoadsAreAskedAgainAndAFrameIsNotTopLevel) {
  test::LoopbackServer server;
  const std::string away = server.url("/away");
  server.add("/start", {"<title>start</title><iframe src='/frame'></iframe>", {}});
  server.add("/frame", {"<script>setTimeout(() => top.location.href = '" + away + "', 0);</script>", {}});
  server.add("/away", {"<title>away</title>", {}});
  std::vector<std::pair<std::string, bool>> seen;
  auto s = spec("wa-default");
  s.url = server.url("/start");
  s.navigation_filter = [&](const platform::NavigationRequest& r) {
    seen.emplace_back(r.url, r.top_level);
    return !(r.top_level && r.url == away);
  };
  windows_->create(s);
  WebKitWebView* view = windows_->web_view("wa-default");
  Shown shown(view);
  auto was_seen = [&](const std::string& url, bool top) {
    return std::find(seen.begin(), seen.end(), std::pair{url, top}) != seen.end();
  };
  ASSERT_TRUE(run_until([&] { return was_seen(away, true); })) << ::testing::PrintToString(seen);
  // Allowed, the page away would show now; refused, the load ends without it.
  ASSERT_TRUE(run_until([&] { return settled(view); }));
  EXPECT_EQ(shown.documents, std::vector<std::string>{server.url("/start")});
  EXPECT_TRUE(was_seen(server.url("/start"), true));
  EXPECT_TRUE(was_seen(server.url("/frame"), false));
  EXPECT_FALSE(was_seen(server.url("/frame"), true));
  EXPECT_EQ(windows_->url("wa-default"), server.url("/start"));
  EXPECT_STREQ(webkit_web_view_get_title(windows_->web_view("wa-default")), "start");
}

// A frame takes the whole window to a page it made. Such a document has no network answer
// of its own, yet it is asked about as the window's document; a blank one, which shows before
// it can be refused, gives way to the window's own page again.
TEST_F(WindowsTest, PagesAFrameMadeAreAskedAboutAsTheWindowsDocument) {
  struct Case {
    const char* target;  // script text of the address the frame takes the window to
    const char* prefix;  // what the window's document address starts with
  };
  for (const Case& c : {Case{"URL.createObjectURL(new Blob(['<title>taken</title>'], {type: 'text/html'}))", "blob:"},
                        Case{"'about:blank'", "about:blank"}}) {
    SCOPED_TRACE(c.prefix);
    test::LoopbackServer server;
    const std::string start = server.url("/start");
    server.add("/start", {"<title>start</title><iframe sandbox='allow-scripts allow-top-navigation' src='/frame'></iframe>", {}});
    server.add("/frame", {std::string("<script>top.location.href = ") + c.target + ";</script>", {}});
    struct Seen {
      std::string url;
      bool top_level, first_page;
    };
    std::vector<Seen> seen;
    auto s = spec("wa-default");
    s.url = start;
    bool refused = false;
    s.navigation_filter = [&](const platform::NavigationRequest& r) {
      seen.push_back({r.url, r.top_level, r.first_page});
      if (r.top_level && r.url.rfind(c.prefix, 0) == 0 && !refused) {
        refused = true;  // the frame of the page loaded again would try once more
        return false;
      }
      return true;
    };
    windows_->create(s);
    WebKitWebView* view = windows_->web_view("wa-default");
    Shown shown(view);
    auto tops = [&](const std::string& prefix) {
      std::vector<bool> first_pages;
      for (const auto& e : seen) {
        if (e.top_level && e.url.rfind(prefix, 0) == 0) first_pages.push_back(e.first_page);
      }
      return first_pages;
    };
    ASSERT_TRUE(run_until([&] { return !tops(c.prefix).empty(); }));
    const bool blank = std::string(c.prefix) == "about:blank";
    // A blank page shows before it can be refused, and the window's own page follows it.
    ASSERT_TRUE(run_until([&] { return settled(view) && (!blank || shown.documents.size() >= 3); }))
        << ::testing::PrintToString(shown.documents);
    const std::vector<std::string> documents =
        blank ? std::vector<std::string>{start, "about:blank", start} : std::vector<std::string>{start};
    EXPECT_EQ(shown.documents, documents);
    EXPECT_EQ(tops(c.prefix), std::vector<bool>{false});
    const std::vector<bool> start_loads = blank ? std::vector<bool>{true, false} : std::vector<bool>{true};
    EXPECT_EQ(tops(start), start_loads);
    EXPECT_EQ(windows_->url("wa-default"), start);
    EXPECT_STREQ(webkit_web_view_get_title(view), "start");
    windows_->destroy("wa-default");
  }
}

// An about: page shows the moment the engine is let go, and the engine does not say whether
// a frame is going there or sending the whole window: such a navigation waits for the page's
// word on its own frames. A frame's move of the window is asked about without it and never
// shows when refused; the page's own frame sent there is asked about with it and goes.
TEST_F(WindowsTest, AboutPagesWaitForThePagesWordOnItsOwnFrames) {
  test::LoopbackServer server;
  const std::string start = server.url("/start");
  server.add("/start", {"<title>start</title><iframe sandbox='allow-scripts allow-top-navigation' src='/mover'></iframe>"
                        "<iframe id=own src='/own'></iframe>"
                        "<script>onload = () => setTimeout(() => { own.src = 'about:blank'; }, 100);</script>", {}});
  server.add("/mover", {"<script>setTimeout(() => { top.location.href = 'about:srcdoc'; }, 100);</script>", {}});
  server.add("/own", {"<p>own</p>", {}});
  std::vector<platform::NavigationRequest> asked;
  auto s = spec("wa-default");
  s.url = start;
  s.navigation_filter = [&](const platform::NavigationRequest& r) {
    if (r.url.starts_with("about:")) asked.push_back(r);
    return !r.url.starts_with("about:") || r.by_page;
  };
  windows_->create(s);
  WebKitWebView* view = windows_->web_view("wa-default");
  Shown shown(view);
  // Where the page's own frame is: asked again once the last answer came (an answer may
  // come after the test, so it is kept by the answers themselves).
  struct OwnFrame {
    std::string href;
    bool asking = false;
  };
  auto own = std::make_shared<OwnFrame>();
  ASSERT_TRUE(run_until([&] {
    if (!own->asking) {
      own->asking = true;
      windows_->eval_with_result("wa-default", "document.getElementById('own').contentWindow.location.href",
                                 [own](platform::ScriptResult r) { own->href = r.text, own->asking = false; });
    }
    return asked.size() >= 2 && own->href == "\"about:blank\"";
  })) << asked.size() << own->href;
  ASSERT_TRUE(run_until([&] { return settled(view); }));
  const auto sent = [&](const char* url, bool by_page) {
    return std::count_if(asked.begin(), asked.end(), [&](const platform::NavigationRequest& r) {
      return r.url == url && !r.top_level && !r.first_page && r.by_page == by_page;
    });
  };
  EXPECT_EQ(sent("about:srcdoc", false), 1);
  EXPECT_EQ(sent("about:blank", true), 1);
  EXPECT_EQ(asked.size(), 2u);
  EXPECT_EQ(shown.documents, std::vector<std::string>{start});
  EXPECT_EQ(windows_->url("wa-default"), start);
}

// The window's own documents stay on its origin. A frame that keeps sending the whole window
// to another site is stopped before any request reaches that site, and the owner hears of it
// once; a person's click on such a link is heard of every time; the frame's own pages of
// that site still load.
TEST_F(WindowsTest, AWindowSentToAnotherSiteIsStoppedBeforeItsRequest) {
  test::LoopbackServer own, other;
  const std::string away = other.url("/away");
  own.add("/start", {"<title>start</title><iframe src='" + other.url("/frame") + "'></iframe>"
                     "<iframe sandbox='allow-scripts allow-top-navigation' src='/pusher'></iframe>"
                     "<iframe sandbox='allow-top-navigation-by-user-activation' src='/link' "
                     "style='position:fixed;left:0;top:0;width:300px;height:200px;border:0'></iframe>", {}});
  own.add("/pusher", {"<script>let n = 0; const t = setInterval(() => { top.location.href = '" + away +
                      "'; if (++n === 5) clearInterval(t); }, 20);</script>", {}});
  own.add("/link", {"<a target=_top href='" + away + "' style='display:block;height:100vh'>away</a>", {}});
  other.add("/frame", {"<p>a frame of another site</p>", {}});
  other.add("/away", {"<title>away</title>", {}});
  std::vector<platform::NavigationRequest> asked;
  auto s = spec("wa-default");
  s.url = own.url("/start");
  s.document_origin = own.url("");
  s.navigation_filter = [&](const platform::NavigationRequest& r) {
    asked.push_back(r);
    return !(r.top_level && r.url == away);
  };
  windows_->create(s);
  WebKitWebView* view = windows_->web_view("wa-default");
  Shown shown(view);
  auto stopped = [&](bool user_action) {
    return std::count_if(asked.begin(), asked.end(), [&](const platform::NavigationRequest& r) {
      return r.top_level && r.url == away && r.user_action == user_action;
    });
  };
  auto tries = [&] {
    return std::count_if(asked.begin(), asked.end(),
                         [&](const platform::NavigationRequest& r) { return !r.top_level && r.url == away; });
  };
  ASSERT_TRUE(run_until([&] { return tries() >= 5 && settled(view); })) << tries();
  EXPECT_EQ(stopped(false), 1);
  for (int clicks = 1; clicks <= 2; ++clicks) {
    click(view, 40, 40);
    ASSERT_TRUE(run_until([&] { return stopped(true) == clicks && settled(view); })) << clicks;
  }
  EXPECT_EQ(stopped(false), 1);
  EXPECT_EQ(other.requested(), std::vector<std::string>{"/frame"});
  EXPECT_EQ(shown.documents, std::vector<std::string>{own.url("/start")});
  EXPECT_STREQ(webkit_web_view_get_title(view), "start");
  EXPECT_FALSE(windows_->last_load_failed("wa-default"));
  const auto told = std::find_if(asked.begin(), asked.end(), [&](const auto& r) { return r.top_level && r.url == away; });
  EXPECT_FALSE(told->first_page);
}

// A key held down repeats without being a new press; but a key that was down when the window
// lost the keyboard never tells of its release, and pressed once the window is back it is the
// person's new press.
TEST_F(WindowsTest, AKeyHeldWhenTheWindowLostTheKeyboardIsANewPressAfterwards) {
  test::LoopbackServer server;
  server.add("/start", {"<title>start</title><a id=away href='/away'>away</a><script>away.focus();</script>", {}});
  std::vector<bool> presses;  // whether each try to leave was a person's
  auto s = spec("wa-default");
  s.url = server.url("/start");
  s.navigation_filter = [&](const platform::NavigationRequest& r) {
    if (r.url != server.url("/away")) return true;
    presses.push_back(r.user_action);
    return false;
  };
  windows_->create(s);
  WebKitWebView* view = windows_->web_view("wa-default");
  windows_->focus("wa-default");
  ASSERT_TRUE(run_until([&] { return settled(view) && gtk_widget_get_mapped(GTK_WIDGET(view)); }));
  guint32 time = 1000;
  key(view, GDK_KEY_PRESS, time);
  ASSERT_TRUE(run_until([&] { return presses.size() == 1; })) << "the key opened nothing";
  key(view, GDK_KEY_PRESS, time += 50);  // held: the key repeats
  ASSERT_TRUE(run_until([&] { return presses.size() == 2; }));
  lose_focus(GTK_WIDGET(windows_->gtk_window("wa-default")));
  key(view, GDK_KEY_PRESS, time += 2000);
  ASSERT_TRUE(run_until([&] { return presses.size() == 3; }));
  EXPECT_EQ(presses, (std::vector<bool>{true, false, true}));
}

// A move of the whole window whose request fails (nothing answers there): a frame's leaves the
// page as it was, with no error page in its place and no failed load to reload. The page's own
// move, and its own reload once its server is gone, show the engine's page about it, which is
// judged as the page's own (refused, it would be replaced by a load of the window's page).
TEST_F(WindowsTest, AFramesMoveThatFailsLeavesThePageAsItWas) {
  // An address where nothing listens any more.
  const std::string dead = [] {
    test::LoopbackServer gone;
    return gone.url("/gone");
  }();
  enum class Move { Frame, Page, PageReload };
  for (const Move move : {Move::Frame, Move::Page, Move::PageReload}) {
    SCOPED_TRACE(move == Move::Frame ? "a frame's move" : move == Move::Page ? "the page's move" : "the page's reload");
    auto server = std::make_optional<test::LoopbackServer>();
    const std::string start = server->url("/start");
    const std::string mover = move == Move::Frame ? "onload = () => setTimeout(() => { top.location.href = '" + dead + "'; }, 50);" : "";
    server->add("/start", {"<title>start</title><iframe sandbox='allow-scripts allow-top-navigation' src='/mover'></iframe>", {}});
    server->add("/mover", {"<script>" + mover + "</script>", {}});
    auto s = spec("wa-default");
    s.url = start;
    const std::string failing = move == Move::PageReload ? start : dead;
    // As the application's own rule: the window's documents are its page's, or a person's.
    struct Seen {
      bool asked = false;
      int loads_ended = 0;  // since the failing move was asked about
      std::vector<std::string> refused;
    } seen;
    s.navigation_filter = [&](const platform::NavigationRequest& r) {
      seen.asked |= r.url == failing && r.top_level == (move == Move::PageReload);
      if (!r.top_level || r.first_page || r.by_page || r.user_action) return true;
      seen.refused.push_back(r.url);
      return false;
    };
    windows_->create(s);
    WebKitWebView* view = windows_->web_view("wa-default");
    g_signal_connect(view, "notify::is-loading", G_CALLBACK(+[](WebKitWebView* v, GParamSpec*, Seen* seen) {
                       if (seen->asked && !webkit_web_view_is_loading(v)) ++seen->loads_ended;
                     }),
                     &seen);
    Shown shown(view);
    ASSERT_TRUE(run_until([&] { return settled(view) && server->requested().size() >= 2; }));
    if (move == Move::PageReload) server.reset();
    if (move != Move::Frame)
      windows_->eval("wa-default", move == Move::Page ? "location.href = '" + dead + "'" : "location.reload()");
    // The page's own move ends twice: itself, then the engine's page about it.
    ASSERT_TRUE(run_until([&] { return seen.loads_ended >= (move == Move::Frame ? 1 : 2) && settled(view); }));
    run_until([] { return !g_main_context_pending(nullptr); }, std::chrono::seconds(1));
    const std::vector<std::string> documents = move == Move::Frame ? std::vector{start} : std::vector{start, failing};
    EXPECT_EQ(shown.documents, documents);
    EXPECT_EQ(seen.refused, std::vector<std::string>{});
    EXPECT_EQ(windows_->last_load_failed("wa-default"), move != Move::Frame);
    if (move == Move::Frame) {
      EXPECT_STREQ(webkit_web_view_get_title(view), "start");
    }
    windows_->destroy("wa-default");
  }
}

// The window's very first page sent elsewhere (its address redirects to another site): the
// request never leaves, the engine's page about it shows (and is not judged again, which would
// load the address again and again), the load counts as failed, and the window's own page loads
// when asked again.
TEST_F(WindowsTest, AFirstPageSentToAnotherSiteLeavesTheWindowReadyToLoadAgain) {
  test::LoopbackServer own, other;
  own.add("/start", {"", {{"Location", other.url("/away")}}, "text/html", 302});
  own.add("/again", {"<title>again</title>", {}});
  other.add("/away", {"<title>away</title>", {}});
  std::vector<platform::NavigationRequest> asked;
  auto s = spec("wa-default");
  s.url = own.url("/start");
  s.document_origin = own.url("");
  s.navigation_filter = [&](const platform::NavigationRequest& r) {
    if (r.top_level) asked.push_back(r);
    return true;
  };
  windows_->create(s);
  WebKitWebView* view = windows_->web_view("wa-default");
  Shown shown(view);
  ASSERT_TRUE(run_until([&] { return !shown.documents.empty() && settled(view); }));
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_TRUE(asked[0].first_page);
  EXPECT_TRUE(windows_->last_load_failed("wa-default"));
  EXPECT_EQ(other.requested(), std::vector<std::string>{});
  EXPECT_EQ(own.requested(), std::vector<std::string>{"/start"});
  windows_->load("wa-default", own.url("/again"));
  ASSERT_TRUE(run_until([&] { return settled(view) && webkit_web_view_get_title(view) &&
                                     std::string(webkit_web_view_get_title(view)) == "again"; }))
      << ::testing::PrintToString(shown.documents);
  EXPECT_FALSE(windows_->last_load_failed("wa-default"));
  EXPECT_EQ(shown.documents.size(), 2u);
}

// The first load waits for the rule; a window closed before then loads nothing, ever.
TEST_F(WindowsTest, AWindowClosedBeforeItsRuleIsMadeLoadsNothing) {
  test::LoopbackServer own;
  own.add("/start", {"<title>start</title>", {}});
  auto s = spec("wa-default");
  s.url = own.url("/start");
  s.document_origin = own.url("");
  windows_->create(s);
  windows_->destroy("wa-default");
  auto later = spec("wa-later");
  later.url = own.url("/start");
  later.document_origin = own.url("");
  windows_->create(later);  // made after the first: its page shows once the first had its turn
  ASSERT_TRUE(run_until([&] { return settled(windows_->web_view("wa-later")) && !own.requested().empty(); }));
  EXPECT_EQ(own.requested(), std::vector<std::string>{"/start"});
}

// A script for a window that is gone answers at once: nothing of its callback is kept.
TEST_F(WindowsTest, AScriptForAWindowThatIsGoneKeepsNothing) {
  auto held = std::make_shared<int>(0);
  EXPECT_THROW(windows_->eval_with_result("gone", "1", [held](platform::ScriptResult) {}), platform::WindowError);
  EXPECT_EQ(held.use_count(), 1);
}

TEST_F(WindowsTest, LinksToNewWindowsGoToTheHandlerAndOpenNoWindow) {
  test::LoopbackServer server;
  const std::string popup = server.url("/popup");
  server.add("/start", {"<a href='" + popup + "' target=_blank style='display:block;width:100%;height:400px'>x</a>"
                        "<script>window.open('" + popup + "?unasked');</script>", {}});
  std::vector<std::string> new_windows;
  auto s = spec("wa-default");
  s.url = server.url("/start");
  s.on_new_window = [&](const platform::NewWindowRequest& r) { new_windows.push_back(r.url); };
  windows_->create(s);
  GtkWidget* w = GTK_WIDGET(windows_->gtk_window("wa-default"));
  ASSERT_TRUE(run_until([&] {
    const char* title = webkit_web_view_get_uri(windows_->web_view("wa-default"));
    return gtk_widget_get_mapped(w) && title && !webkit_web_view_is_loading(windows_->web_view("wa-default"));
  }));
  // Pages may open windows only on a user's gesture.
  click(windows_->web_view("wa-default"), 40, 40);
  ASSERT_TRUE(run_until([&] { return !new_windows.empty(); }));
  EXPECT_EQ(new_windows, std::vector<std::string>{popup});
  EXPECT_EQ(windows_->labels().size(), 1u);
}

TEST_F(WindowsTest, DownloadsReportStartDestinationAndFinish) {
  test::LoopbackServer server;
  server.add("/file.txt", {"downloaded bytes", {{"Content-Disposition", "attachment; filename=\"file.txt\""}}, "text/plain"});
  auto events = std::make_shared<platform::DownloadEvents>();
  std::vector<std::string> log;
  const auto target = home_.root() / "saved.txt";
  events->started = [&](std::uint64_t, const std::string& url, platform::DownloadStart) { log.push_back("started " + url); };
  events->destination = [&](std::uint64_t, const std::string& name) -> std::optional<std::filesystem::path> {
    log.push_back("destination " + name);
    return target;
  };
  events->finished = [&](std::uint64_t, const std::filesystem::path& p) { log.push_back("finished " + p.string()); };
  events->failed = [&](std::uint64_t, const std::string& e) { log.push_back("failed " + e); };
  auto s = spec("wa-default");
  s.url = server.url("/file.txt");
  s.downloads = events;
  windows_->create(s);
  ASSERT_TRUE(run_until([&] { return !log.empty() && log.back().rfind("finished", 0) == 0; }));
  EXPECT_EQ(log, (std::vector<std::string>{"started " + server.url("/file.txt"), "destination file.txt",
                                           "finished " + target.string()}));
  std::ifstream in(target);
  std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(content, "downloaded bytes");
}

TEST_F(WindowsTest, RefusedDestinationFailsTheDownloadOnce) {
  test::LoopbackServer server;
  server.add("/file.txt", {"x", {{"Content-Disposition", "attachment; filename=\"file.txt\""}}, "text/plain"});
  auto events = std::make_shared<platform::DownloadEvents>();
  int failed = 0, finished = 0;
  events->destination = [](std::uint64_t, const std::string&) { return std::optional<std::filesystem::path>(); };
  events->failed = [&](std::uint64_t, const std::string&) { ++failed; };
  events->finished = [&](std::uint64_t, const std::filesystem::path&) { ++finished; };
  auto s = spec("wa-default");
  s.url = server.url("/file.txt");
  s.downloads = events;
  windows_->create(s);
  ASSERT_TRUE(run_until([&] { return failed > 0; }));
  EXPECT_EQ(failed, 1);
  EXPECT_EQ(finished, 0);
}

TEST_F(WindowsTest, AFileThePageMadeIsSavedInsteadOfShownInItsPlace) {
  test::LoopbackServer server;
  // What a download link becomes once the engine has dropped its name: a load of the file.
  server.add("/page.html", {"<script>location.href = URL.createObjectURL("
                            "new Blob(['<p>file</p>'], {type: 'text/html'}));</script>",
                            {}, "text/html"});
  auto events = std::make_shared<platform::DownloadEvents>();
  std::vector<std::string> log;
  const auto target = home_.root() / "saved.html";
  events->started = [&](std::uint64_t, const std::string& url, platform::DownloadStart) { log.push_back(url.substr(0, 5)); };
  events->destination = [&](std::uint64_t, const std::string&) { return std::optional<std::filesystem::path>(target); };
  events->finished = [&](std::uint64_t, const std::filesystem::path&) { log.push_back("finished"); };
  events->failed = [&](std::uint64_t, const std::string& e) { log.push_back("failed " + e); };
  events->save_instead_of_showing = [](const std::string& url) { return url.starts_with("blob:"); };
  auto s = spec("wa-default");
  s.url = server.url("/page.html");
  s.downloads = events;
  windows_->create(s);
  ASSERT_TRUE(run_until([&] { return log.size() >= 2; })) << "the file was not saved";
  EXPECT_EQ(log, (std::vector<std::string>{"blob:", "finished"}));
  EXPECT_EQ(windows_->url("wa-default"), server.url("/page.html"));
  std::ifstream in(target);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "<p>file</p>");
}

// A person's click on a data: link: one with a download attribute is saved at once under the
// name it gives; any other is a document the engine is told to save, named from its address.
TEST_F(WindowsTest, APersonsDataLinkSaysWhetherItsLinkNamedIt) {
  test::LoopbackServer server;
  server.add("/links.html", {"<body style='margin:0'>"
                             "<a href='data:application/pdf,x/Tax-Refund-Form' style='display:block;height:100px'>plain</a>"
                             "<a href='data:application/pdf,x/Tax' download='report.pdf' "
                             "style='display:block;height:100px'>named</a></body>",
                             {}, "text/html"});
  auto events = std::make_shared<platform::DownloadEvents>();
  std::vector<std::string> log;
  events->started = [&](std::uint64_t, const std::string&, platform::DownloadStart how) {
    log.push_back(std::string(how.by_person ? "a person's " : "the page's ") +
                  (how.saved_document ? "saved document" : "link"));
  };
  events->destination = [&](std::uint64_t, const std::string& name) {
    log.push_back(name);
    return std::optional<std::filesystem::path>();
  };
  events->save_instead_of_showing = [](const std::string& url) { return url.starts_with("data:"); };
  auto s = spec("wa-default");
  s.url = server.url("/links.html");
  s.downloads = events;
  windows_->create(s);
  WebKitWebView* view = windows_->web_view("wa-default");
  ASSERT_TRUE(run_until([&] { return settled(view) && gtk_widget_get_mapped(GTK_WIDGET(view)); }));
  click(view, 40, 50);
  ASSERT_TRUE(run_until([&] { return log.size() >= 2; })) << "no download for the plain link";
  click(view, 40, 150);
  ASSERT_TRUE(run_until([&] { return log.size() >= 4; })) << "no download for the named link";
  EXPECT_EQ(log, (std::vector<std::string>{"a person's saved document", "Tax-Refund-Form.pdf", "a person's link",
                                           "report.pdf"}));
}

// GTK sizes a window that is not resizable to its content's natural size, and a web view
// whose page comes back in a new page process reports the whole page's height there.
TEST_F(WindowsTest, AFixedWindowKeepsItsSizeWhenItsPageProcessEnds) {
  platform::WindowSpec s = spec("settings");
  s.url = "data:text/html,<body style='margin:0'><div style='height:3000px'>tall</div></body>";
  s.width = 440;
  s.height = 680;
  s.resizable = false;
  windows_->create(s);
  WebKitWebView* view = windows_->web_view("settings");
  GtkWindow* w = windows_->gtk_window("settings");
  bool loaded = false;
  g_signal_connect(view, "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, bool* loaded) {
                     *loaded = *loaded || event == WEBKIT_LOAD_FINISHED;
                   }),
                   &loaded);
  ASSERT_TRUE(run_until([&] { return loaded && gtk_widget_get_mapped(GTK_WIDGET(w)); }));

  // The page loaded again in a new page process, as after a crash.
  webkit_web_view_terminate_web_process(view);
  webkit_web_view_reload(view);
  ASSERT_TRUE(run_until([&] {
    int natural = 0;
    gtk_widget_get_preferred_height(GTK_WIDGET(view), nullptr, &natural);
    return natural > s.height;
  }));
  // Where the window follows the page, it does so within a frame or two.
  int width = 0, height = 0;
  EXPECT_FALSE(run_until([&] {
    gtk_window_get_size(w, &width, &height);
    return width != s.width || height != s.height;
  }, std::chrono::seconds(2)));
  EXPECT_EQ(width, 440);
  EXPECT_EQ(height, 680);
}

TEST(WindowStateRestore, DeepNestingIsADamagedFile) {
  test::TempHome home;
  const auto file = home.data_dir() / ".window-state.json";
  std::filesystem::create_directories(home.data_dir());
  std::ofstream(file) << R"({"settings":{"width":5,"height":5,"x":)" << std::string(1'000'000, '[');
  EXPECT_FALSE(WindowStateFile(file).get("settings"));
}

// "900x700+100-50", or "900x700" without a position.
std::string described(int width, int height, std::optional<int> x = {}, std::optional<int> y = {}) {
  auto signed_text = [](int v) { return (v < 0 ? "" : "+") + std::to_string(v); };
  std::string text = std::to_string(width) + "x" + std::to_string(height);
  if (x && y) text += signed_text(*x) + signed_text(*y);
  return text;
}
std::string described(const WindowGeometry& g) { return described(g.width, g.height, g.x, g.y); }

// What an earlier version never wrote (a size of zero or below, a text, a fraction, a number
// out of range) reads as missing, never as some other plausible number: a size so is no entry
// at all, a position so is no position.
TEST(WindowStateRestore, NumbersThatNoWindowHasReadAsMissing) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {R"({"width":900,"height":700,"x":100,"y":-50})", "900x700+100-50"},
      {R"({"width":0,"height":700})", "none"},
      {R"({"width":-900,"height":700})", "none"},
      {R"({"width":"900","height":700})", "none"},
      {R"({"width":900.5,"height":700})", "none"},
      {R"({"width":4294967297,"height":700})", "none"},
      {R"({"width":-4294966396,"height":700})", "none"},
      {R"({"width":18446744073709551615,"height":700})", "none"},
      {R"({"width":2147483647,"height":2147483647})", "2147483647x2147483647"},
      {R"({"width":900,"height":700,"x":4294967396,"y":50})", "900x700"},
      {R"({"width":900,"height":700,"x":100})", "900x700"},
      {R"({"width":900,"height":700,"x":null,"y":"50"})", "900x700"},
  };
  test::TempHome home;
  const auto file = home.data_dir() / ".window-state.json";
  std::filesystem::create_directories(home.data_dir());
  std::string text = "{";
  for (std::size_t i = 0; i < cases.size(); ++i) text += (i ? "," : "") + ("\"w" + std::to_string(i) + "\":") + cases[i].first;
  std::ofstream(file) << text << "}";
  const WindowStateFile state(file);
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const auto g = state.get("w" + std::to_string(i));
    EXPECT_EQ(g ? described(*g) : "none", cases[i].second) << cases[i].first;
  }
}

// A "settings" window made from `spec` where `saved` was remembered for it.
struct WindowWithSavedState {
  WindowWithSavedState(const WindowGeometry& saved, const platform::WindowSpec& spec) {
    test::ensure_gtk();
    state.put(spec.label, saved);
    windows.create(spec);
    window = windows.gtk_window(spec.label);
  }
  test::TempHome home;
  LinuxMainThread main;
  WindowStateFile state{home.data_dir() / ".window-state.json"};
  LinuxWindows windows{main, LinuxWindows::Options{home.data_dir(), {}, &state}};
  GtkWindow* window = nullptr;
};

platform::WindowSpec settings_spec(int width, int height, bool resizable, bool visible = true) {
  platform::WindowSpec s;
  s.label = "settings";
  s.url = "about:blank";
  s.width = width;
  s.height = height;
  s.resizable = resizable;
  s.visible = visible;
  return s;
}

WindowGeometry saved_at(int width, int height, std::optional<int> x = {}, std::optional<int> y = {}) {
  WindowGeometry g;
  g.width = width;
  g.height = height;
  g.x = x;
  g.y = y;
  return g;
}

// A window comes back on today's monitors, made shown or hidden: a size larger than its
// monitor is held to the work area, a position on no monitor is dropped. What it shows, or
// still hidden would show, is what is saved back; a window made hidden and never shown (a
// start at login) keeps what was saved.
TEST(WindowStateRestore, AWindowComesBackOnTheScreenAndIsSavedSo) {
  test::ensure_gtk();
  const ScreenRect area = monitor_work_areas().at(0);
  const std::string whole_area = described(area.width, area.height, area.x, area.y);
  struct Case {
    WindowGeometry saved;
    bool visible;
    std::string kept;
  };
  const std::vector<Case> cases = {
      {saved_at(30000, 30000, area.x, area.y), true, whole_area},
      {saved_at(30000, 30000, area.x, area.y), false, whole_area},
      {saved_at(900, 700, -100000, 2000000000), false, "900x700"},
      {saved_at(600, 500, area.x + 100, area.y + 50), false, described(600, 500, area.x + 100, area.y + 50)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(described(c.saved) + (c.visible ? " shown" : " hidden"));
    WindowWithSavedState made(c.saved, settings_spec(800, 600, true, c.visible));
    GtkWindow* w = made.window;
    int width = 0, height = 0;
    gtk_window_get_size(w, &width, &height);
    EXPECT_LE(width, area.width);
    EXPECT_LE(height, area.height);
    if (c.visible) {
      ASSERT_TRUE(run_until([&] {
        int x = 0, y = 0;
        gtk_window_get_position(w, &x, &y);
        gtk_window_get_size(w, &width, &height);
        return gtk_widget_get_mapped(GTK_WIDGET(w)) &&
               described(width, height, x, y) == c.kept;
      }));
    }
    made.windows.save_window_state();
    const auto saved = WindowStateFile(made.home.data_dir() / ".window-state.json").get("settings");
    ASSERT_TRUE(saved);
    EXPECT_EQ(described(*saved), c.kept);
  }
}

TEST(WindowStateRestore, SavedGeometryWinsOverTheDefaultSize) {
  WindowGeometry saved;
  saved.width = 520;
  saved.height = 410;
  WindowWithSavedState made(saved, settings_spec(800, 600, true));
  GtkWindow* w = made.window;
  ASSERT_TRUE(run_until([&] { return gtk_widget_get_mapped(GTK_WIDGET(w)); }));
  int width = 0, height = 0;
  gtk_window_get_size(w, &width, &height);
  EXPECT_EQ(width, 520);
  EXPECT_EQ(height, 410);

  gtk_window_resize(w, 610, 450);
  ASSERT_TRUE(run_until([&] {
    gtk_window_get_size(w, &width, &height);
    return width == 610;
  }));
  made.windows.save_window_state();
  WindowStateFile reread(made.home.data_dir() / ".window-state.json");
  ASSERT_TRUE(reread.get("settings"));
  EXPECT_EQ(reread.get("settings")->width, 610);
  EXPECT_EQ(reread.get("settings")->height, 450);
}

// Whatever an earlier run saved for it (grown to the screen's height, maximized, without
// decorations) and whatever size it is pushed to from outside (a window manager need not
// honour size hints), a window of fixed size comes back and is saved at its designed size.
TEST(WindowStateRestore, AFixedWindowTakesItsSavedPositionButKeepsItsDesignedSize) {
  WindowGeometry grown;
  grown.width = 440;
  grown.height = 1024;
  grown.x = 130;
  grown.y = 90;
  grown.maximized = true;
  grown.decorated = false;
  WindowWithSavedState made(grown, settings_spec(440, 680, false));
  GtkWindow* w = made.window;
  int x = 0, y = 0;
  ASSERT_TRUE(run_until([&] {
    gtk_window_get_position(w, &x, &y);
    return gtk_widget_get_mapped(GTK_WIDGET(w)) && x == 130 && y == 90;
  }));
  int width = 0, height = 0;
  gtk_window_get_size(w, &width, &height);
  EXPECT_EQ(width, 440);
  EXPECT_EQ(height, 680);
  EXPECT_FALSE(gtk_window_is_maximized(w));
  EXPECT_TRUE(gtk_window_get_decorated(w));

  gdk_window_resize(gtk_widget_get_window(GTK_WIDGET(w)), 520, 900);
  ASSERT_TRUE(run_until([&] {
    gtk_window_get_size(w, &width, &height);
    return height == 900;
  }));
  made.windows.save_window_state();
  const auto saved = WindowStateFile(made.home.data_dir() / ".window-state.json").get("settings");
  ASSERT_TRUE(saved);
  EXPECT_EQ((std::vector<int>{saved->width, saved->height, *saved->x, *saved->y}),
            (std::vector<int>{440, 680, 130, 90}));
  EXPECT_FALSE(saved->maximized);
  EXPECT_TRUE(saved->decorated);
}

TEST(WindowStateRestore, ADiscardedStateIsNeverWrittenAgain) {
  test::TempHome home;
  const auto folder = home.data_dir();
  WindowStateFile state(folder / ".window-state.json");
  WindowGeometry g;
  g.width = 500;
  g.height = 400;
  state.put("settings", g);
  state.discard();
  state.put("archive", g);
  state.save();
  // Not even the folder comes back: a reset has just deleted it.
  EXPECT_FALSE(std::filesystem::exists(folder));
  EXPECT_FALSE(state.get("settings"));
}

}  // namespace
}  // namespace orlenta::linux_platform
