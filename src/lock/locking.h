#pragma once
namespace orlenta {
struct App;

// Locks now: hides and remembers the windows that show data, shows the lock window.
// Nothing happens when already locked. Main thread.
void lock_now(App& app);
// Unlocks: hides the lock window, brings back the remembered windows (or the primary
// window), delivers waiting links. Main thread.
void unlock_now(App& app);

}  // namespace orlenta
