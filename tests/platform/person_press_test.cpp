// A person's press counted once, for the document it went to; what the page tells of what it
// starts itself, read from its hostile text and kept only briefly.
#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "linux/page_notes.h"
#include "linux/page_watch_script.h"
#include "linux/person_press.h"
#include "util/url_scheme.h"

namespace orlenta::linux_platform {
namespace {

using Clock = PersonPress::Clock;
using Starter = PersonPress::Starter;
using std::chrono::milliseconds;

constexpr std::uint16_t kEnter = 36, kSpace = 65, kTab = 23;

struct Press : ::testing::Test {
  PersonPress press;
  Clock::time_point t0 = Clock::now();
  Clock::time_point at(int ms) { return t0 + milliseconds(ms); }
  // A key typed at `ms` (its X time stamp the same number).
  void type(std::uint16_t code, int ms, bool activating = true) {
    press.key_pressed(static_cast<std::uint32_t>(ms), code, activating, at(ms));
    press.key_released(static_cast<std::uint32_t>(ms + 5), code, at(ms + 5));
  }
};

TEST_F(Press, AKeyCountsOnceForTheDocumentThatHadTheFocusWithinTheEnginesGesture) {
  struct Case {
    const char* what;
    bool in_frame;        // where the focus was when the key went down
    Starter starter;      // who the page says started the navigation
    bool clicked_itself;  // the engine named a button
    int after_ms;         // when the navigation is asked about
    bool counts;
  };
  const Case cases[] = {
      {"the page's own navigation on a key in the page", false, Starter::Page, false, 100, true},
      {"a frame's navigation on a key in the page", false, Starter::Unknown, false, 100, false},
      {"a frame's navigation on a key in a frame", true, Starter::Unknown, false, 100, true},
      {"the page's navigation on a key in a frame", true, Starter::Page, false, 100, false},
      {"a window the page's script opens on a key in the page", false, Starter::PageWindow, false, 100, true},
      {"the page's link the key itself activates (the engine names a button)", false, Starter::Page, true, 100, true},
      {"after the engine's gesture", false, Starter::Page, false, 1100, false},
  };
  for (const Case& c : cases) {
    PersonPress press;
    press.focus_moved(c.in_frame);
    press.key_pressed(1, kEnter, true, at(0));
    EXPECT_EQ(press.take(c.clicked_itself, c.starter, at(c.after_ms)), c.counts) << c.what;
    EXPECT_FALSE(press.take(c.clicked_itself, c.starter, at(c.after_ms))) << c.what << ": counted twice";
  }
}

TEST_F(Press, APointersPressCountsOnlyForTheLinkItLandedOnOrAWindowThePageOpens) {
  for (const auto& [clicked_itself, starter, counts] :
       {std::tuple{true, Starter::Unknown, true}, std::tuple{false, Starter::Unknown, false},
        std::tuple{false, Starter::Page, false}, std::tuple{false, Starter::PageWindow, true}}) {
    PersonPress press;
    press.button_pressed(at(0));
    press.button_released(at(9000));  // the click happens on release
    EXPECT_EQ(press.take(clicked_itself, starter, at(18000)), counts) << clicked_itself << int(starter);
  }
  press.button_pressed(at(0));
  EXPECT_FALSE(press.take(true, Starter::Unknown, at(10001)));
}

TEST_F(Press, AHeldKeyIsOnePressAndAKeyHandedBackIsTheSameKey) {
  // Repeats without releases; then the engine hands an unhandled key back, also after its
  // release; then repeats as release and press at one moment, where the X server cannot tell
  // repeats itself.
  press.key_pressed(100, kEnter, true, at(0));
  EXPECT_TRUE(press.take(false, Starter::Page, at(10)));
  for (int ms = 500; ms <= 900; ms += 40) press.key_pressed(static_cast<std::uint32_t>(100 + ms), kEnter, true, at(ms));
  press.key_pressed(100, kEnter, true, at(950));
  press.key_released(1000, kEnter, at(960));
  press.key_pressed(100, kEnter, true, at(970));
  EXPECT_FALSE(press.take(false, Starter::Page, at(980)));

  press.key_pressed(2000, kSpace, true, at(2000));
  EXPECT_TRUE(press.take(false, Starter::Page, at(2010)));
  for (std::uint32_t t = 2500; t <= 2900; t += 40) {
    press.key_released(t, kSpace, at(t));
    press.key_pressed(t, kSpace, true, at(t));
  }
  EXPECT_FALSE(press.take(false, Starter::Page, at(2910)));
  // A repeat the engine hands back late, once the key is up: still the key held before.
  press.key_released(2950, kSpace, at(2950));
  press.key_pressed(2540, kSpace, true, at(2960));
  EXPECT_FALSE(press.take(false, Starter::Page, at(2970)));
  // The window lost the keyboard while a key was down, and its release never came: its
  // next press is a new one.
  press.key_pressed(3000, kSpace, true, at(3000));
  EXPECT_TRUE(press.take(false, Starter::Page, at(3010)));
  press.keys_lost();
  press.key_pressed(3500, kSpace, true, at(3500));
  EXPECT_TRUE(press.take(false, Starter::Page, at(3510)));
}

TEST_F(Press, AnyLaterKeyClickOrMoveOfTheFocusEndsAnUnusedKey) {
  type(kEnter, 0);
  type(kTab, 100, false);
  EXPECT_FALSE(press.take(false, Starter::Page, at(200)));

  type(kEnter, 1000);
  press.button_pressed(at(1100));
  EXPECT_FALSE(press.take(false, Starter::Page, at(1200)));

  // A key in a frame, then the focus moves to the page: the frame's navigation gets nothing.
  press.focus_moved(true);
  type(kEnter, 2000);
  press.focus_moved(false);
  EXPECT_FALSE(press.take(false, Starter::Unknown, at(2100)));
  press.focus_moved(true);
  type(kEnter, 3000);
  press.focus_moved(true);  // no move
  EXPECT_TRUE(press.take(false, Starter::Unknown, at(3100)));

  // A space activates on its release: its gesture is counted from there.
  press.key_pressed(4000, kSpace, true, at(4000));
  press.key_released(5500, kSpace, at(5500));
  EXPECT_TRUE(press.take(false, Starter::Unknown, at(6000)));
}

// The page answers where its focus was as the key went down: a page that never had the focus
// itself tells nothing when a frame takes it, so only that answer puts the key in the frame.
TEST_F(Press, AKeyBelongsWhereThePageFoundTheFocusAsItWentDown) {
  const auto first = press.key_pressed(0, kEnter, true, at(0));
  ASSERT_TRUE(first);
  press.focus_found(*first, true);
  EXPECT_FALSE(press.take(false, Starter::Page, at(100)));
  EXPECT_TRUE(press.take(false, Starter::Unknown, at(100)));
  // The next key goes where the focus was found; an answer for an older key changes nothing.
  press.key_released(5, kEnter, at(5));
  const auto second = press.key_pressed(1000, kEnter, true, at(1000));
  ASSERT_TRUE(second);
  press.focus_found(*first, false);
  EXPECT_TRUE(press.take(false, Starter::Unknown, at(1100)));
  // Keys that make no press ask nothing.
  EXPECT_FALSE(press.key_pressed(1000, kEnter, true, at(1000)));
  EXPECT_FALSE(press.key_pressed(2000, kTab, false, at(2000)));
}

TEST(PageNotes, EachNoteIsTakenOnceAndOnlyWhileItLasts) {
  PageNotes notes(std::chrono::seconds(2), 3);
  const auto t0 = Clock::now();
  notes.add("a", t0);
  notes.add("a", t0);
  EXPECT_TRUE(notes.take("a", t0));
  EXPECT_TRUE(notes.take("a", t0));
  EXPECT_FALSE(notes.take("a", t0));
  notes.add("old", t0);
  EXPECT_FALSE(notes.take("old", t0 + std::chrono::milliseconds(2001)));
  // A page that says much keeps only its latest notes.
  for (const char* key : {"1", "2", "3", "4"}) notes.add(key, t0);
  EXPECT_FALSE(notes.take("1", t0));
  EXPECT_TRUE(notes.take("4", t0));
}

TEST(PageWatchReport, OnlyWellFormedReportsAreRead) {
  using Kind = PageWatchReport::Kind;
  const auto page = read_page_watch_report(R"({"page":"https://web.whatsapp.com/send?phone=1"})");
  ASSERT_TRUE(page);
  EXPECT_EQ(page->kind, Kind::Page);
  EXPECT_EQ(page->key, "https://web.whatsapp.com/send?phone=1");
  const auto focus = read_page_watch_report(R"({"focus":"frame"})");
  ASSERT_TRUE(focus);
  EXPECT_EQ(focus->kind, Kind::Focus);
  EXPECT_TRUE(focus->in_frame);
  EXPECT_EQ(read_page_watch_report(R"({"opens_script":"about:blank"})")->kind, Kind::OpensScript);
  const auto step = read_page_watch_report(R"({"traverse":"-2"})");
  ASSERT_TRUE(step);
  EXPECT_EQ(step->kind, Kind::Traverse);
  EXPECT_EQ(step->steps, -2);
  for (const std::string& text : std::vector<std::string>{
           "", "null", "[]", R"({"page":1})", R"({"focus":"elsewhere"})", R"({"page":"a","frame":"b"})",
           R"({"other":"x"})", R"({"traverse":"back"})", R"({"traverse":""})", R"({"traverse":"0"})",
           R"({"traverse":"1001"})", R"({"traverse":"-1 "})", R"({"page":"x")", "{\"page\":\"" + std::string(9000, 'a') + "\"}"})
    EXPECT_FALSE(read_page_watch_report(text)) << text.substr(0, 40);
}

TEST(PageWatchReport, ANewWindowIsKnownByItsAddressUpToItsQuery) {
  EXPECT_EQ(new_window_key("https://example.org/a?b=1#c"), "https://example.org/a");
  EXPECT_EQ(new_window_key("https://example.org/a#c?d"), "https://example.org/a");
  EXPECT_EQ(new_window_key("about:blank"), "about:blank");
  const std::string long_address = "data:text/plain," + std::string(100000, 'a') + "?q";
  EXPECT_EQ(new_window_key(long_address), url_key(long_address.substr(0, long_address.size() - 2)));
}

}  // namespace
}  // namespace orlenta::linux_platform
