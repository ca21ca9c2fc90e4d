/*
 * Races a timeout source against the engine's clear callback over one Release. Each holds its own
 * heap-allocated shared_ptr, so the Release lives until both have let go, and finish runs
 * `released` at most once because it exchanges the function out.
 */
#include "linux/data_store_release.h"

#include <memory>
#include <utility>

namespace orlenta::linux_platform {
namespace {

// Whichever comes first, the engine's answer or the bound, runs `released`; the other
// finds nothing left to do.
struct Release {
  std::function<void()> released;
  guint bound = 0;

  void finish() {
    // When the engine answers first this removes the pending timeout so it never fires; the
    // timeout sets bound to zero before calling finish, so it never removes its own source.
    if (bound != 0) g_source_remove(std::exchange(bound, 0));
    if (auto done = std::exchange(released, nullptr)) done();
  }
};

}  // namespace

void release_when_engine_is_done(WebKitWebsiteDataManager* manager, std::function<void()> released) {
  auto release = std::make_shared<Release>(Release{std::move(released)});
  release->bound = g_timeout_add_seconds_full(
      G_PRIORITY_DEFAULT, static_cast<guint>(kDataStoreReleaseBound.count()),
      +[](gpointer data) -> gboolean {
        auto& release = *static_cast<std::shared_ptr<Release>*>(data);
        release->bound = 0;  // this source ends here
        release->finish();
        return G_SOURCE_REMOVE;
      },
      new std::shared_ptr<Release>(release), +[](gpointer data) { delete static_cast<std::shared_ptr<Release>*>(data); });
  // Matched by the unref at the end of the clear callback.
  g_object_ref(manager);
  webkit_website_data_manager_clear(
      manager, WEBKIT_WEBSITE_DATA_ALL, 0, nullptr,
      +[](GObject* object, GAsyncResult* result, gpointer data) {
        std::unique_ptr<std::shared_ptr<Release>> release(static_cast<std::shared_ptr<Release>*>(data));
        webkit_website_data_manager_clear_finish(WEBKIT_WEBSITE_DATA_MANAGER(object), result, nullptr);
        (*release)->finish();
        g_object_unref(object);
      },
      new std::shared_ptr<Release>(release));
}

}  // namespace orlenta::linux_platform
