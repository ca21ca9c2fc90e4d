#include "app/second_launch.h"

#include "app/arguments.h"
#include "lock/lock_guard.h"
#include "lock/lock_window.h"
#include "updates/update_triggers.h"
#include "windows/settings_window.h"
#include "windows/window_behaviour.h"

namespace orlenta {

void on_second_instance(App& app, const std::vector<std::string>& args,
                        const std::filesystem::path&) {
  if (has_switch(args, "--settings")) {
    if (is_unlocked(app)) show_settings_window(app, false);
    else show_lock_window(app);
  } else if (has_switch(args, "--archive")) {
    if (is_unlocked(app)) show_archive_window(app);
    else show_lock_window(app);
  } else if (has_switch(args, "--toggle")) {
    toggle_active_window(app);
  } else if (has_switch(args, "--minimized")) {
    // Launch at login of a second copy: the running one stays as it is.
  } else {
    // A plain second launch is this platform's re-open of the application.
    trigger_update_check(app);
    show_primary_window(app);
  }
}

void global_shortcut_handler(App& app, bool pressed) {
  if (pressed) toggle_active_window(app);
}

}  // namespace orlenta
