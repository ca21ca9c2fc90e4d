/*
 * Gives the phase names, builds the process's Updates record and takes the JSON status snapshot
 * under the state lock.
 */
#include "updates/updates.h"

#include "updates/update_tasks.h"

namespace orlenta {

const char* phase_name(UpdatePhase phase) {
  switch (phase) {
    case UpdatePhase::Idle: return "idle";
    case UpdatePhase::Available: return "available";
    case UpdatePhase::Downloading: return "downloading";
    case UpdatePhase::Ready: return "ready";
    case UpdatePhase::Installing: return "installing";
  }
  // Reached only for a value outside the enum, which reads as idle.
  return "idle";
}

Updates::Updates(Url endpoint_url, std::filesystem::path notices, Preferences preferences,
                 UpdaterFactory factory)
    : endpoint(std::move(endpoint_url)),
      notices_path(std::move(notices)),
      make_updater(std::move(factory)) {
  // Preferences go into the lock-guarded state rather than a const member, because update_notice
  // changes them later.
  state.preferences = std::move(preferences);
}

Updates::~Updates() = default;

Json update_status(const Updates& updates, const std::string& current_version) {
  // One lock hold for all fields, so during a download received 1048576 and total 4194304 come
  // from the same moment.
  std::lock_guard lock(updates.state_lock);
  const auto& s = updates.state;
  Json out = Json::object();
  out["phase"] = phase_name(s.phase);
  out["current"] = current_version;
  out["version"] = s.pending ? Json(s.pending->version) : Json(nullptr);
  // Notes are null both when nothing is pending and when the pending release has none.
  out["notes"] = s.pending && s.pending->notes ? Json(*s.pending->notes) : Json(nullptr);
  out["received"] = s.received;
  out["total"] = s.total ? Json(*s.total) : Json(nullptr);
  return out;
}

}  // namespace orlenta
