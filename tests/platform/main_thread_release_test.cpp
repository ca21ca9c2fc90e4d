// What a command holds of WebKit is released on the main thread, whichever thread drops
// the last reference.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "linux/main_thread_release.h"
#include "platform/gtk_test_support.h"

namespace orlenta::linux_platform {
namespace {

// Shared by the weak-reference callback and the test, with atomics since either thread may run the
// callback; main_id is taken on the thread that constructs it, the test's own.
struct Finalized {
  std::atomic<bool> done = false;
  std::atomic<bool> on_main_thread = false;
  std::thread::id main_id = std::this_thread::get_id();
};

GObject* watched_object(Finalized& finalized) {
  GObject* object = G_OBJECT(g_object_new(G_TYPE_OBJECT, nullptr));
  g_object_weak_ref(
      object,
      [](gpointer data, GObject*) {
        auto* f = static_cast<Finalized*>(data);
        // Runs when the object is finalized and compares that thread with main_id.
        f->on_main_thread = std::this_thread::get_id() == f->main_id;
        f->done = true;
      },
      &finalized);
  return object;
}

TEST(ReleasedOnMainThread, TheLastReferenceDroppedOnAWorkerIsReleasedOnTheMainThread) {
  test::ensure_gtk();
  Finalized finalized;
  auto held = released_on_main_thread(watched_object(finalized), +[](GObject* o) { g_object_unref(o); });
  std::thread worker([held = std::move(held)]() mutable { held.reset(); });
  worker.join();
  // Just after join the worker has dropped the last reference, but the release must only be
  // queued, not already done on the worker.
  EXPECT_FALSE(finalized.done) << "released on the worker";
  ASSERT_TRUE(test::run_until([&] { return finalized.done.load(); }));
  EXPECT_TRUE(finalized.on_main_thread);
}

}  // namespace
}  // namespace orlenta::linux_platform
