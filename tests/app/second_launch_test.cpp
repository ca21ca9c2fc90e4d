#include "app/second_launch.h"

#include <gtest/gtest.h>

#include "windows/windows_fixture.h"

using namespace orlenta;
using namespace orlenta::test;

namespace {

using Args = std::vector<std::string>;

struct Launch : WindowsFixture {
  Launch() {
    platform::WindowSpec spec;
    spec.label = "wa-default";
    fake.windows.create(spec);
  }
  std::vector<std::string> visible_windows() {
    std::vector<std::string> out;
    for (const auto& [label, w] : fake.windows.windows)
      if (w.visible) out.push_back(label);
    return out;
  }
};

TEST(SecondLaunch, TheFirstSwitchByPriorityDecides) {
  struct Case {
    Args args;
    bool locked;
    bool active_visible;
    std::vector<std::string> visible;  // sorted
  };
  const std::vector<Case> cases = {
      {{"/bin/orlenta-archive", "--archive", "--settings"}, false, false, {"settings"}},
      {{"/bin/orlenta-archive", "--toggle", "--archive"}, false, false, {"archive"}},
      {{"/bin/orlenta-archive", "--settings"}, true, false, {"lock"}},
      {{"/bin/orlenta-archive", "--archive"}, true, false, {"lock"}},
      {{"/bin/orlenta-archive", "--minimized", "--toggle"}, false, true, {}},
      {{"/bin/orlenta-archive", "--toggle"}, false, false, {"wa-default"}},
      {{"/bin/orlenta-archive", "--minimized"}, false, false, {}},
      {{"/bin/orlenta-archive"}, false, false, {"wa-default"}},
      {{}, false, false, {"wa-default"}},
      {{"/bin/orlenta-archive", "/home/u/file.txt", "--SETTINGS"}, false, false, {"wa-default"}},
      {{"/bin/orlenta-archive"}, true, false, {"lock"}},
  };
  for (const auto& c : cases) {
    Launch f;
    f.fake.windows.get("wa-default").visible = c.active_visible;
    if (c.locked) f.lock_app();
    on_second_instance(f.app, c.args, "/tmp");
    std::string what;
    for (const auto& a : c.args) what += a + " ";
    EXPECT_EQ(f.visible_windows(), c.visible) << what << (c.locked ? "(locked)" : "");
    if (c.locked) {
      EXPECT_FALSE(f.fake.windows.exists("settings") || f.fake.windows.exists("archive")) << what;
    }
  }
}

TEST(SecondLaunch, ToggleHidesTheVisibleActiveWindowAndBringsItBack) {
  Launch f;
  on_second_instance(f.app, {"/bin/orlenta-archive", "--toggle"}, "/");
  EXPECT_FALSE(f.visible("wa-default"));
  on_second_instance(f.app, {"/bin/orlenta-archive", "--toggle"}, "/");
  EXPECT_TRUE(f.visible("wa-default"));
}

TEST(GlobalShortcut, APressAndReleaseToggleOnce) {
  Launch f;
  global_shortcut_handler(f.app, true);
  global_shortcut_handler(f.app, false);
  EXPECT_FALSE(f.visible("wa-default"));
  global_shortcut_handler(f.app, true);
  EXPECT_TRUE(f.visible("wa-default"));
}

}  // namespace
