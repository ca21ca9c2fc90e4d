#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "windows/page_scripts.h"
#include "support/file_text.h"

namespace {

using orlenta::test::file_text;

// The page tests run the plain file the build writes beside the compiled script;
// both must be the same text.
TEST(MainPageScript, EmbeddedScriptIsThePlainFileTheTestsRun) {
  const auto plain = std::filesystem::path(STAGE_DIR) / ".." / "generated" / "main-page-script.js";
  ASSERT_TRUE(std::filesystem::exists(plain)) << plain;
  EXPECT_EQ(orlenta::page_scripts::main_page_script(), file_text(plain));
}

TEST(MainPageScript, IsWrappedInTheOriginGuard) {
  const std::string_view script = orlenta::page_scripts::main_page_script();
  const auto guard = script.find("location.origin !== WEB_CLIENT_ORIGIN) return;");
  ASSERT_NE(guard, std::string_view::npos);
  EXPECT_LT(script.find("(function () {"), guard);
  EXPECT_TRUE(script.ends_with("})();\n"));
  EXPECT_NE(script.find("'https://web.whatsapp.com'"), std::string_view::npos);
}

}  // namespace
