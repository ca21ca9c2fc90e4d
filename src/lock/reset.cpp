#include "lock/reset.h"

#include <vector>

#include "app/app.h"
#include "util/paths.h"
#include "windows/account_window.h"

namespace orlenta {
namespace fs = std::filesystem;

void remove_path_no_follow(const fs::path& path) {
  std::error_code ec;
  auto status = fs::symlink_status(path, ec);
  if (ec) return;
  if (fs::is_directory(status)) {
    std::vector<fs::path> children;
    for (fs::directory_iterator it(path, ec), end; !ec && it != end; it.increment(ec))
      children.push_back(it->path());
    for (const auto& child : children) remove_path_no_follow(child);
  }
  fs::remove(path, ec);
}

void wipe_app_data(App& app) {
  auto data_dir = app_data_dir();
  if (!data_dir) return;
  auto& windows = app.platform.windows;
  for (const auto& label : windows.labels()) {
    if (!is_account_label(label)) continue;
    try {
      windows.destroy(label);
    } catch (const std::exception&) {
    }
  }
  // The config folder and the data folder are one folder here. When that folder is a
  // link, nothing is deleted through it: the link alone goes.
  std::error_code ec;
  if (!fs::is_symlink(fs::symlink_status(*data_dir, ec))) {
    remove_path_no_follow(*data_dir / "accounts.json");
    remove_path_no_follow(*data_dir / "app-lock.json");
  }
  remove_path_no_follow(*data_dir);
}

Json reset_app_lock(App& app, const Call& call) {
  if (call.caller.label != "lock") throw CommandError("forbidden");
  wipe_app_data(app);
  app.platform.application.restart();
  return nullptr;
}

}  // namespace orlenta
