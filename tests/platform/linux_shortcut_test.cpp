/*
 * Tests a global keyboard shortcut on a live X display: when the desktop session blocks the grab,
 * that a grabbed combination reaches the handler as a press, that bad accelerator text returns the
 * parser's message, and that a combination another client holds is refused. The suite first
 * switches to a private session bus and opens a GTK display. Key presses are synthesised with
 * xdotool, and their effects are awaited with wait_until.
 */
#include "linux/linux_shortcut.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include "session_services.h"

namespace orlenta::linux_platform {
namespace {

using test::run_serving;
using test::wait_until;

class LinuxShortcutTest : public ::testing::Test {
 protected:
  // Runs once before the suite's tests; without a display the setup fails with "no display" rather
  // than crashing later in GTK calls.
  static void SetUpTestSuite() {
    test::use_private_session_bus();
    ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "no display";
  }
  static void press(const std::string& keys) {
    // A nonzero exit of xdotool fails the test here, so a missing tool is not mistaken for an
    // ignored key.
    ASSERT_EQ(run_serving({"xdotool", "key", keys}).status, 0);
  }
};

// On an X11 display the session decides: a Wayland one (XWayland's display) blocks the grab.
TEST_F(LinuxShortcutTest, BlockedOnlyInAWaylandSession) {
  struct Case {
    const char* session_type;    // XDG_SESSION_TYPE; none: unset
    const char* wayland_socket;  // WAYLAND_DISPLAY; none: unset
    bool blocked;
  };
  // For example, {"x11", "wayland-1", true} shows that a set WAYLAND_DISPLAY outweighs an x11
  // session type, while {"tty", "", false} shows that an empty socket name does not count as
  // Wayland.
  const Case cases[] = {
      {nullptr, nullptr, false}, {"x11", nullptr, false}, {"tty", "", false},
      {"wayland", nullptr, true}, {nullptr, "wayland-0", true}, {"x11", "wayland-1", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.session_type ? c.session_type : "-") + " " + (c.wayland_socket ? c.wayland_socket : "-"));
    // Both variables are set or unset on every case, so nothing carries over from the case before;
    // nullptr means unset, not empty.
    for (const auto& [name, value] : {std::pair{"XDG_SESSION_TYPE", c.session_type}, {"WAYLAND_DISPLAY", c.wayland_socket}}) {
      if (value) ::setenv(name, value, 1);
      else ::unsetenv(name);
    }
    // A fresh object is built only after the environment is set for the case.
    EXPECT_EQ(LinuxShortcut().blocked_by_desktop(), c.blocked);
  }
  ::unsetenv("XDG_SESSION_TYPE");
  ::unsetenv("WAYLAND_DISPLAY");
}

TEST_F(LinuxShortcutTest, GrabbedCombinationFiresThePressHandler) {
  LinuxShortcut shortcut;
  std::vector<bool> events;
  shortcut.set_handler([&](bool pressed) { events.push_back(pressed); });
  // std::nullopt means the grab succeeded; any error comes back as text.
  ASSERT_EQ(shortcut.register_accelerator("CmdOrCtrl+Shift+W"), std::nullopt);
  press("ctrl+shift+w");
  ASSERT_TRUE(wait_until([&] { return !events.empty(); }));
  EXPECT_EQ(events, std::vector<bool>{true});

  // After unregistering, the old combination is free: pressing it and then a newly
  // registered one reports only the new one (X delivers the two presses in order).
  ASSERT_EQ(shortcut.unregister_all(), std::nullopt);
  ASSERT_EQ(shortcut.register_accelerator("Alt+F7"), std::nullopt);
  events.clear();
  press("ctrl+shift+w");
  press("alt+F7");
  ASSERT_TRUE(wait_until([&] { return !events.empty(); }));
  // Exactly one true event: the freed Ctrl+Shift+W adds nothing, and Alt+F7 reports its press.
  EXPECT_EQ(events, std::vector<bool>{true});
  shortcut.unregister_all();
}

TEST_F(LinuxShortcutTest, BadTextIsTheParserError) {
  LinuxShortcut shortcut;
  // The parser's message is returned word for word, quotes included.
  EXPECT_EQ(shortcut.register_accelerator("CmdOrCtrl+Shift+Foo"), "unknown key or modifier \"Foo\"");
  EXPECT_EQ(shortcut.register_accelerator("CmdOrCtrl+Shift"), "accelerator \"CmdOrCtrl+Shift\" has no key");
}

TEST_F(LinuxShortcutTest, CombinationHeldByAnotherClientIsRefused) {
  // Another X client grabs the combination first.
  test::ChildProcess other(
      {test::python_with_gi(), "-c",
       "import gi, sys\n"
       "gi.require_version('Gtk', '3.0'); gi.require_version('Keybinder', '3.0')\n"
       "from gi.repository import Gtk, Keybinder\n"
       "Gtk.init([]); Keybinder.init()\n"
       "print('ready' if Keybinder.bind('<Control><Alt>k', lambda *a: None) else 'failed', flush=True)\n"
       "Gtk.main()\n"},
      G_SUBPROCESS_FLAGS_STDOUT_PIPE);
  // Waits for the child's grab to exist before trying our own; a "failed" line stops the test
  // here.
  ASSERT_EQ(other.read_line(), "ready");
  LinuxShortcut shortcut;
  const auto error = shortcut.register_accelerator("Ctrl+Alt+K");
  ASSERT_TRUE(error);
  EXPECT_EQ(*error, "the key combination Ctrl+Alt+K could not be grabbed");
}

}  // namespace
}  // namespace orlenta::linux_platform
