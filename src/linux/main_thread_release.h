#pragma once
#include <glib.h>

#include <memory>

namespace orlenta::linux_platform {

// WebKit's and JavaScriptCore's objects belong to the main thread, their last reference
// included: one dropped on a worker tears the object down there, racing the main thread.
// A command answers from any thread and may drop what it holds there, so the pointer it
// holds hands the release to the main loop. That needs nothing of whoever made the
// pointer, which may be gone by the time the last copy goes.
template <class T>
std::shared_ptr<T> released_on_main_thread(T* object, void (*release)(T*)) {
  return std::shared_ptr<T>(object, [release](T* held) {
    struct Pending {
      T* object;
      void (*release)(T*);
    };
    g_idle_add_once(
        [](gpointer data) {
          std::unique_ptr<Pending> pending(static_cast<Pending*>(data));
          pending->release(pending->object);
        },
        new Pending{held, release});
  });
}

}  // namespace orlenta::linux_platform
