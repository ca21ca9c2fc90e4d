/*
 * Queues tasks onto the GLib default main context and tells whether the caller runs on the thread
 * that constructed the object.
 */
#include "linux/linux_main_thread.h"

#include <glib.h>

#include <exception>
#include <memory>

namespace orlenta::linux_platform {

LinuxMainThread::LinuxMainThread() : main_id_(std::this_thread::get_id()) {}

void LinuxMainThread::post(std::function<void()> task) {
  auto* boxed = new std::function<void()>(std::move(task));
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        auto* fn = static_cast<std::function<void()>*>(data);
        // A std::exception is logged instead of leaving the C callback; G_SOURCE_REMOVE runs each
        // task once, and the destroy notify then deletes the box.
        try {
          (*fn)();
        } catch (const std::exception& e) {
          g_warning("main-thread task failed: %s", e.what());
        }
        return G_SOURCE_REMOVE;
      },
      boxed, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

bool LinuxMainThread::is_main_thread() const { return std::this_thread::get_id() == main_id_; }

}  // namespace orlenta::linux_platform
