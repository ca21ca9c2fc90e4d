#pragma once
namespace orlenta {

struct App;

// The start-up step of the update manager: registers the update record when an update
// endpoint is configured and the data folder is known, then starts the periodic check and
// the event-stream listener. Any failure leaves the application without updates.
void start_updates(App& app);

}  // namespace orlenta
