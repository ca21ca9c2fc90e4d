#include "accounts/account_commands.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <limits>
#include <thread>

#include "accounts/webdata_dir.h"
#include "windows/windows_fixture.h"

using namespace orlenta;
using namespace orlenta::test;

namespace {

constexpr std::uint32_t kMax = std::numeric_limits<std::uint32_t>::max();

struct Commands : WindowsFixture {
  Commands() { register_account_commands(app.commands); }

  Json run(const std::string& label, const std::string& command, Json args = Json::object()) {
    return app.commands.find(command)->handler(app, call_from(label, command, std::move(args)));
  }
  // The error text the command answers, or "" when it succeeds.
  std::string error(const std::string& label, const std::string& command, Json args = Json::object()) {
    try {
      run(label, command, std::move(args));
      return "";
    } catch (const CommandError& e) {
      return e.what();
    }
  }
  std::vector<std::pair<std::string, std::string>> menu() {
    std::vector<std::pair<std::string, std::string>> out;
    for (const auto& i : fake.tray.menu) out.emplace_back(i.id, i.text);
    return out;
  }
  void make_tray() { fake.tray.id = "main-tray"; }
};

struct AccountCommands : Commands, ::testing::Test {};

TEST(AccountCommandsTable, AnswerTheirErrorTexts) {
  struct Case {
    const char* what;
    std::function<void(Commands&)> setup;
    const char* label;
    const char* command;
    Json args;
    std::string expected;
  };
  auto two_accounts = [](Commands&) { write_accounts({account("default", 0), account("acct-1", 1)}); };
  auto locked = [](Commands& f) { f.lock_app(); };
  auto nothing = [](Commands&) {};
  const std::vector<Case> cases = {
      {"account window lists", nothing, "wa-default", "list_accounts", {}, "forbidden"},
      {"account window adds", nothing, "wa-x", "add_account", {{"name", "A"}}, "forbidden"},
      {"forbidden before locked", locked, "wa-default", "remove_account", {{"id", "a"}}, "forbidden"},
      {"locked add", locked, "settings", "add_account", {{"name", "A"}}, "locked"},
      {"locked open_archive", locked, "archive", "open_archive", {}, "locked"},
      {"locked list", locked, "settings", "list_accounts", {}, "locked"},
      {"arguments before caller", nothing, "wa-default", "add_account", {},
       "invalid args `name` for command `add_account`: command add_account missing required key name"},
      {"no per-account stores", [](Commands& f) { f.fake.workspace.per_account_stores = false; },
       "settings", "add_account", {{"name", "A"}}, "Multiple accounts require macOS 14 or newer."},
      {"blank name", nothing, "settings", "add_account", {{"name", " \t\u3000\u00a0 "}},
       "account name cannot be empty"},
      {"blank rename", two_accounts, "settings", "rename_account", {{"id", "acct-1"}, {"name", "\n"}},
       "account name cannot be empty"},
      {"rename unknown", two_accounts, "settings", "rename_account", {{"id", "nope"}, {"name", "N"}},
       "unknown account: nope"},
      {"rename matches the id exactly", two_accounts, "archive", "rename_account",
       {{"id", "ACCT-1"}, {"name", "N"}}, "unknown account: ACCT-1"},
      {"remove last before lookup", nothing, "settings", "remove_account", {{"id", "nope"}},
       "cannot remove the last account"},
      {"remove unknown", two_accounts, "settings", "remove_account", {{"id", "nope"}},
       "unknown account: nope"},
      {"open unknown", two_accounts, "settings", "open_account", {{"id", "x"}}, "unknown account: x"},
      {"set_unread from settings is ignored", nothing, "settings", "set_unread", {{"title", "(3)"}}, ""},
      {"set_unread ignores the lock", locked, "wa-default", "set_unread", {{"title", "(3)"}}, ""},
  };
  for (const auto& c : cases) {
    Commands f;
    c.setup(f);
    EXPECT_EQ(f.error(c.label, c.command, c.args), c.expected) << c.what;
  }
}

TEST_F(AccountCommands, AddAccountTrimsTheNameTakesTheCounterAndOpensAVisibleWindow) {
  make_tray();
  write_accounts({account("default", 0), account("acct-2", 5)}, 7);
  const Json view = run("settings", "add_account", {{"name", "  Work\u3000"}});
  EXPECT_EQ(view.dump(), R"({"id":"acct-7","name":"Work","order":6,"unread":0,"open":true})");

  const AccountsFile file = load_accounts_file();
  EXPECT_EQ(file.next_seq, 8u);
  ASSERT_EQ(file.accounts.size(), 3u);
  EXPECT_EQ(file.accounts.back().name, "Work");
  ASSERT_TRUE(file.accounts.back().store_uuid);
  ASSERT_TRUE(fake.windows.exists("wa-acct-7"));
  EXPECT_TRUE(visible("wa-acct-7"));
  EXPECT_EQ(fake.windows.get("wa-acct-7").spec.data_store_id, store_uuid_text(*file.accounts.back().store_uuid));
  EXPECT_EQ(fake.tray.menu.front().id, "acct:default");
  EXPECT_EQ(fake.tray.menu.at(2).text, "Work");
}

TEST_F(AccountCommands, AddAccountOnAnEmptyListTakesOrderZero) {
  write_accounts({}, 1);
  EXPECT_EQ(run("settings", "add_account", {{"name", "A"}})["order"], 0);
}

TEST(AccountCommandsTable, AddAccountNeverOverflowsTheCounterOrTheOrder) {
  struct Case {
    const char* what;
    std::vector<Account> accounts;
    std::uint32_t next_seq;
    std::string expected_id;  // empty: refused
    std::uint32_t expected_next_seq;
  };
  const std::vector<Case> cases = {
      {"last usable number", {account("default", 0)}, kMax - 1, "acct-4294967294", kMax},
      {"exhausted counter", {account("default", 0)}, kMax, "", 0},
      {"taken ids are skipped", {account("default", 0), account("acct-3", 1), account("acct-4", 2)}, 3,
       "acct-5", 6},
      {"skipping runs into the end", {account("default", 0), account("acct-4294967294", 1)}, kMax - 1, "", 0},
      {"largest order", {account("default", 0), account("acct-1", kMax)}, 2, "", 0},
  };
  for (const auto& c : cases) {
    Commands f;
    write_accounts(c.accounts, c.next_seq);
    const std::string before = serialize_accounts_file(load_accounts_file());
    if (c.expected_id.empty()) {
      EXPECT_EQ(f.error("settings", "add_account", {{"name", "A"}}), "account limit reached") << c.what;
      EXPECT_EQ(serialize_accounts_file(load_accounts_file()), before) << c.what;
      EXPECT_TRUE(f.fake.windows.created.empty()) << c.what;
    } else {
      EXPECT_EQ(f.run("settings", "add_account", {{"name", "A"}})["id"], c.expected_id) << c.what;
      EXPECT_EQ(load_accounts_file().next_seq, c.expected_next_seq) << c.what;
    }
  }
}

TEST_F(AccountCommands, AddAccountWhoseWindowFailsKeepsTheSavedAccountAndTheOldMenu) {
  make_tray();
  fake.windows.fail_create = "web view could not be made";
  EXPECT_EQ(error("settings", "add_account", {{"name", "A"}}), "web view could not be made");
  EXPECT_EQ(load_accounts_file().accounts.size(), 2u);
  EXPECT_EQ(fake.tray.menu_builds, 0);
}

TEST_F(AccountCommands, AddAccountThatCannotSaveOpensNothing) {
  std::filesystem::create_directories(accounts_file_path());  // a folder where the file belongs
  EXPECT_NE(error("settings", "add_account", {{"name", "A"}}), "");
  EXPECT_TRUE(fake.windows.created.empty());
}

TEST_F(AccountCommands, ListAccountsSortsStablyAndReportsUnreadAndOpenWindows) {
  write_accounts({account("e", 5), account("a", 1), account("b", 1)});
  app.unread_counts->set("b", 4);
  app.unread_counts->set("gone", 9);
  run("settings", "open_account", {{"id", "a"}});
  fake.windows.hide("wa-a");  // hidden by close to tray: still open
  EXPECT_EQ(run("archive", "list_accounts").dump(),
            R"([{"id":"a","name":"a","order":1,"unread":0,"open":true},)"
            R"({"id":"b","name":"b","order":1,"unread":4,"open":false},)"
            R"({"id":"e","name":"e","order":5,"unread":0,"open":false}])");
}

TEST_F(AccountCommands, RenameAccountStoresTheTrimmedNameAndRebuildsTheMenu) {
  make_tray();
  write_accounts({account("default", 0), account("acct-1", 1)});
  EXPECT_EQ(run("settings", "rename_account", {{"id", "acct-1"}, {"name", " Home "}}), nullptr);
  EXPECT_EQ(load_accounts_file().accounts.at(1).name, "Home");
  EXPECT_EQ(menu().at(1), std::make_pair(std::string("acct:acct-1"), std::string("Home")));
}

TEST_F(AccountCommands, RemoveAccountDeletesItsSessionWindowAndUnreadCount) {
  make_tray();
  const Account keep = account("acct-1", 1), gone = account("acct-2", 2);
  write_accounts({account("default", 0), keep, gone});
  for (const auto& a : {keep, gone}) {
    test::write_text(*account_webdata_dir(*a.store_uuid) / "cookies.sqlite", "session");
    run("settings", "open_account", {{"id", a.id}});
  }
  run("wa-acct-1", "set_unread", {{"title", "(2) WhatsApp"}});
  run("wa-acct-2", "set_unread", {{"title", "(5) WhatsApp"}});
  EXPECT_EQ(fake.tray.title, "7");

  EXPECT_EQ(run("settings", "remove_account", {{"id", "acct-2"}}), nullptr);
  // The window goes first; its store once the engine has let go of it, not before.
  const auto& done = fake.windows.operations;
  const std::string store = store_uuid_text(*gone.store_uuid);
  ASSERT_EQ(std::vector<std::string>(done.end() - 2, done.end()),
            (std::vector<std::string>{"destroy wa-acct-2", "release " + store}));
  EXPECT_TRUE(std::filesystem::exists(*account_webdata_dir(*gone.store_uuid) / "cookies.sqlite"));
  ASSERT_EQ(fake.windows.pending_releases.size(), 1u);
  fake.windows.pending_releases[0]();
  // Removed on the blocking-work pool.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (std::filesystem::exists(*account_webdata_dir(*gone.store_uuid)) && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_FALSE(std::filesystem::exists(*account_webdata_dir(*gone.store_uuid)));
  EXPECT_TRUE(std::filesystem::exists(*account_webdata_dir(*keep.store_uuid) / "cookies.sqlite"));
  EXPECT_FALSE(fake.windows.exists("wa-acct-2"));
  EXPECT_EQ(app.unread_counts->snapshot().count("acct-2"), 0u);
  EXPECT_EQ(fake.tray.title, "2");
  EXPECT_EQ(fake.tray.tooltip, "2 unread — WhatsApp");
  EXPECT_EQ(load_accounts_file().accounts.size(), 2u);
}

TEST_F(AccountCommands, RemoveAccountKeepsASessionAnotherAccountStillNames) {
  Account a = account("acct-1", 1), b = account("acct-2", 2);
  b.store_uuid = a.store_uuid;
  write_accounts({account("default", 0), a, b});
  test::write_text(*account_webdata_dir(*a.store_uuid) / "cookies.sqlite", "session");
  run("settings", "remove_account", {{"id", "acct-2"}});
  EXPECT_TRUE(std::filesystem::exists(*account_webdata_dir(*a.store_uuid) / "cookies.sqlite"));
}

TEST_F(AccountCommands, RemoveAccountDeletesNothingThroughALinkedWebdataFolder) {
  const Account a = account("acct-1", 1);
  write_accounts({account("default", 0), a, account("acct-2", 2)});
  const auto dir = *account_webdata_dir(*a.store_uuid);
  const auto outside = dir.parent_path().parent_path().parent_path() / "elsewhere";
  test::write_text(outside / dir.filename() / "cookies.sqlite", "not ours");
  std::filesystem::create_directory_symlink(outside, dir.parent_path());
  EXPECT_EQ(run("settings", "remove_account", {{"id", "acct-1"}}), nullptr);
  EXPECT_TRUE(std::filesystem::exists(outside / dir.filename() / "cookies.sqlite"));
  EXPECT_EQ(load_accounts_file().accounts.size(), 2u);
}

TEST_F(AccountCommands, OpenAccountRevealsAHiddenWindowAndMakesItActive) {
  write_accounts({account("default", 0), account("acct-1", 1)});
  run("settings", "open_account", {{"id", "acct-1"}});
  auto& w = fake.windows.get("wa-acct-1");
  w.visible = false;
  w.minimized = true;
  w.focused = false;
  app.active_label->set("wa-default");

  run("settings", "open_account", {{"id", "acct-1"}});
  EXPECT_EQ(fake.windows.created.size(), 1u);
  EXPECT_TRUE(w.visible);
  EXPECT_FALSE(w.minimized);
  EXPECT_TRUE(w.focused);
  EXPECT_EQ(app.active_label->get(), "wa-acct-1");
}

TEST_F(AccountCommands, OpenArchiveShowsTheArchiveWindow) {
  EXPECT_EQ(run("settings", "open_archive"), nullptr);
  EXPECT_TRUE(fake.windows.exists("archive"));
}

TEST_F(AccountCommands, SetUnreadShowsTheTotalAndSaturates) {
  make_tray();
  write_accounts({account("default", 0), account("acct-1", 1)});
  run("wa-default", "set_unread", {{"title", "(2) WhatsApp"}});
  run("wa-acct-1", "set_unread", {{"title", "WhatsApp"}});
  EXPECT_EQ(fake.tray.title, "2");
  EXPECT_EQ(fake.tray.tooltip, "2 unread — WhatsApp");
  EXPECT_EQ(fake.tray.icon, platform::TrayIconImage::Unread);
  EXPECT_EQ(menu().at(0).second, "default (2)");
  EXPECT_EQ(menu().at(1).second, "acct-1");

  run("wa-acct-1", "set_unread", {{"title", "(4294967295) WhatsApp"}});
  EXPECT_EQ(fake.tray.title, "4294967295");

  run("wa-default", "set_unread", {{"title", "WhatsApp"}});
  run("wa-acct-1", "set_unread", {{"title", "WhatsApp"}});
  EXPECT_EQ(fake.tray.title, std::nullopt);
  EXPECT_EQ(fake.tray.tooltip, "WhatsApp");
  EXPECT_EQ(fake.tray.icon, platform::TrayIconImage::Normal);
  EXPECT_EQ(app.unread_counts->snapshot().size(), 2u);  // zero counts stay in the map
}

}  // namespace
