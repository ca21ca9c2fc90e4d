#include "linux/glib_loop_thread.h"

#include <exception>

namespace orlenta::linux_platform {

GLibLoopThread::GLibLoopThread()
    : context_(g_main_context_new()), loop_(g_main_loop_new(context_, FALSE)) {
  thread_ = std::thread([this] {
    // Asynchronous calls made here answer into this context.
    g_main_context_push_thread_default(context_);
    g_main_loop_run(loop_);
    g_main_context_pop_thread_default(context_);
  });
}

GLibLoopThread::~GLibLoopThread() {
  quit();
  thread_.join();
  g_main_loop_unref(loop_);
  g_main_context_unref(context_);
}

void GLibLoopThread::post(std::function<void()> task) {
  // An idle source attached to our context, not g_main_context_invoke, which runs the
  // task at once when the caller can acquire the context.
  GSource* source = g_idle_source_new();
  g_source_set_priority(source, G_PRIORITY_DEFAULT);
  g_source_set_callback(
      source,
      [](gpointer data) -> gboolean {
        try {
          (*static_cast<std::function<void()>*>(data))();
        } catch (const std::exception& e) {
          g_warning("loop task failed: %s", e.what());
        }
        return G_SOURCE_REMOVE;
      },
      new std::function<void()>(std::move(task)),
      [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
  g_source_attach(source, context_);
  g_source_unref(source);
}

void GLibLoopThread::quit() {
  post([loop = loop_] { g_main_loop_quit(loop); });
}

}  // namespace orlenta::linux_platform
