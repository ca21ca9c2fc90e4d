/*
 * Turns a page's command request into a Call and hands it to the dispatcher. route_command checks
 * for a command name, derives the Caller from the calling frame's origin, and asks the route's
 * permission function. It then enforces the body size and nesting limits and parses the argument
 * object, recording repeated keys, before passing the call to dispatch. Every early exit answers
 * through the Responder with a text, and exceptions thrown by any step, dispatch included, become
 * rejections too.
 */
#include "app/command_bridge.h"

#include <exception>
#include <map>
#include <optional>
#include <set>
#include <vector>

#include "util/json_nesting.h"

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
  // A route without its own refusal function falls back to the generic ACL wording.
  if (route.refusal) return route.refusal(command);
  return "Command " + command + " not allowed by ACL";
}

// The argument object with, for each argument, the first key repeated in it (or the argument
// itself when it repeats); discarded when the body is not JSON.
Json parse_arguments(const std::string& body, std::map<std::string, std::string>& duplicates) {
  // open_keys holds one key set per object still open, innermost last; argument is the latest
  // depth-1 key, and a repeat at any depth is filed under it. try_emplace keeps only the first
  // repeat per argument: {"a":{"x":1,"x":2,"y":3,"y":3}} records a→x, and {"a":1,"a":2} records
  // a→a.
  std::vector<std::set<std::string>> open_keys;
  std::string argument;
  auto watch = [&](int depth, Json::parse_event_t event, Json& parsed) {
    switch (event) {
      case Json::parse_event_t::object_start: open_keys.emplace_back(); break;
      case Json::parse_event_t::object_end: open_keys.pop_back(); break;
      case Json::parse_event_t::key: {
        const std::string& key = parsed.get_ref<const std::string&>();
        if (depth == 1) argument = key;
        if (!open_keys.back().insert(key).second) duplicates.try_emplace(argument, key);
        break;
      }
      default: break;
    }
    // Returning true keeps every value, so the result is the whole document. With exceptions off,
    // invalid JSON comes back as a discarded value instead of throwing.
    return true;
  };
  return Json::parse(body, watch, /*allow_exceptions=*/false);
}

}  // namespace

std::string oversized_body_text() {
  return "invalid command request: the body is larger than " + std::to_string(kMaxCommandBody) +
         " bytes";
}

std::string too_deep_arguments_text() {
  return "invalid command request: the arguments nest deeper than " +
         std::to_string(kMaxJsonNesting) + " levels";
}

std::optional<Caller> caller_of(const BridgeRequest& request) {
  const std::string& origin = request.frame_origin;
  // An empty origin or the literal "null" of an opaque frame yields no caller, which route_command
  // refuses.
  if (origin.empty() || origin == "null") return std::nullopt;
  Caller caller;
  caller.label = request.label;
  // Only the application's own protocol origin marks the caller as a local page.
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
    // A route with no permission function refuses everything. A missing caller gets the same
    // refusal text as a denied one.
    if (!caller || !route.allowed || !route.allowed(request.command, *caller)) {
      // Same text as the permission table's own refusal.
      responder.reject(refusal(route, request.command));
      return;
    }
    // The size check runs after the permission check, so an unpermitted oversized request gets the
    // ACL refusal, not the size message.
    if (request.body.size() > kMaxCommandBody) {
      responder.reject(oversized_body_text());
      return;
    }
    Call call;
    call.command = request.command;
    call.caller = std::move(*caller);
    call.bytes_payload = request.bytes_payload;
    // A raw byte payload skips JSON parsing and travels unchanged in call.request.body. An empty
    // body leaves call.args as Call constructs it.
    if (!request.bytes_payload && !request.body.empty()) {
      // The nesting check scans the raw text before parsing, so a deeply nested body is refused
      // without building it.
      if (nests_too_deep(request.body)) {
        responder.reject(too_deep_arguments_text());
        return;
      }
      Json args = parse_arguments(request.body, call.duplicate_fields);
      if (args.is_discarded()) {
        responder.reject("invalid command request: the arguments are not valid JSON");
        return;
      }
      // A body of JSON null counts as no arguments. Arrays, strings and numbers are refused.
      if (args.is_object()) call.args = std::move(args);
      else if (!args.is_null()) {
        responder.reject("invalid command request: the arguments must be a JSON object");
        return;
      }
    }
    call.request.headers = std::move(request.headers);
    call.request.body = std::move(request.body);
    // The responder is copied, not moved, because it is still needed to reject when dispatch
    // declines the call.
    call.responder = responder;
    // The name is copied before call is moved into dispatch, so the not-found text can still use
    // it.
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
