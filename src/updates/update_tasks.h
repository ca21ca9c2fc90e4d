#pragma once
// The background update checks: the periodic check (at once, then 600 seconds after each
// check ends) and the listener on the update channel's event stream, which runs a forced
// check for every "release" event. Both run on their own threads until the record goes.
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "updates/event_stream.h"

namespace orlenta {

class UpdateTasks {
 public:
  // `check(force)` runs one update check and drops its error.
  explicit UpdateTasks(std::function<void(bool force)> check, ListenerTiming timing = {},
                       std::string ca_file = {});
  ~UpdateTasks();
  UpdateTasks(const UpdateTasks&) = delete;
  UpdateTasks& operator=(const UpdateTasks&) = delete;

  void start_periodic_check(std::chrono::milliseconds spacing = std::chrono::seconds(600));
  void start_listener(std::string channel_url);

  // One listener connection, from sending the request to its end; answers whether an event
  // arrived. Public for tests.
  bool listen_once(const std::string& channel_url);

 private:
  // Sleeps unless the tasks stop first; answers false when they stop.
  bool sleep_for(std::chrono::milliseconds duration);
  bool stopping() const;

  std::function<void(bool)> check_;
  ListenerTiming timing_;
  std::string ca_file_;
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  bool stopping_ = false;
  std::thread periodic_, listener_;
};

}  // namespace orlenta
