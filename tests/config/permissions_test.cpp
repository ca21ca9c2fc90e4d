/*
 * Checks is_command_allowed, which decides from a command key and a Caller (window label, page
 * URL, local flag) whether a call may go through. The matrix test fixes the answer for every key
 * and five kinds of window. The other tests check that account windows pass only from the web
 * client's HTTPS origin on its default port, that labels match by the wa- prefix or by exact name
 * with case kept, the size of the key set, and the refusal wording.
 */
#include "config/permissions.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace orlenta;

namespace {

// Local callers sit on the app's own page with the local flag set; remote callers take any URL
// with the flag cleared.
Caller local(const std::string& label) { return {label, "app://localhost/index.html", true}; }
Caller remote(const std::string& label, const std::string& url) { return {label, url, false}; }
const char* kWebClient = "https://web.whatsapp.com/";

}  // namespace

// Columns: lock, settings, archive, account window on a local page, account window on the
// web client's page. 'y' = the table lets the call through.
TEST(Permissions, WindowByCommandMatrix) {
  // Each row has one character per caller, in the order of callers below, and row[i] == 'y' is the
  // expected answer for caller i. For example, get_lock_status "yyy--" is open to the lock,
  // settings and archive windows but to neither account window.
  const std::pair<const char*, const char*> matrix[] = {
      {"add_account", "-yy--"},
      {"archive_capture", "---yy"},
      {"archive_clear", "-yy--"},
      {"archive_list", "-yy--"},
      {"archive_status", "-yy--"},
      {"change_app_lock_password", "-yy--"},
      {"disable_app_lock", "-yy--"},
      {"dlog", "---yy"},
      {"get_lock_status", "yyy--"},
      {"get_settings", "-yy--"},
      {"list_accounts", "-yy--"},
      {"lock_app", "-yy--"},
      {"notify", "---yy"},
      {"open_account", "-yy--"},
      {"open_archive", "-yy--"},
      {"open_settings", "-yy--"},
      {"remove_account", "-yy--"},
      {"rename_account", "-yy--"},
      {"reset_app_lock", "y----"},
      {"reveal_download", "---yy"},
      {"set_app_lock_options", "-yy--"},
      {"set_app_lock_password", "-yy--"},
      {"set_biometric_enabled", "-yy--"},
      {"set_settings", "-yy--"},
      {"set_unread", "---yy"},
      {"take_whatsapp_links", "---yy"},
      {"transcribe_voice", "---yy"},
      {"unlock_biometric", "y----"},
      {"unlock_password", "y----"},
      {"update_action", "-y---"},
      {"update_notice", "---yy"},
      {"use_for_whatsapp_links", "-yy--"},
      // Framework keys: the core default set goes to the app's own windows only; the
      // account windows get just the notification permission query.
      {"plugin:notification|is_permission_granted", "---yy"},
      {"plugin:notification|notify", "-----"},
      {"plugin:notification|request_permission", "-----"},
      {"plugin:event|listen", "yyy--"},
      {"plugin:window|is_visible", "yyy--"},
      {"plugin:window|set_size", "-----"},
      {"plugin:window|close", "-----"},
      {"plugin:updater|check", "-----"},
      {"plugin:autostart|enable", "-----"},
      {"plugin:global-shortcut|register", "-----"},
      {"plugin:window-state|save_window_state", "-----"},
      {"not_a_command", "-----"},
      {"Get_Settings", "-----"},
  };
  for (const auto& [key, row] : matrix) {
    // The fourth caller is an account-labelled window on the local page and the fifth is one on
    // the web client's URL. Keys such as archive_capture "---yy" pass for both.
    const Caller callers[] = {local("lock"), local("settings"), local("archive"),
                              local("wa-default"), remote("wa-acct-7", kWebClient)};
    for (int i = 0; i < 5; ++i)
      EXPECT_EQ(is_command_allowed(key, callers[i]), row[i] == 'y') << key << " caller " << i;
  }
}

TEST(Permissions, TheTableNamesAllTheKeysAndNothingElse) {
  const auto keys = allowed_command_keys();
  // 125 keys in all, 93 of them framework plugin keys. That leaves 32, matching the 32 app
  // commands listed in the matrix.
  EXPECT_EQ(keys.size(), 125u);
  const auto count = [&](const std::string& prefix) {
    return std::count_if(keys.begin(), keys.end(), [&](const std::string& k) { return k.rfind(prefix, 0) == 0; });
  };
  EXPECT_EQ(count("plugin:"), 93);
  EXPECT_EQ(count("plugin:window|"), 28);
  EXPECT_EQ(count("plugin:menu|"), 22);
  EXPECT_EQ(count("plugin:notification|"), 1);
}

TEST(Permissions, AccountWindowsOnlyFromTheWebClientsOrigin) {
  struct Case {
    const char* url;
    bool allowed;
  } cases[] = {
      {"https://web.whatsapp.com/", true},
      {"https://web.whatsapp.com", true},
      {"https://web.whatsapp.com/some/path?q=1#frag", true},
      {"HTTPS://WEB.WhatsApp.COM/", true},
      {"https://web.whatsapp.com:443/", true},
      {"https://user:pw@web.whatsapp.com/", true},
      {"  https://web.whatsapp.com/\n", true},
      {"http://web.whatsapp.com/", false},
      {"https://web.whatsapp.com:8443/", false},
      {"https://web.whatsapp.com.evil.example/", false},
      {"https://evil.example/web.whatsapp.com/", false},
      {"https://web.whatsapp.com@evil.example/", false},
      {"https://evil.example\\@web.whatsapp.com/", false},
      {"https://evil.example?@web.whatsapp.com/", false},
      {"https://evil.example#@web.whatsapp.com/", false},
      {"https://whatsapp.com/", false},
      {"https://web.whatsapp.com./", false},
      {"wss://web.whatsapp.com/", false},
      {"app://localhost/index.html", false},
      {"null", false},
      {"about:blank", false},
      {"", false},
      {"https://", false},
      {"https://web.whatsapp.com:99999/", false},
      {"https://web.whatsapp.com:4a/", false},
  };
  // Accepted URLs differ only in case, an explicit port 443, userinfo, a path or query, or
  // surrounding whitespace. Refused ones use another scheme or port, a host that only contains the
  // name or ends with a dot, or put the name after a separator so the real host is another one.
  // The second check shows that a non-account label is refused from every one of these URLs.
  for (const auto& c : cases) {
    EXPECT_EQ(is_command_allowed("archive_capture", remote("wa-default", c.url)), c.allowed) << c.url;
    EXPECT_FALSE(is_command_allowed("get_settings", remote("settings", c.url))) << c.url;
  }
}

TEST(Permissions, LabelsMatchByPattern) {
  // The wa- prefix alone makes an account label, even with nothing after it. Other labels must
  // match in full, including case.
  EXPECT_TRUE(is_command_allowed("set_unread", remote("wa-acct-123", kWebClient)));
  EXPECT_TRUE(is_command_allowed("set_unread", remote("wa-", kWebClient)));
  for (const char* label : {"wa", "WA-default", "xwa-default", "settings2", "Settings", "lock ", ""}) {
    EXPECT_FALSE(is_command_allowed("set_unread", remote(label, kWebClient))) << label;
    EXPECT_FALSE(is_command_allowed("get_settings", local(label))) << label;
    EXPECT_FALSE(is_command_allowed("unlock_password", local(label))) << label;
  }
}

TEST(Permissions, RefusalText) {
  EXPECT_EQ(acl_refusal_text("update_action"), "Command update_action not allowed by ACL");
}
