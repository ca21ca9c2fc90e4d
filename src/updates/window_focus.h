#pragma once
// Focus questions asked from a worker thread; the main thread answers. A window that cannot
// answer in time counts as not focused.
#include <string>

namespace orlenta {

struct App;

bool window_has_focus(App& app, const std::string& label);
// Whether any of the application's windows has keyboard focus.
bool any_window_has_focus(App& app);

}  // namespace orlenta
