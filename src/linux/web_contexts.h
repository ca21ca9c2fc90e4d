#pragma once
#include <webkit2/webkit2.h>

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>

namespace orlenta::linux_platform {

// One web context (with its own website data manager and network process) per named
// data store. The default store keeps its data in <data>/webdata/default, each account
// store in <data>/webdata/<store id>, so removing that folder removes the session. The
// embedded pages get a context of their own that keeps nothing on disk.
class WebContexts {
 public:
  using SchemeHandler = std::function<void(WebKitURISchemeRequest*)>;
  using DownloadHandler = std::function<void(WebKitDownload*)>;

  WebContexts(std::filesystem::path data_dir, SchemeHandler app_scheme, SchemeHandler ipc_scheme,
              DownloadHandler on_download);
  ~WebContexts();
  WebContexts(const WebContexts&) = delete;
  WebContexts& operator=(const WebContexts&) = delete;

  // The context for a window: its account store, the default store for other remote
  // pages, or the embedded pages' context for app:// pages without a store.
  WebKitWebContext* for_window(const std::optional<std::string>& store_id, const std::string& url);

  // Lets go of a store's context, whose windows are gone; `released` runs on the main thread
  // once the engine is done with the store's folder (at once for a store not opened).
  void release(const std::string& store_id, std::function<void()> released);

  static std::filesystem::path store_folder(const std::filesystem::path& data_dir,
                                            const std::optional<std::string>& store_id);

 private:
  WebKitWebContext* make(const std::optional<std::filesystem::path>& folder);

  std::filesystem::path data_dir_;
  SchemeHandler app_scheme_, ipc_scheme_;
  DownloadHandler on_download_;
  std::map<std::string, WebKitWebContext*> contexts_;
};

}  // namespace orlenta::linux_platform
