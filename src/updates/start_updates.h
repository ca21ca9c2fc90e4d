#pragma once
namespace orlenta {

struct App;

// The start-up step of the update manager: registers the update record when an update
// endpoint is configured and the data folder is known, then starts the periodic check and
// the event-stream listener. Any failure leaves the application without updates.
void start_updates(App& app);

// The start-up step that removes what installs killed midway left beside the install tree,
// also the whole old tree that one killed right after its swap leaves: not only before the
// next install. On the blocking-work pool, as a big tree takes a while.
void sweep_install_leftovers(App& app);

}  // namespace orlenta
