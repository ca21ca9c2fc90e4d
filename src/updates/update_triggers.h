#pragma once
// Entry points that other areas call to nudge the updater. They return at once.
namespace orlenta {

struct App;

// Starts one unforced update check in the background when updates are registered;
// does nothing otherwise. Called on the main thread.
void trigger_update_check(App& app);

}  // namespace orlenta
