#pragma once
// The native half of the command bridge, free of GTK: turns one request from a page into
// a `Call`, checks the permission table, and hands it to the dispatcher.
#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <string>

#include "commands/call.h"

namespace orlenta {

// Bodies above this size are refused before they are parsed.
inline constexpr std::size_t kMaxCommandBody = 64 * 1024 * 1024;

// A command request as the platform layer received it from a web view's top frame.
struct BridgeRequest {
  std::string label;         // the window whose web view sent it
  std::string command;
  std::string frame_origin;  // the calling frame's own origin ("null" for opaque ones)
  std::string view_url;      // the address the web view shows
  std::map<std::string, std::string> headers;  // names in lower case
  std::string body;
  bool bytes_payload = false;  // the body is raw bytes, not an argument object
};

struct CommandRoute {
  // May this caller call the command? (the permission table)
  std::function<bool(const std::string& command, const Caller& caller)> allowed;
  // The dispatcher: false when it does not know the command (the call stays unanswered).
  std::function<bool(Call call)> dispatch;
  // The permission table's refusal text; unset: "Command {} not allowed by ACL".
  std::function<std::string(const std::string& command)> refusal;
};

// "invalid command request: the body is larger than {kMaxCommandBody} bytes"
std::string oversized_body_text();
// "invalid command request: the arguments nest deeper than {kMaxJsonNesting} levels"
std::string too_deep_arguments_text();

// The caller as the permission table sees it, or none when the calling page's origin
// cannot be established (empty or opaque): such calls are refused.
std::optional<Caller> caller_of(const BridgeRequest& request);

// Runs one request through the permission check and the dispatcher; every failure
// before a handler runs rejects through the responder with its text. Never throws.
void route_command(const CommandRoute& route, BridgeRequest request, Responder responder);

}  // namespace orlenta
