#pragma once
// Runs one command call as a page sends it: the argument text passes the command bridge,
// then the app's own command table. Answers the settled text (value or error).
#include <chrono>
#include <future>
#include <memory>
#include <string>

#include "core/app.h"
#include "app/command_bridge.h"
#include "commands/dispatcher.h"

namespace orlenta::test {

inline std::string run_sent_command(App& app, const std::string& label, const std::string& command,
                                    const std::string& body) {
  const bool page = label.rfind("wa-", 0) == 0;
  BridgeRequest request;
  request.label = label;
  request.command = command;
  request.frame_origin = page ? "https://web.whatsapp.com" : "app://localhost";
  request.view_url = request.frame_origin + "/";
  request.body = body;
  CommandRoute route{[](const std::string&, const Caller&) { return true; },
                     [&app](Call call) { return invoke_handler(app, app.commands, std::move(call)); },
                     {}};
  auto settled = std::make_shared<std::promise<std::string>>();
  route_command(route, std::move(request),
                Responder([settled](bool, const std::string& text) { settled->set_value(text); }));
  auto answer = settled->get_future();
  if (answer.wait_for(std::chrono::seconds(30)) != std::future_status::ready) return "no answer";
  return answer.get();
}

}  // namespace orlenta::test
