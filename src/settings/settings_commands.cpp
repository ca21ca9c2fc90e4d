/*
 * Registers two synchronous commands. get_settings answers the stored settings as JSON, plus a
 * "wayland" flag when the desktop blocks the shortcut; set_settings decodes, clamps, saves and
 * then applies them, answering the warnings text or null. Both refuse calls from account windows
 * and require the unlocked state.
 */
#include "settings/settings_commands.h"

#include <stdexcept>

#include "commands/args.h"
#include "commands/caller_rules.h"
#include "commands/dispatcher.h"
#include "core/account_label.h"
#include "core/app.h"
#include "lock/lock_guard.h"
#include "settings/apply_settings.h"
#include "settings/settings.h"

namespace orlenta {
namespace {

Json get_settings(App& app, const Call& call) {
  refuse_account_windows(call);
  ensure_unlocked(app);
  Json answer = settings_to_json(load_settings());
  // The page notes the shortcut cannot fire only where that is so.
  if (app.platform.shortcut.blocked_by_desktop()) answer["wayland"] = true;
  return answer;
}

Json set_settings(App& app, const Call& call) {
  Settings decoded;
  try {
    // Decoding runs before the caller checks, so a malformed argument is reported as an invalid
    // argument first.
    decoded = decode_settings(arg_value(call, "settings"));
  } catch (const std::invalid_argument& e) {
    throw_invalid_arg(call, "settings", e.what());
  }
  refuse_account_windows(call);
  ensure_unlocked(app);
  const Settings settings = clamp_settings(decoded);
  try {
    // Saving comes before applying, so a failed save leaves the running application untouched;
    // warnings from applying do not undo the save.
    save_settings(settings);
  } catch (const std::exception& e) {
    throw CommandError(e.what());
  }
  const auto warnings = apply_settings(app, settings);
  return warnings ? Json(*warnings) : Json(nullptr);
}

}  // namespace

void register_settings_commands(CommandTable& table) {
  table.add("get_settings", CommandMode::Sync, get_settings);
  table.add("set_settings", CommandMode::Sync, set_settings);
}

}  // namespace orlenta
