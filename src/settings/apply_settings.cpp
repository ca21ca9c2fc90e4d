#include "settings/apply_settings.h"

#include <algorithm>
#include <exception>
#include <string_view>
#include <vector>

#include "accounts/accounts_file.h"
#include "app/app.h"
#include "windows/account_window.h"

namespace orlenta {
namespace {

// True for the Unicode white space characters, given as the UTF-8 bytes of one character.
bool is_white_space(std::string_view ch) {
  static constexpr std::string_view kMultiByte[] = {
      "\xC2\x85",     "\xC2\xA0",     "\xE1\x9A\x80", "\xE2\x80\x80", "\xE2\x80\x81",
      "\xE2\x80\x82", "\xE2\x80\x83", "\xE2\x80\x84", "\xE2\x80\x85", "\xE2\x80\x86",
      "\xE2\x80\x87", "\xE2\x80\x88", "\xE2\x80\x89", "\xE2\x80\x8A", "\xE2\x80\xA8",
      "\xE2\x80\xA9", "\xE2\x80\xAF", "\xE2\x81\x9F", "\xE3\x80\x80"};
  if (ch.size() == 1) return ch[0] == ' ' || (ch[0] >= '\t' && ch[0] <= '\r');
  for (auto ws : kMultiByte)
    if (ch == ws) return true;
  return false;
}

std::size_t char_length(unsigned char lead) {
  return lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
}

// Whether the text holds anything but white space.
bool is_blank(std::string_view text) {
  while (!text.empty()) {
    const std::size_t n = std::min(char_length(static_cast<unsigned char>(text[0])), text.size());
    if (!is_white_space(text.substr(0, n))) return false;
    text.remove_prefix(n);
  }
  return true;
}

std::string failure_text(const std::exception& e) { return e.what(); }

}  // namespace

std::optional<std::string> apply_settings(App& app, const Settings& settings) {
  auto& platform = app.platform;

  for (const Account& account : load_accounts_file().accounts) {
    const std::string label = account_label(account.id);
    try {
      if (platform.windows.exists(label)) apply_window_zoom(app, label, settings.zoom);
    } catch (const std::exception&) {
      // A window that cannot take the zoom keeps its old one.
    }
  }

  std::vector<std::string> warnings;
  std::optional<std::string> autostart_error;
  try {
    autostart_error = settings.autostart ? platform.autostart.enable() : platform.autostart.disable();
  } catch (const std::exception& e) {
    autostart_error = failure_text(e);
  }
  if (autostart_error) warnings.push_back("autostart could not be updated: " + *autostart_error);

  try {
    platform.shortcut.unregister_all();
  } catch (const std::exception&) {
    // Nothing to undo: the new registration below is what matters.
  }
  if (settings.hotkey_enabled && !is_blank(settings.hotkey)) {
    std::optional<std::string> shortcut_error;
    try {
      shortcut_error = platform.shortcut.register_accelerator(settings.hotkey);
    } catch (const std::exception& e) {
      shortcut_error = failure_text(e);
    }
    if (shortcut_error)
      warnings.push_back("shortcut not registered (it may be in use): " + *shortcut_error);
  }

  if (warnings.empty()) return std::nullopt;
  std::string joined = warnings.front();
  for (std::size_t i = 1; i < warnings.size(); ++i) joined += "; " + warnings[i];
  return joined;
}

}  // namespace orlenta
