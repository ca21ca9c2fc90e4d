#include "app/command_bridge.h"

#include <exception>
#include <optional>

namespace orlenta {
namespace {

constexpr const char* kAppOrigin = "app://localhost";

bool url_has_origin(const std::string& url, const std::string& origin) {
  if (url.compare(0, origin.size(), origin) != 0) return false;
  if (url.size() == origin.size()) return true;
  char next = url[origin.size()];
  return next == '/' || next == '?' || next == '#';
}

std::string refusal(const CommandRoute& route, const std::string& command) {
  if (route.refusal) return route.refusal(command);
  return "Command " + command + " not allowed by ACL";
}

}  // namespace

std::string oversized_body_text() {
  return "invalid command request: the body is larger than " + std::to_string(kMaxCommandBody) +
         " bytes";
}

std::optional<Caller> caller_of(const BridgeRequest& request) {
  const std::string& origin = request.frame_origin;
  if (origin.empty() || origin == "null") return std::nullopt;
  Caller caller;
  caller.label = request.label;
  caller.local_page = origin == kAppOrigin;
  // The view's address counts only when it belongs to the calling frame's origin: an
  // error page keeps the address it failed to load but has an opaque origin.
  caller.page_url = url_has_origin(request.view_url, origin) ? request.view_url : origin + "/";
  return caller;
}

void route_command(const CommandRoute& route, BridgeRequest request, Responder responder) {
  try {
    if (request.command.empty()) {
      responder.reject("invalid command request: no command name");
      return;
    }
    std::optional<Caller> caller = caller_of(request);
    if (!caller || !route.allowed || !route.allowed(request.command, *caller)) {
      // Same text as the permission table's own refusal.
      responder.reject(refusal(route, request.command));
      return;
    }
    if (request.body.size() > kMaxCommandBody) {
      responder.reject(oversized_body_text());
      return;
    }
    Call call;
    call.command = request.command;
    call.caller = std::move(*caller);
    call.bytes_payload = request.bytes_payload;
    if (!request.bytes_payload && !request.body.empty()) {
      Json args = Json::parse(request.body, nullptr, false);
      if (args.is_discarded()) {
        responder.reject("invalid command request: the arguments are not valid JSON");
        return;
      }
      if (args.is_object()) call.args = std::move(args);
      else if (!args.is_null()) {
        responder.reject("invalid command request: the arguments must be a JSON object");
        return;
      }
    }
    call.request.headers = std::move(request.headers);
    call.request.body = std::move(request.body);
    call.responder = responder;
    const std::string command = call.command;
    if (!route.dispatch || !route.dispatch(std::move(call)))
      responder.reject("Command " + command + " not found");
  } catch (const std::exception& e) {
    responder.reject(e.what());
  } catch (...) {
    responder.reject("command failed");
  }
}

}  // namespace orlenta
