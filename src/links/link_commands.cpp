#include "links/link_commands.h"

#include <array>
#include <chrono>
#include <future>
#include <memory>

#include "commands/dispatcher.h"
#include "core/account_label.h"
#include "core/app.h"
#include "core/app_bundle.h"
#include "links/pending_links.h"
#include "links/whatsapp_link.h"
#include "lock/lock_guard.h"
#include "util/paths.h"
#include "util/url.h"

namespace orlenta {
namespace {

constexpr std::array<const char*, 3> kWhatsappSchemes = {"whatsapp", "whatsapp-consumer",
                                                         "whatsapp-smb"};

bool is_web_client_page(const std::string& page_url) {
  auto url = Url::parse(page_url);
  return url && url->origin() == kWebClientOrigin;
}

// Refusals are silent: a page that may not have the links gets none and they stay queued.
Json take_whatsapp_links(App& app, const Call& call) {
  const std::string& label = call.caller.label;
  if (!is_account_label(label) || !is_unlocked(app) ||
      !is_web_client_page(call.caller.page_url) || !app.pending_links)
    return Json::array();
  return app.pending_links->take(label);
}

// One scheme's registration, done on the main thread while this worker waits for it, at
// most until `deadline`: a main thread that does not come to it must not hold the worker.
std::optional<std::string> register_scheme(App& app, const std::string& scheme,
                                           std::chrono::steady_clock::time_point deadline) {
  auto result = std::make_shared<std::promise<std::optional<std::string>>>();
  std::future<std::optional<std::string>> answer = result->get_future();
  // Only the posted job holds the promise: a job dropped unrun breaks it.
  app.platform.main_thread.post([&app, scheme, result = std::move(result)] {
    try {
      result->set_value(app.platform.workspace.set_default_scheme_handler(scheme));
    } catch (const std::exception& e) {
      result->set_value(std::string(e.what()));
    }
  });
  if (answer.wait_until(deadline) != std::future_status::ready)
    return std::string(kRegistrationTimeoutText);
  try {
    return answer.get();
  } catch (const std::future_error&) {
    return "channel closed";  // the task was dropped without running (the loop has ended)
  }
}

Json use_for_whatsapp_links(App& app, const Call& call) {
  if (call.caller.label != "settings") throw CommandError("Settings window required");
  ensure_unlocked(app);
  const auto exe = executable_path();
  if (!exe) throw CommandError("the path of the running executable is unknown");
  if (!app_bundle_of_exe(*exe)) throw CommandError("Install the app in Applications first");
  if (auto error = register_whatsapp_schemes(app)) throw CommandError(*error);
  return nullptr;
}

}  // namespace

std::optional<std::string> register_whatsapp_schemes(App& app) {
  const auto deadline = std::chrono::steady_clock::now() + kRegistrationWait;
  for (const char* scheme : kWhatsappSchemes) {
    if (auto error = register_scheme(app, scheme, deadline)) return error;
  }
  return std::nullopt;
}

void register_link_commands(CommandTable& table) {
  table.add("take_whatsapp_links", CommandMode::Sync, take_whatsapp_links);
  table.add("use_for_whatsapp_links", CommandMode::Async, use_for_whatsapp_links);
}

}  // namespace orlenta
