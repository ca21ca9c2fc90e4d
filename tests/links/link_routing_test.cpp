/*
 * Tests link routing. navigation_filter decides whether a window may navigate and when a URL goes
 * to the default browser. on_new_window handles a page's request for a new window. on_run_event
 * handles opened URLs, reopen and resume. Links for a window wait in PendingLinks until the page
 * pulls them with take_whatsapp_links. A window is announced only by the fixed kEventScript, so
 * link text never enters a script. The Routing fixture creates the queue, registers the commands,
 * and offers helpers to open windows, read evaluated scripts, call take from a given page URL and
 * read the diagnostic log.
 */
#include "links/link_routing.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "links/link_commands.h"
#include "links/pending_links.h"
#include "log/diagnostic_log.h"
#include "lock/locking.h"
#include "support/file_text.h"
#include "windows/windows_fixture.h"

using namespace orlenta;
using namespace orlenta::test;

namespace {

// The only script any test expects to be evaluated. It fires the event only when the page's origin
// is the web client, so a window showing another site gets nothing.
const std::string kEventScript =
    "if (location.origin === 'https://web.whatsapp.com') "
    "window.dispatchEvent(new Event('orlenta-open-links'));";

struct Routing : WindowsFixture {
  Routing() {
    // Routing pushes links here, and tests read them back only through take, as a page would.
    app.pending_links = std::make_unique<PendingLinks>();
    register_link_commands(app.commands);
  }
  void open(const std::string& label, bool shown = true) {
    platform::WindowSpec spec;
    spec.label = label;
    spec.visible = shown;
    fake.windows.create(spec);
  }
  std::vector<std::string> evaluated(const std::string& label) { return fake.windows.get(label).evaluated; }
  // Defaults to the web client's root, so take passes the origin check unless a test passes
  // another page URL.
  Json take(const std::string& label, const std::string& page_url = "https://web.whatsapp.com/") {
    Call call = call_from(label, "take_whatsapp_links");
    call.caller.page_url = page_url;
    return app.commands.find("take_whatsapp_links")->handler(app, call);
  }
  std::string log() { return file_text(log_file_path().value_or("")); }
};

struct LinkRouting : Routing, ::testing::Test {};

TEST(LinkRoutingFilter, NavigationFilterDecisions) {
  // A frame's navigation (or one the page sent its frame on), the window's own document (a
  // frame's move of it, the page's own move, its first, or one a person's click or key asked
  // for).
  enum Where { Frame, FrameByPage, Page, PageOwn, FirstPage, PageByPerson };
  struct Case {
    const char* url;
    Where where;
    bool allowed;
    const char* to_browser;  // nullptr: the browser is not asked
  };
  const std::vector<Case> cases = {
      // Frames may hold anything but local files.
      {"file:///etc/passwd", Frame, false, nullptr},
      {"file:///etc/passwd", FrameByPage, false, nullptr},
      {"", Frame, true, nullptr},
      {"https://example.org/page", Frame, true, nullptr},
      // An about: page shows at once, before a frame's own could be told from a frame's move
      // of the whole window: only where the page sends its frame.
      {"about:srcdoc", Frame, false, nullptr},
      {"about:blank", Frame, false, nullptr},
      {"about:blank#x", Frame, false, nullptr},
      {"ABOUT:blank", Frame, false, nullptr},
      {"about:srcdoc", FrameByPage, true, nullptr},
      {"about:blank", FrameByPage, true, nullptr},
      {"about:blank#x", FrameByPage, true, nullptr},
      {"FILE:///etc/passwd", Frame, false, nullptr},
      {"fi\nle:///etc/passwd", Frame, false, nullptr},
      {"blob:null/6f1c", Frame, true, nullptr},
      {"data:text/html,hi", Frame, true, nullptr},
      // The window's own document: the web client's origin only, and only when the page or a
      // person moved it there (a frame's move would reload the page, or open a chat with its
      // text typed in).
      {"https://web.whatsapp.com/", PageOwn, true, nullptr},
      {"https://web.whatsapp.com:443/send?phone=1", PageOwn, true, nullptr},
      {"blob:https://web.whatsapp.com/6f1c", PageOwn, true, nullptr},
      {"https://web.whatsapp.com/", FirstPage, true, nullptr},
      {"https://web.whatsapp.com/?from=frame", PageByPerson, true, nullptr},
      {"https://web.whatsapp.com/", Page, false, nullptr},
      {"https://web.whatsapp.com/send?phone=15550001&text=hi", Page, false, nullptr},
      {"blob:https://web.whatsapp.com/6f1c", Page, false, nullptr},
      {"FILE:///home/user/a.html", Page, false, nullptr},
      {"FILE:///home/user/a.html", PageByPerson, false, nullptr},
      // Another site: the browser, but only when a person asked for it.
      {"https://example.org/page", PageByPerson, false, "https://example.org/page"},
      {"http://web.whatsapp.com/", PageByPerson, false, "http://web.whatsapp.com/"},
      {"https://web.whatsapp.com:8443/", PageByPerson, false, "https://web.whatsapp.com:8443/"},
      {"https://static.whatsapp.net/x", PageByPerson, false, "https://static.whatsapp.net/x"},
      {"https://example.org/page", Page, false, nullptr},
      {"https://example.org/page", PageOwn, false, nullptr},
      {"https://example.org/page", FirstPage, false, nullptr},
      {"http://web.whatsapp.com/", Page, false, nullptr},
      // Pages made by a frame of another origin, or by an opaque one.
      {"blob:null/6f1c", Page, false, nullptr},
      {"blob:https://example.org/6f1c", Page, false, nullptr},
      {"blob:blob:https://web.whatsapp.com/6f1c", Page, false, nullptr},
      {"data:text/html,hi", Page, false, nullptr},
      {"data:text/html,hi", FirstPage, false, nullptr},
      {"blob:null/6f1c", PageByPerson, false, nullptr},
      // A data: file a person's click brought passes, to be saved (never shown).
      {"data:text/html,hi", PageByPerson, true, nullptr},
      // A blank page only as the window's very first one.
      {"about:blank", FirstPage, true, nullptr},
      {"", FirstPage, true, nullptr},
      {"about:blank", Page, false, nullptr},
      {"about:blank", PageOwn, false, nullptr},
      {"", Page, false, nullptr},
      {"about:blank#x", FirstPage, false, nullptr},
      {"about:srcdoc", Page, false, nullptr},
      {"about:srcdoc", PageOwn, false, nullptr},
      {"about:srcdoc", PageByPerson, false, nullptr},
      // Any other scheme.
      {"app://localhost/settings.html", Page, false, nullptr},
      {"whatsapp://send?phone=1", Page, false, nullptr},
      {"javascript:alert(1)", Page, false, nullptr},
      {"not a url", Page, false, nullptr},
  };
  for (const auto& c : cases) {
    // A fresh fixture per case, so the workspace's opened list holds only this case's browser
    // launch.
    Routing f;
    // Frame kinds make a non-top-level request. The third field is set only for FirstPage, the
    // fourth only for PageByPerson, and the fifth for FrameByPage and PageOwn.
    const bool top_level = c.where != Frame && c.where != FrameByPage;
    const platform::NavigationRequest request{c.url, top_level, c.where == FirstPage, c.where == PageByPerson,
                                              c.where == FrameByPage || c.where == PageOwn};
    EXPECT_EQ(navigation_filter(f.app, request), c.allowed) << c.url << " " << c.where;
    // Only PageByPerson cases to other sites name a browser URL; every other case expects the
    // browser untouched.
    const std::vector<std::string> expected =
        c.to_browser ? std::vector<std::string>{c.to_browser} : std::vector<std::string>{};
    EXPECT_EQ(f.fake.workspace.opened, expected) << c.url;
  }
}

TEST(LinkRoutingNewWindow, DecisionsForEachKindOfAddress) {
  struct Case {
    const char* url;
    const char* queued;      // what the window's queue holds afterwards; nullptr: nothing
    const char* to_browser;  // nullptr: the browser is not asked
  };
  // Queued texts show the normalisation: lowercase scheme and host, the default port 443 dropped,
  // and a space as %20. A whatsapp address with user info or a port is dropped without reaching
  // the browser.
  const std::vector<Case> cases = {
      {"whatsapp://send?phone=1&text=a b", "whatsapp://send?phone=1&text=a%20b", nullptr},
      {"WhatsApp-SMB://send?phone=1", "whatsapp-smb://send?phone=1", nullptr},
      {"HTTPS://WEB.WHATSAPP.COM:443/send?phone=1", "https://web.whatsapp.com/send?phone=1", nullptr},
      {"https://wa.me/?text=hi", "https://wa.me/?text=hi", nullptr},
      {"https://web.whatsapp.com/settings", nullptr, "https://web.whatsapp.com/settings"},
      {"https://wa.me/qr/ABC", nullptr, "https://wa.me/qr/ABC"},
      {"http://example.org/a?b#c", nullptr, "http://example.org/a?b#c"},
      {"whatsapp://user@send", nullptr, nullptr},
      {"whatsapp://send:99", nullptr, nullptr},
      {"mailto:someone@example.org", nullptr, nullptr},
      {"not a url", nullptr, nullptr},
  };
  // A page's script alone (no press of a person) gets nothing of it: no link queued, no
  // window revealed, no browser.
  for (const bool by_person : {true, false}) {
    for (const auto& c : cases) {
      // wa-default is shown and wa-acct-1 hidden, so wa-acct-1's visibility afterwards shows
      // whether queueing revealed it.
      Routing f;
      f.open("wa-default");
      f.open("wa-acct-1", false);
      on_new_window(f.app, "wa-acct-1", {c.url, by_person});
      // Without a person's press nothing is expected at all, whatever the address.
      const char* queued = by_person ? c.queued : nullptr;
      const char* to_browser = by_person ? c.to_browser : nullptr;
      const Json taken = f.take("wa-acct-1");
      EXPECT_EQ(taken, queued ? Json::array({queued}) : Json::array()) << c.url << by_person;
      EXPECT_EQ(f.visible("wa-acct-1"), queued != nullptr) << c.url << by_person;
      EXPECT_EQ(f.evaluated("wa-acct-1"), queued ? std::vector{kEventScript} : std::vector<std::string>{})
          << c.url << by_person;
      // Only the window that asked is announced, never the other one.
      EXPECT_TRUE(f.evaluated("wa-default").empty()) << c.url;
      EXPECT_EQ(f.fake.workspace.opened,
                to_browser ? std::vector<std::string>{to_browser} : std::vector<std::string>{}) << c.url << by_person;
    }
  }
}

// A data: address may be hundreds of MB: it is judged by its scheme alone (parsing one costs
// a second per 50 MB on the main thread), and one beyond the bound is refused with a notice.
TEST_F(LinkRouting, ALargeDataFileIsJudgedWithoutParsingAndRefusedWithANotice) {
  open("wa-default");
  // 96 << 20 is 100,663,296 bytes, above the bound. The 1 << 20 (1,048,576-byte) prefix at the end
  // is below it.
  const std::string large = "data:application/octet-stream;base64," + std::string(96 << 20, 'A');
  // The frame request has top_level false. The script request is top-level with no person. Only
  // the third sets the person flag.
  const platform::NavigationRequest in_a_frame{large, false}, by_script{large, true}, by_person{large, true, false, true};
  const auto started = std::chrono::steady_clock::now();
  EXPECT_TRUE(navigation_filter(app, in_a_frame));
  EXPECT_FALSE(navigation_filter(app, by_script));
  // Refusing the script's request is silent. Only the person's refused request brings the notice.
  EXPECT_TRUE(fake.notifier.shown.empty());
  EXPECT_FALSE(navigation_filter(app, by_person));
  // All three calls must finish within 300 ms. Parsing 96 MB at a second per 50 MB would take
  // about two seconds.
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(300));
  EXPECT_EQ(fake.notifier.shown, (std::vector<std::pair<std::string, std::string>>{
                                     {"Download failed", "The file could not be downloaded. Please try again."}}));
  EXPECT_TRUE(navigation_filter(app, {large.substr(0, 1 << 20), true, false, true}));
}

TEST_F(LinkRouting, ABrowserThatCannotBeStartedIsLogged) {
  // The fake workspace's open fails, so both the new-window link and the person's navigation fail
  // to start the browser.
  fake.workspace.open_ok = false;
  open("wa-default");
  on_new_window(app, "wa-default", {"https://example.org/", true});
  EXPECT_FALSE(navigation_filter(app, {"https://example.org/", true, false, true}));
  const std::string text = log();
  EXPECT_NE(text.find("links: could not open the default browser"), std::string::npos) << text;
}

// While locked the windows are hidden: nothing a page does reaches the browser, nor is a
// data: file taken, and each refusal is logged.
TEST_F(LinkRouting, NothingReachesTheBrowserWhileLocked) {
  open("wa-default", false);
  lock_app();
  // A person's new-window request for another site is refused here only because of the lock. The
  // same request after the unlock reaches the browser.
  on_new_window(app, "wa-default", {"https://example.org/new", true});
  EXPECT_FALSE(navigation_filter(app, {"https://example.org/top", true, false, true}));
  EXPECT_FALSE(navigation_filter(app, {"data:text/html,hi", true, false, true}));
  EXPECT_TRUE(fake.workspace.opened.empty());
  unlock_now(app);
  on_new_window(app, "wa-default", {"https://example.org/new", true});
  EXPECT_EQ(fake.workspace.opened, std::vector<std::string>{"https://example.org/new"});
  const std::string text = log();
  const std::string refused = "links: a page's link to another site was refused while locked";
  std::size_t lines = 0;
  // Counts the refusal line. Two are expected, from the new-window link and the top-level
  // navigation. The data: refusal does not use this text.
  for (auto at = text.find(refused); at != std::string::npos; at = text.find(refused, at + 1)) ++lines;
  EXPECT_EQ(lines, 2u) << text;
}

TEST_F(LinkRouting, AMoveToAnotherSiteThatNoPersonStartedIsLogged) {
  open("wa-default");
  // Only url and top_level are set, so no person started this move: it is refused and logged.
  EXPECT_FALSE(navigation_filter(app, {"https://example.org/", true}));
  EXPECT_TRUE(fake.workspace.opened.empty());
  const std::string text = log();
  EXPECT_NE(text.find("links: a page's move to another site was refused; no click of the user started it"),
            std::string::npos) << text;
}

TEST_F(LinkRouting, OpenedLinksQueueInOrderForTheActiveWindowAndAnnounceOnce) {
  open("wa-default");
  open("wa-acct-1", false);
  // The active label chooses which open window receives opened URLs.
  app.active_label->set("wa-acct-1");
  // Of five URLs, the example.org address and the one with user info are dropped. The other three
  // queue in arrival order with a single announcement, and the window is shown and focused.
  on_run_event(app, {RunEvent::Kind::Opened,
                     {"whatsapp://send?phone=1", "https://example.org/", "whatsapp://user@x",
                      "https://chat.whatsapp.com/AbC", "whatsapp-consumer://send?phone=2"}});
  EXPECT_TRUE(visible("wa-acct-1"));
  EXPECT_TRUE(fake.windows.get("wa-acct-1").focused);
  EXPECT_EQ(evaluated("wa-acct-1"), std::vector{kEventScript});
  EXPECT_EQ(take("wa-acct-1"), Json::array({"whatsapp://send?phone=1", "https://chat.whatsapp.com/AbC",
                                            "whatsapp-consumer://send?phone=2"}));
  EXPECT_TRUE(fake.workspace.opened.empty());  // opened URLs never go to the browser

  // Operations are cleared so any show or focus from the next batch would appear. A batch with no
  // usable link causes none and evaluates nothing more.
  fake.windows.operations.clear();
  on_run_event(app, {RunEvent::Kind::Opened, {"https://example.org/", "mailto:x@y"}});
  EXPECT_TRUE(fake.windows.operations.empty());
  EXPECT_EQ(evaluated("wa-acct-1").size(), 1u);
}

TEST_F(LinkRouting, AnActiveLabelWithoutWindowSendsLinksToThePrimaryWindow) {
  open("wa-acct-2", false);
  // The active label names no window, so the links go to the primary window, here the only one
  // open.
  app.active_label->set("wa-removed");
  on_run_event(app, {RunEvent::Kind::Opened, {"whatsapp://send?phone=1"}});
  EXPECT_TRUE(visible("wa-acct-2"));
  EXPECT_EQ(evaluated("wa-acct-2"), std::vector{kEventScript});
  EXPECT_EQ(take("wa-acct-2"), Json::array({"whatsapp://send?phone=1"}));
}

TEST_F(LinkRouting, WhileLockedLinksWaitAndComeAfterTheUnlock) {
  open("wa-default", false);
  lock_app();
  on_run_event(app, {RunEvent::Kind::Opened, {"whatsapp://send?phone=1"}});
  // Both the opened URL and the new-window link wait in wa-default's queue. The lock window is
  // shown instead and nothing is announced.
  on_new_window(app, "wa-default", {"whatsapp://send?phone=2", true});
  EXPECT_TRUE(visible("lock"));
  EXPECT_FALSE(visible("wa-default"));
  EXPECT_TRUE(evaluated("wa-default").empty());
  // A refused take leaves the queue as it was, so after the unlock both links come out in arrival
  // order.
  EXPECT_EQ(take("wa-default"), Json::array());  // the page gets nothing while locked

  unlock_now(app);
  EXPECT_TRUE(visible("wa-default"));
  EXPECT_EQ(evaluated("wa-default"), std::vector{kEventScript});
  EXPECT_EQ(take("wa-default"), Json::array({"whatsapp://send?phone=1", "whatsapp://send?phone=2"}));
}

TEST_F(LinkRouting, FlushAnnouncesEveryWaitingWindowAndKeepsTheLinks) {
  open("wa-default", false);
  open("wa-acct-1", false);
  app.pending_links->push("wa-acct-1", "whatsapp://send?phone=1");
  // wa-gone has no window. The flush announces and shows only wa-acct-1, and since it takes
  // nothing both labels keep their links.
  app.pending_links->push("wa-gone", "whatsapp://send?phone=2");
  flush_pending_links(app);
  EXPECT_TRUE(visible("wa-acct-1"));
  EXPECT_FALSE(visible("wa-default"));
  EXPECT_EQ(evaluated("wa-acct-1"), std::vector{kEventScript});
  EXPECT_EQ(app.pending_links->labels(), (std::vector<std::string>{"wa-acct-1", "wa-gone"}));
}

TEST_F(LinkRouting, ReopenShowsThePrimaryWindowOnlyWhenNothingIsVisible) {
  open("wa-default", false);
  // A true third field reports visible windows, so Reopen shows nothing and Resumed never shows.
  // Reopen without visible windows shows the primary window, or the lock window while locked.
  on_run_event(app, {RunEvent::Kind::Reopen, {}, true});
  EXPECT_FALSE(visible("wa-default"));
  on_run_event(app, {RunEvent::Kind::Resumed, {}});
  EXPECT_FALSE(visible("wa-default"));
  on_run_event(app, {RunEvent::Kind::Reopen, {}, false});
  EXPECT_TRUE(visible("wa-default"));
  lock_app();
  on_run_event(app, {RunEvent::Kind::Reopen, {}, false});
  EXPECT_TRUE(visible("lock"));
}

TEST_F(LinkRouting, ConnectedApplicationEventsReachTheRouting) {
  open("wa-default", false);
  // Ties the fake application's callbacks to the routing, so the calls below act as the platform
  // would.
  connect_run_events(app);
  fake.application.opened_urls({"whatsapp://send?phone=1"});
  EXPECT_EQ(take("wa-default"), Json::array({"whatsapp://send?phone=1"}));
  ASSERT_TRUE(fake.application.resume);
  fake.application.resume();
  fake.windows.hide("wa-default");
  fake.application.reopen();
  EXPECT_TRUE(visible("wa-default"));
}

// Link texts never become script text: the only script evaluated is the fixed announcement.
TEST_F(LinkRouting, HostileLinkTextsNeverReachAnEvaluatedScript) {
  open("wa-default");
  const std::vector<std::string> hostile = {
      "whatsapp://send?text=it's \"quoted\"", "whatsapp://send?text=</script><script>alert(1)</script>",
      "whatsapp://send?text=\xE2\x80\xA8line", "whatsapp://send?text=\";alert(1)//",
      "https://wa.me/1?text=';alert(1)//"};
  on_run_event(app, {RunEvent::Kind::Opened, hostile});
  // Each hostile text also arrives as a person's new-window request, one announcement each.
  for (const auto& link : hostile) on_new_window(app, "wa-default", {link, true});
  lock_app();
  on_run_event(app, {RunEvent::Kind::Opened, hostile});
  unlock_now(app);
  const auto scripts = evaluated("wa-default");
  EXPECT_EQ(scripts, std::vector<std::string>(scripts.size(), kEventScript));
  // One announcement for the first batch, one per new-window link, and one at the unlock. The
  // batch opened while locked adds none until then.
  EXPECT_EQ(scripts.size(), 1u + hostile.size() + 1u);
  // Each text is queued three times: from the first batch, from its new-window request and from
  // the batch opened while locked.
  EXPECT_EQ(take("wa-default").size(), 3 * hostile.size());
}

TEST_F(LinkRouting, TakeRefusesSilentlyAndLeavesTheQueue) {
  open("wa-default");
  app.pending_links->push("wa-default", "whatsapp://send?phone=1");
  app.pending_links->push("settings", "whatsapp://send?phone=9");
  struct Case {
    const char* what;
    std::string label, page_url;
    bool locked;
  };
  const std::vector<Case> refusals = {
      {"settings window", "settings", "https://web.whatsapp.com/", false},
      {"not an account label", "wa", "https://web.whatsapp.com/", false},
      {"page on another site", "wa-default", "https://example.org/", false},
      {"web client over http", "wa-default", "http://web.whatsapp.com/", false},
      {"web client on another port", "wa-default", "https://web.whatsapp.com:8443/", false},
      {"error page", "wa-default", "about:blank", false},
      {"address unreadable", "wa-default", "", false},
      {"locked", "wa-default", "https://web.whatsapp.com/", true},
  };
  for (const auto& c : refusals) {
    // A true LockState means unlocked, so !c.locked locks only the last case. No refusal drains
    // the queue.
    app.lock = std::make_unique<LockState>(!c.locked);
    EXPECT_EQ(take(c.label, c.page_url), Json::array()) << c.what;
  }
  app.lock = std::make_unique<LockState>(true);
  // Path, query and fragment do not matter, only the origin. The entry queued under settings is
  // never returned.
  EXPECT_EQ(take("wa-default", "https://web.whatsapp.com/send?x#y"), Json::array({"whatsapp://send?phone=1"}));
  // take empties the label's queue, so a second call gets nothing.
  EXPECT_EQ(take("wa-default"), Json::array());
}

TEST(PendingLinksQueue, ConcurrentAddsKeepEveryLinkInEachWritersOrder) {
  PendingLinks links;
  constexpr int kThreads = 8, kEach = 2000;
  std::vector<std::thread> writers;
  for (int t = 0; t < kThreads; ++t)
    writers.emplace_back([&links, t] {
      // Odd writers push to wa-a and even ones to wa-b, each link being "t:i".
      for (int i = 0; i < kEach; ++i) links.push(t % 2 ? "wa-a" : "wa-b", std::to_string(t) + ":" + std::to_string(i));
    });
  for (auto& w : writers) w.join();
  std::map<int, int> next;
  std::size_t total = 0;
  for (const char* label : {"wa-a", "wa-b"}) {
    for (const auto& link : links.take(label)) {
      const int t = std::stoi(link.substr(0, link.find(':')));
      // next[t] follows each writer, so its links must come in rising i with none missing, however
      // the writers interleaved.
      EXPECT_EQ(std::stoi(link.substr(link.find(':') + 1)), next[t]++) << link;
      EXPECT_EQ(label, std::string(t % 2 ? "wa-a" : "wa-b"));
      ++total;
    }
  }
  EXPECT_EQ(total, std::size_t(kThreads * kEach));
  // Taking both labels removes them, so none remain.
  EXPECT_TRUE(links.labels().empty());
}

}  // namespace
