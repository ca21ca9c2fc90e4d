/*
 * Handles the update card's command from an account window. It answers null unless the caller is
 * the unlocked, active account window and a pending release is not snoozed and is Available or
 * Ready. Read returns the pending version. Later and Open also need the caller's version to match
 * and the window to have focus; then they snooze to disk or open settings, and broadcast after the
 * state lock is released.
 */
#include "updates/update_notice.h"

#include <stdexcept>

#include "commands/args.h"
#include "commands/json_decode.h"
#include "core/account_label.h"
#include "core/app.h"
#include "lock/lock_guard.h"
#include "updates/update_events.h"
#include "updates/updates.h"
#include "updates/window_focus.h"
#include "windows/active_label.h"
#include "windows/settings_window.h"

namespace orlenta {
namespace {

enum class NoticeAction { Read, Later, Open };

NoticeAction decode_action(const Call& call) {
  const std::string text = arg_text(call, "action");
  if (text == "read") return NoticeAction::Read;
  if (text == "later") return NoticeAction::Later;
  if (text == "open") return NoticeAction::Open;
  throw_invalid_arg(call, "action",
                    "unknown variant `" + text + "`, expected one of `read`, `later`, `open`");
}

std::optional<std::string> decode_version(const Call& call) {
  if (call.bytes_payload || !call.args.is_object() || !call.args.contains("version")) {
    if (call.bytes_payload) (void)arg_value(call, "version");  // the bridge's bytes text
    return std::nullopt;
  }
  const Json& value = call.args["version"];
  // An explicit null counts the same as an absent version.
  if (value.is_null()) return std::nullopt;
  try {
    return decode_string(value);
  } catch (const std::invalid_argument& e) {
    throw_invalid_arg(call, "version", e.what());
  }
}

}  // namespace

Json update_notice(App& app, const Call& call) {
  const NoticeAction action = decode_action(call);
  const std::optional<std::string> version = decode_version(call);
  const std::string& label = call.caller.label;
  if (!is_account_label(label) || !is_unlocked(app) || !app.updates) return nullptr;
  // Account windows that are not the active one always get null, so background windows never show
  // the card.
  if (!app.active_label || app.active_label->get() != label) return nullptr;

  Updates& updates = *app.updates;
  std::unique_lock lock(updates.state_lock);
  auto& s = updates.state;
  // A release snoozed through Later equals preferences.later and stays hidden until a different
  // version is pending.
  if (!s.pending || s.pending->version == s.preferences.later ||
      (s.phase != UpdatePhase::Available && s.phase != UpdatePhase::Ready))
    return nullptr;
  const std::string pending = s.pending->version;
  if (action == NoticeAction::Read) return pending;
  // Later and Open act only on the version the card showed; a missing version against pending
  // "2.1.0" compares unequal, so the answer is null.
  if (version != pending || !window_has_focus(app, label)) return nullptr;

  if (action == NoticeAction::Later) {
    s.preferences.later = pending;
    if (auto error = save_preferences(updates.notices_path, s.preferences))
      throw CommandError(*error);  // the snooze holds in memory for this run
    // The state lock is dropped before broadcasting, so window work never runs while it is held.
    lock.unlock();
    broadcast_update_changed(app);
    return nullptr;
  }
  lock.unlock();
  // Opening settings is posted to the main thread rather than run on this worker.
  app.platform.main_thread.post([&app] { show_settings_window(app, true); });
  broadcast_update_changed(app);
  return nullptr;
}

}  // namespace orlenta
