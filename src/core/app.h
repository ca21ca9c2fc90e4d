#pragma once
// The application handle: the platform facilities and the managed state that every
// command, handler and hook reaches. Each area owns its state type; the handle only
// holds them. States registered by the start-up hook are empty until then.
#include <memory>

#include "commands/dispatcher.h"
#include "platform/platform.h"
#include "util/blocking_pool.h"
#include "util/runtime.h"

namespace orlenta {

class PendingLinks;
class UnreadCounts;
class ActiveLabel;
class ArchiveState;
class VoiceTranscription;
class LockState;
struct Updates;
struct Downloads;

struct App {
  App(platform::Platform platform, Runtime& runtime, BlockingPool& blocking);
  ~App();

  platform::Platform platform;
  Runtime& runtime;  // the asynchronous commands and tasks
  BlockingPool& blocking;  // work that can wait on a peer
  CommandTable commands;

  // Registered at assembly.
  std::unique_ptr<PendingLinks> pending_links;
  std::unique_ptr<UnreadCounts> unread_counts;
  std::unique_ptr<ActiveLabel> active_label;
  std::unique_ptr<ArchiveState> archive;
  std::unique_ptr<VoiceTranscription> voice;

  // Registered by the start-up hook (absent before it).
  std::unique_ptr<LockState> lock;
  std::unique_ptr<Updates> updates;  // only when an update endpoint is configured
  std::unique_ptr<Downloads> downloads;
};

}  // namespace orlenta
