/*
 * Handles the settings window's update command: it decodes the action, refuses other callers and a
 * locked app, then reports status, starts a forced check answered later, or runs a download or
 * install on the blocking pool. Download and install move the shared phase from Available to
 * Downloading to Ready to Installing under state_lock, broadcasting each change, and fall back to
 * Available on failure; a successful install restarts the application.
 */
#include "updates/update_action.h"

#include <array>
#include <string_view>

#include "core/app.h"
#include "commands/args.h"
#include "commands/dispatcher.h"
#include "config/app_config.h"
#include "lock/lock_guard.h"
#include "updates/download_progress.h"
#include "updates/update_check.h"
#include "updates/update_events.h"
#include "updates/updates.h"

namespace orlenta {
namespace {

enum class Action { Status, Check, Download, Install };

Action decode_action(const Call& call) {
  const std::string text = arg_text(call, "action");
  if (text == "status") return Action::Status;
  if (text == "check") return Action::Check;
  if (text == "download") return Action::Download;
  if (text == "install") return Action::Install;
  throw_invalid_arg(call, "action",
                    "unknown variant `" + text +
                        "`, expected one of `status`, `check`, `download`, `install`");
}

Json status_of(const Updates& updates) {
  return update_status(updates, app_context().config.version);
}

void set_phase(App& app, UpdatePhase phase) {
  {
    std::lock_guard lock(app.updates->state_lock);
    app.updates->state.phase = phase;
  }
  broadcast_update_changed(app);
}

Json download(App& app) {
  Updates& updates = *app.updates;
  Release release;
  {
    std::lock_guard lock(updates.state_lock);
    auto& s = updates.state;
    // The phase is checked and advanced in one locked step, so a second download request made
    // while one runs sees Downloading and is refused.
    if (s.phase != UpdatePhase::Available) throw CommandError("No update available to download");
    if (!s.pending) throw CommandError("Missing release");
    release = *s.pending;
    s.phase = UpdatePhase::Downloading;
    // Progress restarts at zero; total stays empty until the updater reports one.
    s.received = 0;
    s.total.reset();
  }
  broadcast_update_changed(app);

  ProgressThrottle throttle(app.platform.clock);
  std::string package;
  try {
    package = updates.make_updater()->download(
        release, [&](std::uint64_t chunk, std::optional<std::uint64_t> total) {
          {
            std::lock_guard lock(updates.state_lock);
            updates.state.received += chunk;
            updates.state.total = total;
          }
          // Every chunk updates the counters, but listeners hear of them only when the throttle
          // says an emit is due; the broadcast after the download carries the end state.
          if (throttle.due()) emit_update_changed(app);
        });
  } catch (const std::exception& e) {
    // The release is still pending, so going back to Available lets the user retry the download.
    set_phase(app, UpdatePhase::Available);
    throw CommandError(e.what());
  }
  {
    std::lock_guard lock(updates.state_lock);
    updates.state.package = std::move(package);
    updates.state.phase = UpdatePhase::Ready;
  }
  broadcast_update_changed(app);
  return status_of(updates);
}

Json install(App& app) {
  Updates& updates = *app.updates;
  Release release;
  std::string package;
  {
    std::lock_guard lock(updates.state_lock);
    auto& s = updates.state;
    if (s.phase != UpdatePhase::Ready) throw CommandError("Download the update first");
    if (!s.pending) throw CommandError("Missing release");
    release = *s.pending;
    if (!s.package) throw CommandError("Missing package");
    package = std::move(*s.package);
    // The package leaves the shared state before installing, so a failed install cannot reuse it
    // and a new download is needed.
    s.package.reset();
    s.phase = UpdatePhase::Installing;
  }
  broadcast_update_changed(app);
  try {
    updates.make_updater()->install(release, package);
  } catch (const std::exception& e) {
    set_phase(app, UpdatePhase::Available);  // the package is gone: a new download is needed
    throw CommandError(e.what());
  }
  // Reached only when install returned without throwing; the status below is returned only if
  // restart itself returns.
  app.platform.application.restart();
  return status_of(updates);
}

// Answers once the forced check is done, without holding a worker while it waits its turn.
CommandAnswer check(App& app, const Responder& responder) {
  check_for_update(app, true, [&app, responder](const CheckOutcome& error) {
    if (error) return responder.reject(*error);
    try {
      responder.resolve(status_of(*app.updates));
    } catch (const std::exception& e) {
      responder.reject(e.what());
    }
  });
  return CommandAnswer::deferred();
}

}  // namespace

CommandAnswer update_action(App& app, const Call& call) {
  const Action action = decode_action(call);
  // The action is decoded first, so a malformed action is reported as an invalid argument even to
  // a caller that would be refused.
  if (call.caller.label != "settings") throw CommandError("Forbidden");
  ensure_unlocked(app);
  if (!app.updates) throw CommandError("No update channel configured");
  switch (action) {
    case Action::Status: return status_of(*app.updates);
    case Action::Check: return check(app, call.responder);
    // The update host and the install tree can keep these long.
    case Action::Download:
      return answer_on_blocking_pool(app, call, [&app] { return CommandAnswer(download(app)); });
    case Action::Install:
      return answer_on_blocking_pool(app, call, [&app] { return CommandAnswer(install(app)); });
  }
  return nullptr;
}

}  // namespace orlenta
