// The notices memory and update-notices.json.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "support/file_text.h"
#include "support/temp_home.h"
#include "updates/preferences.h"
#include "util/atomic_file.h"

namespace orlenta {
namespace {

// Missing fields become "" and unknown fields are ignored. A non-string known field, a duplicate
// key, trailing text, a non-object or empty text yields nullopt.
TEST(Preferences, ReadsAnyObjectWithStringFieldsAndRefusesTheRest) {
  struct Case { const char* text; std::optional<Preferences> expected; };
  for (const auto& c : std::vector<Case>{
           {R"({"later":"0.2.0","notified":"0.3.0"})", Preferences{"0.2.0", "0.3.0"}},
           {R"({"later":"0.2.0"})", Preferences{"0.2.0", ""}},
           {R"({"other":1,"notified":"1.0.0"})", Preferences{"", "1.0.0"}},
           {"{}", Preferences{}},
           {R"({"later":1})", std::nullopt},
           {R"({"later":"a","later":"b"})", std::nullopt},
           {R"({"later":"a"} x)", std::nullopt},
           {R"(["later"])", std::nullopt},
           {"", std::nullopt},
       })
    EXPECT_EQ(parse_preferences(c.text), c.expected) << c.text;
}

TEST(Preferences, SavesCompactJsonForTheUserOnlyAndLoadsItBack) {
  test::TempHome home;
  const auto path = home.root() / "new" / "folder" / "update-notices.json";
  // Saving creates missing parent folders and returns nullopt on success.
  EXPECT_EQ(save_preferences(path, {"0.2.0", "0.3.0"}), std::nullopt);
  EXPECT_EQ(test::file_text(path), R"({"later":"0.2.0","notified":"0.3.0"})");
  struct stat st{};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  // Only the owner may read and write the file.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(load_preferences(path), (Preferences{"0.2.0", "0.3.0"}));

  write_file_atomically(path, R"({"later":5})");
  EXPECT_EQ(load_preferences(path), Preferences{}) << "an invalid file counts as empty";
  // A missing file also loads as empty preferences.
  EXPECT_EQ(load_preferences(home.root() / "missing.json"), Preferences{});
  // A bare file name with no parent folder is refused with this text.
  EXPECT_EQ(save_preferences("update-notices.json", {}), "Missing preferences directory");
}

}  // namespace
}  // namespace orlenta
