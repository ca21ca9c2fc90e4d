/*
 * Tests the app-lock settings file app-lock.json, which save_app_lock_config writes under the
 * temporary home's data folder in a fixed pretty-printed form and load_app_lock_config reads back.
 * Each test makes its own TempHome, so both functions see a fresh folder. Loading is strict: a
 * missing file or missing keys give the defaults, but a wrong type, an out-of-range number, a
 * repeated known key, trailing text or a broken structure makes the whole file read as
 * AppLockConfig{}. A failed save throws std::runtime_error carrying the OS error text and leaves
 * the old file in place with no extra entries.
 */
#include "lock/app_lock_config.h"

#include <fstream>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "support/file_text.h"
#include "support/other_user.h"
#include "support/temp_home.h"

using namespace orlenta;
namespace fs = std::filesystem;

namespace {

// Writes the text byte for byte after creating the parent folders, so a test can plant any
// content, well formed or not.
void write_raw(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

using orlenta::test::file_text;

// Compares every field the file stores; used both for round trips and to check that damaged files
// fall back to the defaults.
bool same(const AppLockConfig& a, const AppLockConfig& b) {
  return a.enabled == b.enabled && a.password_phc == b.password_phc &&
         a.biometric_enabled == b.biometric_enabled && a.lock_on_launch == b.lock_on_launch &&
         a.lock_on_hide == b.lock_on_hide && a.idle_secs == b.idle_secs;
}

}  // namespace

// The default config fixes the exact text of the file: a two-space indent, the keys in this order,
// null for a missing password, and no trailing newline. The second save checks that idle_secs
// holds the full unsigned 32-bit maximum.
TEST(AppLockConfig, WritesTheExactFileForm) {
  test::TempHome home;
  AppLockConfig config;
  save_app_lock_config(config);
  EXPECT_EQ(file_text(home.data_dir() / "app-lock.json"),
            "{\n"
            "  \"enabled\": false,\n"
            "  \"password_phc\": null,\n"
            "  \"biometric_enabled\": false,\n"
            "  \"lock_on_launch\": true,\n"
            "  \"lock_on_hide\": false,\n"
            "  \"idle_secs\": 0\n"
            "}");

  config.enabled = true;
  config.password_phc = "$argon2id$v=19$m=19456,t=2,p=1$abc$def";
  config.biometric_enabled = true;
  config.lock_on_launch = false;
  config.lock_on_hide = true;
  config.idle_secs = 4294967295u;
  save_app_lock_config(config);
  EXPECT_TRUE(same(load_app_lock_config(), config));
  EXPECT_NE(file_text(home.data_dir() / "app-lock.json").find("\"idle_secs\": 4294967295\n}"),
            std::string::npos);
}

// Absent keys take their defaults, and enabled alone does not make configured() true without a
// password hash.
TEST(AppLockConfig, MissingFileAndMissingKeysGiveDefaults) {
  test::TempHome home;
  EXPECT_TRUE(same(load_app_lock_config(), AppLockConfig{}));

  write_raw(home.data_dir() / "app-lock.json", R"({"enabled": true})");
  AppLockConfig config = load_app_lock_config();
  EXPECT_TRUE(config.enabled);
  EXPECT_FALSE(config.password_phc);
  EXPECT_TRUE(config.lock_on_launch);
  EXPECT_FALSE(config.configured());
}

// Unknown keys may hold any JSON and may repeat, with duplicate keys inside them too; only known
// keys are checked. Whitespace around the object is accepted, and a null password leaves the lock
// unconfigured.
TEST(AppLockConfig, AcceptsNullPasswordUnknownKeysAndTrailingWhitespace) {
  test::TempHome home;
  write_raw(home.data_dir() / "app-lock.json",
            "  {\"enabled\": true, \"password_phc\": \"$x\", \"extra\": [1, {\"enabled\": 1}],"
            " \"extra\": {\"a\": 1, \"a\": 2}, \"idle_secs\": 60}\n\t ");
  AppLockConfig config = load_app_lock_config();
  EXPECT_TRUE(config.configured());
  EXPECT_EQ(config.idle_secs, 60u);
  // The unknown key disappears at the next save.
  save_app_lock_config(config);
  EXPECT_EQ(file_text(home.data_dir() / "app-lock.json").find("extra"), std::string::npos);

  write_raw(home.data_dir() / "app-lock.json", R"({"enabled": true, "password_phc": null})");
  EXPECT_FALSE(load_app_lock_config().configured());
}

// Any damage discards the whole file, the stored password included.
TEST(AppLockConfig, DamagedFilesReadAsNotConfigured) {
  // Every tail finishes the same valid prefix, so each file fails only because of its tail. The
  // faults are an integer outside 0..4294967295, a fraction, a string, a number or null where a
  // boolean or integer belongs, a key already given, text after the object, and a missing closing
  // brace.
  const std::string good_start = R"({"enabled": true, "password_phc": "$p", )";
  const char* cases[] = {
      R"("idle_secs": -1})",
      R"("idle_secs": 4294967296})",
      R"("idle_secs": 1.5})",
      R"("idle_secs": "60"})",
      R"("lock_on_hide": "true"})",
      R"("biometric_enabled": 1})",
      R"("lock_on_launch": null})",
      R"("enabled": true})",         // a repeated key
      R"("idle_secs": 5} x)",        // trailing text
      R"("idle_secs": 5)",           // truncated
      R"("Idle_secs": 5, "enabled": "yes"})",
  };
  test::TempHome home;
  for (const char* tail : cases) {
    write_raw(home.data_dir() / "app-lock.json", good_start + tail);
    AppLockConfig config = load_app_lock_config();
    EXPECT_TRUE(same(config, AppLockConfig{})) << tail;
  }
  // Whole-file cases: a top-level array, a top-level null, an empty file, bytes before the opening
  // brace, and a raw high byte inside the password string all read as the defaults.
  for (const char* whole : {"[true, null, false, true, false, 0]", "null", "",
                            "\xEF\xBB\xBF{\"enabled\": true, \"password_phc\": \"$p\"}",
                            "{\"enabled\": true, \"password_phc\": \"\xff\"}"}) {
    write_raw(home.data_dir() / "app-lock.json", whole);
    EXPECT_TRUE(same(load_app_lock_config(), AppLockConfig{})) << whole;
  }
}

// A million unclosed braces must still give the defaults, so the reader has to stop at this depth
// without failing the process.
TEST(AppLockConfig, DeepNestingReadsAsNotConfigured) {
  test::TempHome home;
  write_raw(home.data_dir() / "app-lock.json",
            R"({"enabled": true, "password_phc": "$p", "x": )" + std::string(1'000'000, '{'));
  EXPECT_TRUE(same(load_app_lock_config(), AppLockConfig{}));
}

// Only the lower-case keys are read; the differently cased ones are unknown keys, so they neither
// conflict with nor repeat the real ones.
TEST(AppLockConfig, KeysAreMatchedExactly) {
  test::TempHome home;
  write_raw(home.data_dir() / "app-lock.json",
            R"({"Enabled": true, "enabled": true, "PASSWORD_PHC": "$p", "password_phc": "$q"})");
  AppLockConfig config = load_app_lock_config();
  EXPECT_TRUE(config.enabled);
  EXPECT_EQ(config.password_phc, "$q");
}

// A save made as another user into a read-only folder must fail with the OS message, keep the
// earlier text and leave no temporary file, so the folder still holds exactly one entry.
TEST(AppLockConfig, FailedSaveKeepsTheOldFileAndReportsTheOsError) {
  test::TempHome home;
  AppLockConfig config;
  config.idle_secs = 30;
  save_app_lock_config(config);
  const std::string before = file_text(home.data_dir() / "app-lock.json");

  // A folder its user may not write; as an ordinary user, since root writes it all the same.
  ::chmod(home.data_dir().c_str(), 0500);
  test::give_to_other_user(home.root());
  // The lambda's string comes back as end.answer: either "saved" or the text of the exception it
  // caught.
  const auto end = test::run_as_other_user([] {
    AppLockConfig changed;
    changed.idle_secs = 90;
    try {
      save_app_lock_config(changed);
      return std::string("saved");
    } catch (const std::runtime_error& e) {
      return std::string(e.what());
    }
  });
  EXPECT_EQ(end.answer, "Permission denied (os error 13)");
  ::chmod(home.data_dir().c_str(), 0700);
  EXPECT_EQ(file_text(home.data_dir() / "app-lock.json"), before);
  EXPECT_EQ(std::distance(fs::directory_iterator(home.data_dir()), fs::directory_iterator()), 1);
}

TEST(AppLockConfig, FailedRenameLeavesNoTemporaryFile) {
  test::TempHome home;
  // A folder in the file's place: the temporary file is written, the rename fails.
  fs::create_directories(home.data_dir() / "app-lock.json" / "inside");
  try {
    save_app_lock_config(AppLockConfig{});
    ADD_FAILURE() << "the save should fail";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "Is a directory (os error 21)");
  }
  // The single entry is the folder in the file's place, so the temporary file written before the
  // failed rename was removed.
  EXPECT_EQ(std::distance(fs::directory_iterator(home.data_dir()), fs::directory_iterator()), 1);
  EXPECT_TRUE(fs::exists(home.data_dir() / "app-lock.json" / "inside"));
}

// Making the data folder fails because one part of its path is a plain file. The save throws with
// the OS text and writes nothing, so loading still gives the defaults.
TEST(AppLockConfig, SaveIntoAFolderThatCannotBeMadeFails) {
  test::TempHome home;
  // A file where the data folder's parent should be.
  fs::create_directories(home.root() / ".local");
  write_raw(home.root() / ".local/share", "not a folder");
  try {
    save_app_lock_config(AppLockConfig{});
    ADD_FAILURE() << "the save should fail";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "Not a directory (os error 20)");
  }
  EXPECT_TRUE(same(load_app_lock_config(), AppLockConfig{}));
}
