// The handle's constructor and destructor. The handle owns every area's state through
// pointers to types it only declares; building and destroying them needs each type complete,
// which only the assembly may see.
#include "core/app.h"

#include "accounts/unread_counts.h"
#include "archive/archive_state.h"
#include "downloads/downloads_state.h"
#include "links/pending_links.h"
#include "lock/lock_state.h"
#include "transcription/voice_transcription.h"
#include "updates/updates.h"
#include "windows/active_label.h"

namespace orlenta {

App::App(platform::Platform p, Runtime& runtime_pool, BlockingPool& blocking_pool)
    : platform(p), runtime(runtime_pool), blocking(blocking_pool) {}
App::~App() = default;

}  // namespace orlenta
