#pragma once
#include <webkit2/webkit2.h>

#include <chrono>
#include <functional>

namespace orlenta::linux_platform {

// How long the engine may take to let go of a store before its folder is removed anyway.
inline constexpr std::chrono::seconds kDataStoreReleaseBound{10};

// Asks the engine to clear everything it keeps in the store of `manager`, whose context and
// windows are gone, and runs `released` on the main thread once it has answered (or
// kDataStoreReleaseBound has passed): the engine has then also done what its closed pages
// still asked of the store, and writes nothing more into its folder. Holds the manager until
// then.
void release_when_engine_is_done(WebKitWebsiteDataManager* manager, std::function<void()> released);

}  // namespace orlenta::linux_platform
