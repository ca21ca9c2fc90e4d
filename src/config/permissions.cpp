/*
 * Decides whether a caller may run a command key by looking the key up in a table built once from
 * four fixed grants. Each grant names window-label patterns, page origin kinds and keys.
 * allowance_table flattens them into a map from key to a list of (origin kind, patterns).
 * is_command_allowed accepts a caller when any allowance for the key matches both its origin and
 * its window label. Unknown keys are refused, and acl_refusal_text gives the refusal message.
 */
#include "config/permissions.h"

#include "core/web_client_origin.h"
#include "util/url.h"

#include <algorithm>
#include <initializer_list>
#include <map>
#include <optional>
#include <string_view>
#include <vector>

namespace orlenta {
namespace {

enum class OriginKind { Local, WebClient };

struct Allowance {
  OriginKind origin;
  std::vector<std::string> window_patterns;
};

// Framework command keys of the core default set, granted to the lock, settings and archive
// windows only.
std::vector<std::string> core_default_keys() {
  // Each command becomes a key of the form "plugin:group|command", such as "plugin:window|title";
  // these keys are appended to both the lock grant and the archive/settings grant.
  const std::map<std::string, std::vector<std::string>> groups = {
      {"app",
       {"version", "name", "identifier", "bundle_type", "register_listener", "remove_listener",
        "supports_multiple_windows", "framework_version"}},
      {"event", {"listen", "unlisten", "emit", "emit_to"}},
      {"image", {"new", "from_bytes", "from_path", "rgba", "size"}},
      {"menu",
       {"new", "append", "prepend", "insert", "remove", "remove_at", "items", "get", "popup",
        "create_default", "set_as_app_menu", "set_as_window_menu", "text", "set_text",
        "is_enabled", "set_enabled", "set_accelerator", "set_as_windows_menu_for_nsapp",
        "set_as_help_menu_for_nsapp", "is_checked", "set_checked", "set_icon"}},
      {"path",
       {"resolve_directory", "resolve", "normalize", "join", "dirname", "extname", "basename",
        "is_absolute"}},
      {"resources", {"close"}},
      {"tray",
       {"new", "get_by_id", "remove_by_id", "set_icon", "set_menu", "set_tooltip", "set_title",
        "set_visible", "set_temp_dir_path", "set_icon_as_template", "set_icon_with_as_template",
        "set_show_menu_on_left_click"}},
      {"webview", {"get_all_webviews", "webview_position", "webview_size", "internal_toggle_devtools"}},
      {"window",
       {"get_all_windows", "scale_factor", "inner_position", "outer_position", "inner_size",
        "outer_size", "is_fullscreen", "is_minimized", "is_maximized", "is_focused",
        "is_decorated", "is_resizable", "is_maximizable", "is_minimizable", "is_closable",
        "is_visible", "is_enabled", "title", "current_monitor", "primary_monitor",
        "monitor_from_point", "available_monitors", "cursor_position", "theme",
        "is_always_on_top", "activity_name", "scene_identifier", "internal_toggle_maximize"}},
  };
  std::vector<std::string> keys;
  for (const auto& [group, commands] : groups)
    for (const auto& command : commands) keys.push_back("plugin:" + group + "|" + command);
  return keys;
}

struct Grant {
  std::vector<std::string> window_patterns;
  std::vector<OriginKind> origins;
  std::vector<std::string> keys;
};

std::vector<std::string> with_core_defaults(std::vector<std::string> keys) {
  auto core = core_default_keys();
  keys.insert(keys.end(), core.begin(), core.end());
  return keys;
}

// The four grants. A key named by two grants keeps both allowances, in this order.
std::vector<Grant> grants() {
  // Only the "wa-*" grant also accepts web-client pages, so a page that is not local can reach
  // just its nine keys, and only from a window whose label matches "wa-*".
  return {
      {{"lock"},
       {OriginKind::Local},
       with_core_defaults({"get_lock_status", "unlock_password", "unlock_biometric", "reset_app_lock"})},
      {{"archive", "settings"},
       {OriginKind::Local},
       with_core_defaults({"add_account", "archive_clear", "archive_list", "archive_status",
                           "change_app_lock_password", "disable_app_lock", "get_lock_status",
                           "get_settings", "list_accounts", "lock_app", "open_account",
                           "open_archive", "open_settings", "remove_account", "rename_account",
                           "set_app_lock_options", "set_app_lock_password",
                           "set_biometric_enabled", "set_settings", "use_for_whatsapp_links"})},
      {{"settings"}, {OriginKind::Local}, {"update_action"}},
      {{"wa-*"},
       {OriginKind::Local, OriginKind::WebClient},
       {"archive_capture", "dlog", "notify", "reveal_download", "set_unread",
        "take_whatsapp_links", "transcribe_voice", "update_notice",
        "plugin:notification|is_permission_granted"}},
  };
}

using AllowanceTable = std::map<std::string, std::vector<Allowance>>;

const AllowanceTable& allowance_table() {
  static const AllowanceTable table = [] {
    AllowanceTable t;
    // A key in several grants, such as get_lock_status or any core default, collects one allowance
    // per grant and origin, so the lock window and the archive and settings windows each match it.
    for (const auto& grant : grants())
      for (const auto& key : grant.keys)
        for (OriginKind origin : grant.origins) t[key].push_back({origin, grant.window_patterns});
    return t;
  }();
  return table;
}

// "*" stands for any run of characters; everything else matches itself.
bool wildcard_match(std::string_view pattern, std::string_view text) {
  // Only the first "*" is split off; the rest of the pattern is matched recursively against every
  // suffix. For "wa-*" and "wa-default", the head "wa-" matches, and the empty remainder matches
  // the empty suffix at the end.
  const auto star = pattern.find('*');
  if (star == std::string_view::npos) return pattern == text;
  const auto head = pattern.substr(0, star);
  if (text.substr(0, head.size()) != head) return false;
  pattern.remove_prefix(star + 1);
  text.remove_prefix(head.size());
  for (std::size_t i = 0; i <= text.size(); ++i)
    if (wildcard_match(pattern, text.substr(i))) return true;
  return false;
}

// Account windows are granted their commands from pages on the web client's origin.
bool is_web_client_page(const std::string& page_url) {
  const auto url = Url::parse(page_url);
  // Only the parsed URL's origin is compared with kWebClientOrigin; a URL that does not parse
  // gives false.
  return url && url->origin() == kWebClientOrigin;
}

bool matches(const Allowance& allowance, const Caller& caller) {
  // A local page is matched only against Local allowances, and any other page only against
  // WebClient ones; a local page never falls back to the web-client rule.
  const bool origin_ok = caller.local_page ? allowance.origin == OriginKind::Local
                                           : allowance.origin == OriginKind::WebClient &&
                                                 is_web_client_page(caller.page_url);
  if (!origin_ok) return false;
  return std::any_of(allowance.window_patterns.begin(), allowance.window_patterns.end(),
                     [&](const std::string& p) { return wildcard_match(p, caller.label); });
}

}  // namespace

bool is_command_allowed(const std::string& command_key, const Caller& caller) {
  const auto& table = allowance_table();
  const auto it = table.find(command_key);
  // A key that no grant names is refused, including any unregistered command.
  if (it == table.end()) return false;
  return std::any_of(it->second.begin(), it->second.end(),
                     [&](const Allowance& a) { return matches(a, caller); });
}

std::string acl_refusal_text(const std::string& command_key) {
  return "Command " + command_key + " not allowed by ACL";
}

std::vector<std::string> allowed_command_keys() {
  std::vector<std::string> keys;
  // Keys come from a std::map, so the list is sorted and each key appears once, even when several
  // grants name it.
  for (const auto& [key, allowances] : allowance_table()) keys.push_back(key);
  return keys;
}

}  // namespace orlenta
