#pragma once
#include <webkit2/webkit2.h>

#include <functional>
#include <string>

#include "app/command_bridge.h"
#include "platform/main_thread.h"

namespace orlenta::linux_platform {

// Turns the two command transports into bridge requests and settles each page promise
// on the main thread, whichever thread the command answers from.
class IpcTransport {
 public:
  // The label of the window that owns a web view, or empty.
  using LabelOf = std::function<std::string(WebKitWebView*)>;

  IpcTransport(platform::MainThread& main_thread, LabelOf label_of);
  void set_route(CommandRoute route) { route_ = std::move(route); }

  // fetch POST to ipc://localhost/<command>.
  void handle_scheme_request(WebKitURISchemeRequest* request);
  // The isolated-world relay's message (JSON text) for the web view's content manager.
  void handle_script_message(WebKitWebView* view, JSCValue* value, WebKitScriptMessageReply* reply);

 private:
  platform::MainThread& main_thread_;
  LabelOf label_of_;
  CommandRoute route_;
};

}  // namespace orlenta::linux_platform
