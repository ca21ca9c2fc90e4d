/*
 * Checks parse_accelerator against the accelerator strings the settings page writes: each accepted
 * text must render to the given GTK accelerator text, and each refused text must yield no
 * accelerator and exactly the given error message.
 */
#include "util/accelerator.h"

#include <gtest/gtest.h>

namespace orlenta {
namespace {

TEST(Accelerator, ParsesWhatTheSettingsPageWrites) {
  // CmdOrCtrl, Cmd, Command, Ctrl and Control all become Control, Option becomes Alt and Meta
  // becomes Super. Names match regardless of case, spaces around plus signs are ignored, letters
  // come out lower case, and modifiers are printed in the order Control, Alt, Shift, Super.
  const std::pair<const char*, const char*> cases[] = {
      {"CmdOrCtrl+Shift+W", "<Control><Shift>w"},
      {"CmdOrCtrl+Alt+Shift+Super+K", "<Control><Alt><Shift><Super>k"},
      {"Alt+7", "<Alt>7"},
      {"F5", "F5"},
      {"Shift+F24", "<Shift>F24"},
      {"Super+Space", "<Super>space"},
      {"CmdOrCtrl+Up", "<Control>Up"},
      {"Ctrl+Down", "<Control>Down"},
      {"Control+Left", "<Control>Left"},
      {"Command+Right", "<Control>Right"},
      {"Cmd+Option+Q", "<Control><Alt>q"},
      {"Meta+Tab", "<Super>Tab"},
      {"ctrl+shift+enter", "<Control><Shift>Return"},
      {"Ctrl+Return", "<Control>Return"},
      {"Ctrl+Esc", "<Control>Escape"},
      {"Ctrl+Plus", "<Control>plus"},
      {"Ctrl+Minus", "<Control>minus"},
      {"Ctrl+-", "<Control>minus"},
      {"Ctrl+,", "<Control>comma"},
      {"Ctrl+/", "<Control>slash"},
      {"Ctrl+[", "<Control>bracketleft"},
      {"Ctrl+PageDown", "<Control>Page_Down"},
      {"Ctrl + Shift + W", "<Control><Shift>w"},
  };
  for (const auto& [text, expected] : cases) {
    const auto parsed = parse_accelerator(text);
    // ASSERT stops at the first refused case and prints the parser's error next to the input text.
    ASSERT_TRUE(parsed.accelerator) << text << ": " << parsed.error;
    EXPECT_EQ(gtk_accelerator_text(*parsed.accelerator), expected) << text;
  }
}

TEST(Accelerator, RefusesWhatIsNotOneKeyWithModifiers) {
  // Function keys are accepted only from F1 to F24 without a leading zero. A doubled plus counts
  // as an empty part, not as the plus key, which must be written as Plus.
  const std::pair<const char*, const char*> cases[] = {
      {"", "the accelerator is empty"},
      {"   ", "the accelerator is empty"},
      {"CmdOrCtrl+Shift+Foo", "unknown key or modifier \"Foo\""},
      {"Hyper+W", "unknown key or modifier \"Hyper\""},
      {"F0", "unknown key or modifier \"F0\""},
      {"F25", "unknown key or modifier \"F25\""},
      {"F05", "unknown key or modifier \"F05\""},
      {"CmdOrCtrl+Shift", "accelerator \"CmdOrCtrl+Shift\" has no key"},
      {"Ctrl+A+B", "accelerator \"Ctrl+A+B\" has more than one key"},
      {"Ctrl++W", "accelerator \"Ctrl++W\" has an empty part"},
      {"Ctrl+", "accelerator \"Ctrl+\" has an empty part"},
  };
  for (const auto& [text, error] : cases) {
    const auto parsed = parse_accelerator(text);
    EXPECT_FALSE(parsed.accelerator) << text;
    EXPECT_EQ(parsed.error, error) << text;
  }
}

}  // namespace
}  // namespace orlenta
