/*
 * Tests where the diagnostic log file lives, how lines are stamped and appended, that lines from
 * many threads stay whole, and the dlog command through which a page writes to it. log_file_path
 * follows XDG_DATA_HOME, else HOME, at each call and creates the folder; when neither gives a
 * usable folder it yields nothing, and append_log_line and reset_log then do nothing instead of
 * failing. dlog prefixes "js: ", keeps at most 300 characters and replaces ill-formed UTF-8.
 */
#include "log/diagnostic_log.h"

#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <thread>
#include <unistd.h>

#include "commands/command_runner.h"
#include "log/log_commands.h"
#include "log/log_file_reader.h"
#include "support/app_fixture.h"
#include "support/temp_home.h"

using namespace orlenta;
namespace fs = std::filesystem;

namespace {

// Sets or unsets one environment variable for the life of the object.
class EnvVar {
 public:
  // Saves the old value, if any, before setting the variable, or unsets it when value is null.
  EnvVar(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value) ::setenv(name, value, 1);
    else ::unsetenv(name);
  }
  // Puts back the saved value, or unsets the variable if it had none, so a test's change never
  // outlives its block.
  ~EnvVar() {
    if (old_) ::setenv(name_, old_->c_str(), 1);
    else ::unsetenv(name_);
  }

 private:
  // Kept as given, so the string passed in must outlive this object.
  const char* name_;
  // Empty when the variable was unset, which differs from set to an empty string.
  std::optional<std::string> old_;
};

}  // namespace

TEST(DiagnosticLog, FolderFollowsXdgDataHomeElseHome) {
  test::TempHome home;
  const fs::path xdg = home.root() / "xdg";
  {
    EnvVar v("XDG_DATA_HOME", xdg.c_str());
    // The log goes under the XDG folder, and nothing is made under HOME's default location.
    EXPECT_EQ(log_file_path(), xdg / "Orlenta Archive/logs/orlenta-archive.log");
    EXPECT_TRUE(fs::is_directory(xdg / "Orlenta Archive/logs"));
    EXPECT_FALSE(fs::exists(home.root() / ".local/share/Orlenta Archive"));
  }
  {
    EnvVar v("XDG_DATA_HOME", nullptr);
    EXPECT_EQ(log_file_path(), home.root() / ".local/share/Orlenta Archive/logs/orlenta-archive.log");
  }
  {
    // Taken as it is even when empty: the folder is relative to the working folder.
    const fs::path old_cwd = fs::current_path();
    fs::current_path(home.root());
    EnvVar v("XDG_DATA_HOME", "");
    EXPECT_EQ(log_file_path(), fs::path("Orlenta Archive/logs/orlenta-archive.log"));
    EXPECT_TRUE(fs::is_directory(home.root() / "Orlenta Archive/logs"));
    fs::current_path(old_cwd);
  }
  {
    EnvVar v1("XDG_DATA_HOME", nullptr);
    EnvVar v2("HOME", nullptr);
    // With neither variable there is no log file, and both writing and resetting must be silent
    // no-ops.
    EXPECT_EQ(log_file_path(), std::nullopt);
    append_log_line("goes nowhere");  // and does not fail
    reset_log();
  }
  {
    // A folder that cannot be made (a file is in the way) means no log, not a failure.
    std::ofstream(home.root() / "blocker") << "x";
    EnvVar v("XDG_DATA_HOME", (home.root() / "blocker").c_str());
    EXPECT_EQ(log_file_path(), std::nullopt);
    append_log_line("lost");
  }
}

TEST(DiagnosticLog, LinesAreStampedAppendedAndResetEmptiesTheFile) {
  test::TempHome home;
  append_log_line("before");
  reset_log();
  EXPECT_EQ(test::log_text(), "");
  append_log_line("=== session start ===");
  append_log_line("two\nlines");
  const std::string text = test::log_text();
  // Each line starts with a ten-digit stamp in brackets; a message holding a newline is written as
  // is, so its second part appears without a stamp.
  EXPECT_TRUE(std::regex_match(text, std::regex(R"(\[\d{10}\] === session start ===\n\[\d{10}\] two\nlines\n)")))
      << text;
  // A deleted file is made again by the next line.
  fs::remove(*log_file_path());
  append_log_line("again");
  EXPECT_EQ(test::log_messages(), std::vector<std::string>{"again"});
}

TEST(DiagnosticLog, LinesFromManyThreadsNeverInterleave) {
  test::TempHome home;
  reset_log();
  std::vector<std::thread> threads;
  // 8 threads each write 50 lines of a digit plus 500 x's: 400 lines in all, each exactly the
  // digit followed by the payload if no two writes mixed.
  const std::string payload(500, 'x');
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([&, t] {
      for (int i = 0; i < 50; ++i) append_log_line(std::to_string(t) + payload);
    });
  for (auto& t : threads) t.join();
  const auto lines = test::log_messages();
  ASSERT_EQ(lines.size(), 400u);
  for (const auto& line : lines) EXPECT_EQ(line.substr(1), payload);
}

TEST(Dlog, LogsThePageMessageCutToThreeHundredCharacters) {
  test::AppFixture f;
  register_log_commands(f.app.commands);
  reset_log();
  // 1000 ASCII bytes, 300 two-byte letters (exactly at the limit) and 301 four-byte characters;
  // the cut counts characters, not bytes, so the last keeps 300 of them, 1200 bytes, and the
  // two-byte one is untouched.
  const std::string long_ascii(1000, 'a');
  std::string multibyte;
  for (int i = 0; i < 300; ++i) multibyte += "ж";
  std::string emoji;
  for (int i = 0; i < 301; ++i) emoji += "\xF0\x9F\x98\x80";
  const std::string cut_emoji = emoji.substr(0, 300 * 4);

  for (const auto& msg : {long_ascii, multibyte, emoji, std::string("short"), std::string("")}) {
    auto answer = test::run_command(f.app, f.call_from("wa-default", "dlog", {{"msg", msg}}));
    EXPECT_TRUE(answer.ok);
    EXPECT_EQ(answer.text, "null");
  }
  // Ill-formed UTF-8 (only reachable when a bridge hands it through) is logged, not fatal.
  auto answer = test::run_command(f.app, f.call_from("wa-default", "dlog", {{"msg", "ok\xff\xc3"}}));
  EXPECT_TRUE(answer.ok);

  // The ill-formed message keeps "ok" and each of its two bad bytes becomes one replacement
  // character.
  EXPECT_EQ(test::log_messages(),
            (std::vector<std::string>{"js: " + std::string(300, 'a'), "js: " + multibyte,
                                      "js: " + cut_emoji, "js: short", "js: ",
                                      "js: ok\xEF\xBF\xBD\xEF\xBF\xBD"}));
}

TEST(Dlog, BadArgumentsLogNothing) {
  test::AppFixture f;
  register_log_commands(f.app.commands);
  reset_log();
  // Missing or wrongly typed msg is refused by the argument check with these texts, and nothing
  // reaches the log.
  auto missing = test::run_command(f.app, f.call_from("wa-default", "dlog"));
  EXPECT_EQ(missing.text, "invalid args `msg` for command `dlog`: command dlog missing required key msg");
  auto wrong = test::run_command(f.app, f.call_from("wa-default", "dlog", {{"msg", 5}}));
  EXPECT_EQ(wrong.text, "invalid args `msg` for command `dlog`: invalid type: integer `5`, expected a string");
  EXPECT_EQ(test::log_text(), "");
}
