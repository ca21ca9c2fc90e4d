#pragma once
// Running the GTK main loop inside a test: one gtk_init per process, and loops that
// spin until a condition holds or a deadline passes.
#include <gtk/gtk.h>

#include <chrono>
#include <functional>

namespace orlenta::test {

inline void ensure_gtk() {
  static bool ready = gtk_init_check(nullptr, nullptr);
  (void)ready;
}

// Iterates the default main context until `done` answers true; false on timeout.
inline bool run_until(const std::function<bool()>& done,
                      std::chrono::milliseconds timeout = std::chrono::seconds(30)) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  // A periodic wake-up, so a condition set from another thread is seen.
  guint tick = g_timeout_add(20, [](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr);
  bool ok = false;
  while (true) {
    if (done()) {
      ok = true;
      break;
    }
    if (std::chrono::steady_clock::now() > deadline) break;
    g_main_context_iteration(nullptr, TRUE);
  }
  g_source_remove(tick);
  return ok;
}

}  // namespace orlenta::test
