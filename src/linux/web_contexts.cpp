#include "linux/web_contexts.h"

#include <system_error>

#include "linux/data_store_release.h"
#include "util/paths.h"

namespace orlenta::linux_platform {
namespace {

constexpr const char* kEmbeddedKey = "\x01embedded";

void call_scheme_handler(WebKitURISchemeRequest* request, gpointer data) {
  (*static_cast<WebContexts::SchemeHandler*>(data))(request);
}

// Store identifiers come from our own accounts file, but a folder name must never walk
// out of webdata/.
bool safe_folder_name(const std::string& id) {
  if (id.empty() || id == "." || id == "..") return false;
  return id.find('/') == std::string::npos && id.find('\0') == std::string::npos;
}

}  // namespace

WebContexts::WebContexts(std::filesystem::path data_dir, SchemeHandler app_scheme,
                         SchemeHandler ipc_scheme, DownloadHandler on_download)
    : data_dir_(std::move(data_dir)),
      app_scheme_(std::move(app_scheme)),
      ipc_scheme_(std::move(ipc_scheme)),
      on_download_(std::move(on_download)) {}

WebContexts::~WebContexts() {
  for (auto& [key, context] : contexts_) g_object_unref(context);
}

void WebContexts::release(const std::string& store_id, std::function<void()> released) {
  const auto it = contexts_.find("store:" + store_id);
  if (it == contexts_.end()) {
    released();
    return;
  }
  // The context goes with its last page (the engine ends its page processes then); only its
  // data manager stays, to hear when the engine is done with the store.
  WebKitWebsiteDataManager* manager = webkit_web_context_get_website_data_manager(it->second);
  g_object_ref(manager);
  g_object_unref(it->second);
  contexts_.erase(it);
  release_when_engine_is_done(manager, std::move(released));
  g_object_unref(manager);
}

std::filesystem::path WebContexts::store_folder(const std::filesystem::path& data_dir,
                                                const std::optional<std::string>& store_id) {
  std::string name = store_id && safe_folder_name(*store_id) ? *store_id : "default";
  return data_dir / "webdata" / name;
}

WebKitWebContext* WebContexts::for_window(const std::optional<std::string>& store_id,
                                          const std::string& url) {
  const bool embedded = !store_id && url.rfind("app://", 0) == 0;
  const std::string key = embedded ? kEmbeddedKey : (store_id ? "store:" + *store_id : "default");
  if (auto it = contexts_.find(key); it != contexts_.end()) return it->second;
  WebKitWebContext* context =
      make(embedded ? std::nullopt : std::optional(store_folder(data_dir_, store_id)));
  contexts_[key] = context;
  return context;
}

WebKitWebContext* WebContexts::make(const std::optional<std::filesystem::path>& folder) {
  WebKitWebsiteDataManager* manager;
  if (folder) {
    std::error_code ec;
    ensure_private_dir(folder->parent_path(), ec);
    ensure_private_dir(*folder, ec);
    const std::string data = folder->string(), cache = (*folder / "cache").string();
    manager = WEBKIT_WEBSITE_DATA_MANAGER(g_object_new(WEBKIT_TYPE_WEBSITE_DATA_MANAGER,
                                                       "base-data-directory", data.c_str(),
                                                       "base-cache-directory", cache.c_str(),
                                                       nullptr));
    // Sessions must survive a restart: cookies are not kept on disk unless asked.
    webkit_cookie_manager_set_persistent_storage(
        webkit_website_data_manager_get_cookie_manager(manager),
        (*folder / "cookies.sqlite").c_str(), WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);
  } else {
    manager = webkit_website_data_manager_new_ephemeral();
  }
  WebKitWebContext* context = webkit_web_context_new_with_website_data_manager(manager);
  g_object_unref(manager);
  // The embedded pages are a few small files served from memory: no page cache needed.
  if (!folder) webkit_web_context_set_cache_model(context, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);

  // Schemes and their security settings belong to each context.
  webkit_web_context_register_uri_scheme(context, "app", call_scheme_handler, &app_scheme_, nullptr);
  webkit_web_context_register_uri_scheme(context, "ipc", call_scheme_handler, &ipc_scheme_, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  // Local: a remote page can neither load nor frame the embedded pages.
  webkit_security_manager_register_uri_scheme_as_local(security, "app");
  webkit_security_manager_register_uri_scheme_as_secure(security, "app");
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, "app");
  // The command scheme must stay reachable from remote pages (not local).
  webkit_security_manager_register_uri_scheme_as_secure(security, "ipc");
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, "ipc");

  g_signal_connect(context, "download-started",
                   G_CALLBACK(+[](WebKitWebContext*, WebKitDownload* download, gpointer self) {
                     auto* me = static_cast<WebContexts*>(self);
                     if (me->on_download_) me->on_download_(download);
                   }),
                   this);
  return context;
}

}  // namespace orlenta::linux_platform
