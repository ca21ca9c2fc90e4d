#pragma once
namespace orlenta {
struct App;

// Locks now: hides and remembers the windows that show data (account, settings and
// archive windows that are visible or minimized) in their stacking order, the focused one
// last, and shows the lock window. When already
// locked it only brings the lock window up. Does not check that a lock is configured:
// every caller does. Main thread.
void lock_now(App& app);
// Unlocks: destroys the lock window (no close request), brings back exactly the
// remembered windows, bottom first, or the primary window when none were remembered.
// Main thread.
void unlock_now(App& app);

}  // namespace orlenta
