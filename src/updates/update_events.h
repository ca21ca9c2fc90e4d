#pragma once
// The events that tell the pages the update state changed. Callable from any thread; the
// window work runs on the main thread, and failures are ignored.
namespace orlenta {

struct App;

// "update-changed" to the settings window.
void emit_update_changed(App& app);
// emit_update_changed, then the page event "orlenta-update" in every account window whose
// page is on the web client's origin.
void broadcast_update_changed(App& app);

}  // namespace orlenta
