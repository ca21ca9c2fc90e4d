#pragma once
namespace orlenta {
struct App;

// Shows (building when needed) and focuses the lock window.
void show_lock_window(App& app);

}  // namespace orlenta
