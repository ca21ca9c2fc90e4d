#include "lock/reset.h"

#include "commands/caller_rules.h"
#include "core/account_label.h"
#include "core/app.h"
#include "log/removal_log.h"
#include "util/ignoring_errors.h"
#include "util/paths.h"
#include "util/remove_path.h"

namespace orlenta {
namespace fs = std::filesystem;

void wipe_app_data(App& app) {
  auto data_dir = app_data_dir();
  if (!data_dir) return;
  auto& windows = app.platform.windows;
  // This process still saves window state when it restarts; the new start begins afresh.
  windows.forget_saved_state();
  for (const auto& label : windows.labels()) {
    if (!is_account_label(label)) continue;
    ignoring_errors([&] { windows.destroy(label); });
  }
  // The config folder and the data folder are one folder here. When that folder is a
  // link, nothing is deleted through it: the link alone goes.
  std::error_code ec;
  if (!fs::is_symlink(fs::symlink_status(*data_dir, ec))) {
    remove_path_no_follow(*data_dir / "accounts.json");
    remove_path_no_follow(*data_dir / "app-lock.json");
  }
  log_removal_left("reset: the data folder", remove_path_no_follow(*data_dir));
}

Json reset_app_lock(App& app, const Call& call) {
  require_lock_window(call);
  wipe_app_data(app);
  app.platform.application.restart();
  return nullptr;
}

}  // namespace orlenta
