/*
 * Wires the update manager into start-up: it reads the first configured updater endpoint and
 * builds the Updates record with the stored notices and a factory that makes a fresh network
 * updater on each call. It then starts the periodic and event-driven checks, and separately queues
 * a sweep of leftover staging folders on the blocking pool.
 */
#include "updates/start_updates.h"

#include "core/app.h"
#include "config/app_config.h"
#include "updates/staging_folder.h"
#include "updates/update_check.h"
#include "updates/update_tasks.h"
#include "updates/updates.h"
#include "util/paths.h"

namespace orlenta {
namespace {

constexpr const char* kNoticesFile = "update-notices.json";

// Only the first entry of plugins.updater.endpoints counts; a missing section, a non-array, an
// empty array or a non-string first entry gives no endpoint, and so no updates at all.
std::optional<Url> configured_endpoint(const Json& plugins) {
  const auto updater = plugins.find("updater");
  if (updater == plugins.end() || !updater->is_object()) return std::nullopt;
  const auto endpoints = updater->find("endpoints");
  if (endpoints == updater->end() || !endpoints->is_array() || endpoints->empty() ||
      !(*endpoints)[0].is_string())
    return std::nullopt;
  return Url::parse((*endpoints)[0].get<std::string>());
}

// The install tree an executable lies in (<root>/bin/<name>).
std::filesystem::path install_root_of(const std::filesystem::path& exe) { return exe.parent_path().parent_path(); }

// The updater for that tree.
std::unique_ptr<Updater> make_updater() {
  const auto& config = app_context().config;
  // This path is read without checks; the factory is registered only after configured_endpoint has
  // found a string at endpoints[0].
  const Json& section = config.plugins["updater"];
  UpdaterConfig updater;
  updater.endpoint = section["endpoints"][0].get<std::string>();
  updater.public_key = section.value("pubkey", std::string());
  updater.require_signed_version = section.value("requireSignedVersion", true);
  updater.current_version = config.version;
  const auto exe = executable_path();
  if (!exe) throw std::runtime_error("Cannot find the running executable");
  return make_network_updater(std::move(updater), install_root_of(*exe), exe->filename().string());
}

}  // namespace

void start_updates(App& app) {
  const auto endpoint = configured_endpoint(app_context().config.plugins);
  if (!endpoint) return;
  const auto data_dir = app_data_dir();
  if (!data_dir) return;
  const auto notices_path = *data_dir / kNoticesFile;
  // A second call leaves the existing record alone and starts no second periodic check or
  // listener.
  if (app.updates) return;  // registered already

  app.updates = std::make_unique<Updates>(*endpoint, notices_path, load_preferences(notices_path),
                                          make_updater);
  app.updates->tasks =
      std::make_unique<UpdateTasks>([&app](bool force) { (void)check_for_update_and_wait(app, force); });
  app.updates->tasks->start_periodic_check();
  if (const auto channel = endpoint->resolve("events"))
    app.updates->tasks->start_listener(channel->href());
}

void sweep_install_leftovers(App& app) {
  const auto exe = executable_path();
  if (!exe) return;
  // Where no thread can be made now, the next install's own sweep takes what is left.
  (void)app.blocking.submit([root = install_root_of(*exe)] { sweep_staging_folders(root); });
}

}  // namespace orlenta
