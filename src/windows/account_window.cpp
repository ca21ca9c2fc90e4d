/*
 * Opens, reloads and zooms the window that shows the web client for one account. If a window with
 * the account's label already exists, create_account_window does nothing. Otherwise it reads the
 * icon and page scripts from the bundle and fills a platform::WindowSpec with the address, size
 * limits, user agent, injected scripts, and handlers for navigation, new windows, downloads and
 * drops. It then creates the window and, only after that, attaches the close and event handlers
 * and the saved zoom. reload_account_window and apply_window_zoom swallow errors through
 * ignoring_errors.
 */
#include "windows/account_window.h"

#include <filesystem>
#include <stdexcept>

#include "core/app.h"
#include "windows/page_scripts.h"
#include "downloads/download_events.h"
#include "drops/drop_handler.h"
#include "links/link_routing.h"
#include "links/whatsapp_link.h"
#include "settings/settings.h"
#include "transcription/voice_transcription.h"
#include "util/ignoring_errors.h"
#include "windows/bundle_files.h"
#include "windows/voice_wrapper.h"
#include "windows/window_behaviour.h"
#include "windows/zoom.h"

namespace orlenta {
namespace {

constexpr const char* kWebClientAddress = "https://web.whatsapp.com/";
constexpr const char* kAccountWindowTitle = "Cadrelle";
// The web client only serves desktop browsers it knows; present a fixed one.
constexpr const char* kUserAgent =
    "Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7) AppleWebKit/537.36 (KHTML, like Gecko) "
    "Chrome/143.0.0.0 Safari/537.36";
constexpr const char* kWindowIcon = "icons/128x128.png";

std::string window_icon_path() {
  const auto path = bundle_share_dir() / kWindowIcon;
  std::error_code ec;
  // is_regular_file leaves ec clear for a path that does not exist, hence the fallback message; a
  // missing icon stops window creation with an exception.
  if (!std::filesystem::is_regular_file(path, ec))
    throw std::runtime_error("could not load the window icon " + path.string() + ": " +
                             (ec ? ec.message() : "No such file or directory"));
  return path.string();
}

std::optional<std::string> data_store_for(const Account& account) {
  // The account with id "default" gets no data store id.
  if (account.id == "default") return std::nullopt;
  // Normally given (and saved) at start; an account without one gets a store for this
  // window only.
  return store_uuid_text(account.store_uuid.value_or(new_store_uuid()));
}

}  // namespace

void create_account_window(App& app, const Account& account, bool hidden) {
  auto& windows = app.platform.windows;
  const std::string label = account_label(account.id);
  // Calling this a second time for an open window is a no-op, and `hidden` is then ignored as
  // well.
  if (windows.exists(label)) return;

  const std::string icon = window_icon_path();
  const std::string chat_list = read_bundle_text("resources/chat-list.js");
  const std::string chat_files = read_bundle_text("resources/chat-files.js");
  const std::string voice_script = read_bundle_text("resources/voice-transcript.js");
  // Without the transcription state the page gets no valid grant and transcription is refused.
  static const std::string no_grant;
  // The static empty string gives the reference something to bind to that outlives this call when
  // app.voice is empty.
  const std::string& grant = app.voice ? app.voice->grant_token() : no_grant;

  platform::WindowSpec spec;
  spec.label = label;
  spec.url = kWebClientAddress;
  spec.title = kAccountWindowTitle;
  spec.width = 1100;
  spec.height = 800;
  spec.min_width = 560;
  spec.min_height = 480;
  spec.icon_png = icon;
  spec.user_agent = kUserAgent;
  spec.init_scripts = {std::string(page_scripts::main_page_script()), chat_list, chat_files,
                       voice_wrapper(voice_script, grant)};
  // The handlers keep a reference to app, so app must outlive the window.
  spec.navigation_filter = [&app](const platform::NavigationRequest& r) { return navigation_filter(app, r); };
  spec.document_origin = kWebClientOrigin;
  spec.visible = !hidden;
  // Appended after the list above, so this script comes fifth, after the voice wrapper.
  spec.init_scripts.emplace_back(page_scripts::link_normaliser_script());
  spec.on_new_window = [&app, label](const platform::NewWindowRequest& r) { on_new_window(app, label, r); };
  spec.data_store_id = data_store_for(account);
  set_on_download(app, spec);
  spec.on_drop = drops::register_drop_handler(app, label);
  windows.create(spec);

  // The close and event handlers and the zoom are attached by label, so they come after
  // windows.create.
  windows.on_close_requested(
      label, [&app](const std::string& l) { return handle_account_close_request(app, l); });
  // The zoom comes from settings loaded at this moment.
  apply_window_zoom(app, label, load_settings().zoom);
  windows.on_event(label,
                   [&app](const platform::WindowEvent& e) { handle_account_window_event(app, e); });
}

void reload_account_window(App& app, const std::string& label) {
  auto& windows = app.platform.windows;
  if (!windows.exists(label)) return;
  bool failed = false;
  // If asking whether the last load failed throws, failed stays false and the page is reloaded
  // through script.
  ignoring_errors([&] { failed = windows.last_load_failed(label); });
  // After a failed load the client address is loaded afresh; otherwise the open page reloads
  // itself.
  if (failed) ignoring_errors([&] { windows.load(label, kWebClientAddress); });
  else ignoring_errors([&] { windows.eval(label, "window.location.reload()"); });
}

void apply_window_zoom(App& app, const std::string& label, double zoom) {
  ignoring_errors([&] { app.platform.windows.set_zoom(label, effective_zoom(zoom)); });
}

}  // namespace orlenta
