#include "app/setup_app.h"

#include <gtest/gtest.h>

#include "windows/windows_fixture.h"

using namespace orlenta;
using namespace orlenta::test;

namespace {

using Args = std::vector<std::string>;

TEST(SetupApp, ChoosesWhatToShowAtStart) {
  struct Case {
    const char* what;
    bool lock_configured, lock_on_launch, start_minimized_setting;
    Args args;
    bool accounts_visible;
    std::vector<std::string> others_visible;  // besides the account windows, sorted
    bool unlocked;
  };
  const std::vector<Case> cases = {
      {"plain start", false, false, false, {"orlenta-archive"}, true, {}, true},
      {"--minimized", false, false, false, {"orlenta-archive", "--minimized"}, false, {}, true},
      {"start minimized setting", false, false, true, {"orlenta-archive"}, false, {}, true},
      {"--settings over --archive", false, false, false, {"orlenta-archive", "--archive", "--settings"}, true,
       {"settings"}, true},
      {"--archive", false, false, false, {"orlenta-archive", "--archive"}, true, {"archive"}, true},
      {"minimized with --archive", false, false, false, {"orlenta-archive", "--minimized", "--archive"}, false,
       {"archive"}, true},
      {"locked at launch", true, true, false, {"orlenta-archive", "--settings", "--archive"}, false, {"lock"},
       false},
      {"locked and minimized", true, true, false, {"orlenta-archive", "--minimized"}, false, {}, false},
      {"locked by the setting", true, true, true, {"orlenta-archive"}, false, {}, false},
      {"lock without lock on launch", true, false, false, {"orlenta-archive"}, true, {}, true},
  };
  for (const auto& c : cases) {
    WindowsFixture f;
    write_accounts({account("default", 0), account("acct-1", 1)}, 2);
    write_settings(Settings{.start_minimized = c.start_minimized_setting});
    if (c.lock_configured) write_lock_config(true, false, c.lock_on_launch);
    setup_app(f.app, c.args);

    EXPECT_EQ(f.visible("wa-default"), c.accounts_visible) << c.what;
    EXPECT_EQ(f.visible("wa-acct-1"), c.accounts_visible) << c.what;
    std::vector<std::string> others;
    for (const auto& [label, w] : f.fake.windows.windows)
      if (w.visible && label.rfind("wa-", 0) != 0) others.push_back(label);
    EXPECT_EQ(others, c.others_visible) << c.what;
    ASSERT_TRUE(f.app.lock) << c.what;
    EXPECT_EQ(f.app.lock->unlocked(), c.unlocked) << c.what;
    EXPECT_TRUE(f.fake.tray.exists("main-tray")) << c.what;
    EXPECT_EQ(f.fake.tray.menu.front().id, "acct:default") << c.what;
  }
}

TEST(SetupApp, GivesEveryAccountButDefaultAStoreIdentifierAndSavesIt) {
  WindowsFixture f;
  write_accounts({Account{"default", "WhatsApp", 0, std::nullopt}, Account{"acct-1", "Work", 1, std::nullopt}}, 2);
  setup_app(f.app, {"orlenta-archive"});
  const AccountsFile file = load_accounts_file();
  EXPECT_FALSE(file.accounts.at(0).store_uuid);
  ASSERT_TRUE(file.accounts.at(1).store_uuid);
  EXPECT_EQ(f.fake.windows.get("wa-acct-1").spec.data_store_id, store_uuid_text(*file.accounts.at(1).store_uuid));
  EXPECT_EQ(f.fake.windows.get("wa-default").spec.data_store_id, std::nullopt);
}

TEST(SetupApp, EndsWhenAWindowOrTheTrayCannotBeMade) {
  {
    WindowsFixture f;
    std::filesystem::remove(f.share / "resources/chat-list.js");
    EXPECT_THROW(setup_app(f.app, {"orlenta-archive"}), std::runtime_error);
    EXPECT_FALSE(f.fake.tray.exists("main-tray"));
  }
  {
    WindowsFixture f;
    f.fake.tray.fail_create = true;
    EXPECT_THROW(setup_app(f.app, {"orlenta-archive"}), std::runtime_error);
  }
}

}  // namespace
