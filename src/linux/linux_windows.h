#pragma once
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "app/command_bridge.h"
#include "linux/app_scheme.h"
#include "linux/ipc_transport.h"
#include "linux/web_contexts.h"
#include "linux/window_state.h"
#include "platform/windows.h"

namespace orlenta::linux_platform {

// The windows of the application: each a GTK window holding one WebKit web view with its
// own content manager (so a script message names its web view), the page API object in
// its top frame, and the command bridge behind it.
class LinuxWindows final : public platform::Windows {
 public:
  struct Options {
    std::filesystem::path data_dir;  // web data folders live under <data_dir>/webdata
    AssetLookup assets;              // app:// pages; default: the embedded table
    WindowStateFile* window_state = nullptr;  // none: nothing is kept
  };

  LinuxWindows(platform::MainThread& main_thread, Options options);
  ~LinuxWindows() override;

  void set_command_route(CommandRoute route) { ipc_.set_route(std::move(route)); }
  // Called once the last window is gone (the application quits then).
  void set_on_last_window_destroyed(std::function<void()> fn) { on_last_destroyed_ = std::move(fn); }
  // Asked before a page's print request goes on; false refuses it (while the lock is engaged).
  void set_print_filter(std::function<bool()> allowed) { print_allowed_ = std::move(allowed); }
  // Records every window's geometry in the window-state file (before a quit or restart).
  void save_window_state();
  // The web view of a window, for the platform's own tests and tools.
  WebKitWebView* web_view(const std::string& label) const;
  GtkWindow* gtk_window(const std::string& label) const;

  void create(const platform::WindowSpec& spec) override;
  bool exists(const std::string& label) const override;
  std::vector<std::string> labels() const override;
  void show(const std::string& label) override;
  void hide(const std::string& label) override;
  void unminimize(const std::string& label) override;
  void focus(const std::string& label) override;
  bool is_visible(const std::string& label) const override;
  bool last_load_failed(const std::string& label) const override;
  void load(const std::string& label, const std::string& url) override;
  bool is_minimized(const std::string& label) const override;
  bool has_focus(const std::string& label) const override;
  std::vector<std::string> stacking_order(std::vector<std::string> labels) const override;
  void destroy(const std::string& label) override;
  void set_title(const std::string& label, const std::string& title) override;
  void set_zoom(const std::string& label, double zoom) override;
  void eval(const std::string& label, const std::string& script) override;
  void eval_with_result(const std::string& label, const std::string& script,
                        std::function<void(platform::ScriptResult)> done) override;
  double inner_width(const std::string& label) const override;
  std::string url(const std::string& label) const override;
  void emit_to(const std::string& label, const std::string& event, const Json& payload) override;
  void emit_all(const std::string& event, const Json& payload) override;
  void on_close_requested(const std::string& label, CloseHandler handler) override;
  void on_event(const std::string& label, EventHandler handler) override;
  void forget_saved_state() override;
  void release_data_store(const std::string& store_id, std::function<void()> released) override;

  struct Entry;

 private:
  Entry& get(const std::string& label) const;
  void forget(Entry* entry);
  void fire(const std::string& label, platform::WindowEventKind kind);
  std::string label_of(WebKitWebView* view) const;
  void on_download(WebKitDownload* download);
  void load_after_document_rule(Entry* e);
  void follow_compositing();

  Options options_;
  IpcTransport ipc_;
  std::unique_ptr<WebContexts> contexts_;
  std::map<std::string, std::unique_ptr<Entry>> windows_;
  std::function<void()> on_last_destroyed_;
  std::function<bool()> print_allowed_;
  GdkScreen* screen_ = nullptr;
  gulong composited_changed_ = 0;
};

}  // namespace orlenta::linux_platform
