/*
 * Runs update checks one at a time through check_lock: enqueue says whether the caller must start
 * a run, and each run on the blocking pool passes its outcome to finish, which yields the force
 * flag of a queued check to run next, if any. A check skips itself during a download or install
 * or, unforced, within 45 seconds of the last; otherwise it asks the updater, rejects a download
 * on another host, and records the result and notification memory.
 */
#include "updates/update_check.h"

#include <chrono>
#include <future>
#include <memory>

#include "core/app.h"
#include "config/app_config.h"
#include "settings/settings.h"
#include "updates/update_error.h"
#include "updates/update_events.h"
#include "updates/update_notification.h"
#include "updates/updates.h"
#include "updates/window_focus.h"

namespace orlenta {

// A URL that cannot be parsed, carries credentials, or differs from the endpoint in scheme, host
// or effective port is refused.
bool download_address_allowed(const std::string& download_url, const Url& endpoint) {
  const auto url = Url::parse(download_url);
  return url && !url->has_credentials() && url->scheme() == endpoint.scheme() &&
         url->host() == endpoint.host() && url->port_or_default() == endpoint.port_or_default();
}

namespace {

constexpr std::chrono::seconds kUnforcedSpacing{45};
constexpr std::chrono::seconds kDownloadTimeout{300};

bool busy(UpdatePhase phase) {
  return phase == UpdatePhase::Downloading || phase == UpdatePhase::Ready ||
         phase == UpdatePhase::Installing;
}

// One check, run while the check lock is held.
CheckOutcome run_check(App& app, Updates& updates, bool force) {
  {
    std::lock_guard lock(updates.state_lock);
    auto& s = updates.state;
    const auto now = app.platform.clock.monotonic();
    if (busy(s.phase)) return std::nullopt;
    // last_check is stamped before the network call, so unforced checks are spaced from this one's
    // start even if it fails.
    if (!force && s.last_check && now - *s.last_check < kUnforcedSpacing) return std::nullopt;
    s.last_check = now;
  }

  std::optional<Release> release;
  try {
    release = updates.make_updater()->check();
  } catch (const std::exception& e) {
    return e.what();
  }
  if (release) {
    if (!download_address_allowed(release->download_url, updates.endpoint))
      return "Unexpected update download address";
    release->timeout = kDownloadTimeout;
  }
  const bool focused = release && any_window_has_focus(app);

  std::optional<std::string> notify_version;
  {
    std::lock_guard lock(updates.state_lock);
    auto& s = updates.state;
    // State is checked again after the network call: a download started meanwhile keeps its phase
    // and pending release untouched.
    if (busy(s.phase)) return std::nullopt;
    auto& prefs = s.preferences;
    // A notification is due only when no window has focus and the version differs from both the
    // last notified and the deferred one.
    if (release && !focused && release->version != prefs.notified &&
        release->version != prefs.later) {
      prefs.notified = release->version;
      (void)save_preferences(updates.notices_path, prefs);  // the memory holds for this run
      notify_version = release->version;
    }
    s.phase = release ? UpdatePhase::Available : UpdatePhase::Idle;
    s.pending = std::move(release);
  }
  broadcast_update_changed(app);
  if (notify_version && load_settings().notifications)
    request_update_notification(app, *notify_version);
  return std::nullopt;
}

// Runs checks until no check waits for the lock any more; on the blocking-work pool, as the
// update host may keep a check long. A run the pool refuses ends with that failure, so the
// lock passes on (or is free again) on every path.
void start_run(App& app, Updates& updates, bool force) {
  for (;;) {
    const bool queued = app.blocking.submit([&app, &updates, force] {
      CheckOutcome outcome;
      try {
        outcome = run_check(app, updates, force);
      } catch (const std::exception& e) {
        outcome = e.what();
      } catch (...) {
        outcome = "The update check failed";
      }
      if (const auto next = updates.check_lock.finish(outcome)) start_run(app, updates, *next);
    });
    if (queued) return;
    // When the pool refuses the job, the lock is finished here with that failure; if another check
    // was queued, the loop tries again with its force flag.
    const auto next = updates.check_lock.finish(CheckOutcome(kNoWorkerThread));
    if (!next) return;
    force = *next;
  }
}

}  // namespace

void check_for_update(App& app, bool force, CheckDone done) {
  if (!app.updates) {
    if (done) done(std::nullopt);
    return;
  }
  if (app.updates->check_lock.enqueue(force, std::move(done))) start_run(app, *app.updates, force);
}

CheckOutcome check_for_update_and_wait(App& app, bool force) {
  auto outcome = std::make_shared<std::promise<CheckOutcome>>();
  auto answer = outcome->get_future();
  check_for_update(app, force, [outcome](const CheckOutcome& o) { outcome->set_value(o); });
  // Blocks the calling thread until the callback fires; the shared_ptr keeps the promise alive for
  // the callback after this frame would end.
  return answer.get();
}

}  // namespace orlenta
