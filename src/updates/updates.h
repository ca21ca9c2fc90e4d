#pragma once
// The update manager's one record for the process: where the manifest lies, the update
// state and the notices memory. Registered by start_updates when an endpoint is configured.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "updates/check_lock.h"
#include "updates/preferences.h"
#include "updates/release.h"
#include "updates/updater.h"
#include "util/json.h"
#include "util/url.h"

namespace orlenta {

class UpdateTasks;

enum class UpdatePhase : std::uint8_t { Idle, Available, Downloading, Ready, Installing };

// "idle", "available", "downloading", "ready", "installing"
const char* phase_name(UpdatePhase phase);

struct UpdateState {
  UpdatePhase phase = UpdatePhase::Idle;
  std::optional<Release> pending;  // the release the last completed check found
  std::optional<std::chrono::steady_clock::time_point> last_check;
  std::uint64_t received = 0;
  std::optional<std::uint64_t> total;
  std::optional<std::string> package;  // downloaded and verified, until the install takes it
  Preferences preferences;
};

using UpdaterFactory = std::function<std::unique_ptr<Updater>()>;

struct Updates {
  Updates(Url endpoint, std::filesystem::path notices_path, Preferences preferences,
          UpdaterFactory make_updater);
  ~Updates();

  const Url endpoint;
  const std::filesystem::path notices_path;
  const UpdaterFactory make_updater;

  mutable std::mutex state_lock;  // short holds only; never across the network
  UpdateState state;
  // Held for the whole of one check; taken before the state lock.
  CheckLock check_lock;
  // The background checks and the event-stream listener; stopped with the record.
  std::unique_ptr<UpdateTasks> tasks;
};

// The update_action answer: phase, current, version, notes, received, total.
Json update_status(const Updates& updates, const std::string& current_version);

}  // namespace orlenta
