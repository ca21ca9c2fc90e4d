#pragma once
#include <string>
#include <string_view>

#include "util/json.h"

namespace orlenta::linux_platform {

// A fresh secret for one web view. The page API and its relay meet at document start
// through event names made from it, so no script of the page can take part.
std::string new_bridge_key();

// The page API object `window.orlenta` with `core.invoke(cmd, args, options)` and
// `event.listen(name, handler)`, for the page's main world of every top frame.
std::string page_api_main_world_script(std::string_view key);
// The relay in the isolated world: forwards main-world calls to the script message
// handler when the page's content policy blocks the ipc scheme.
std::string page_api_relay_script(std::string_view key);
// Evaluated in the relay's world: hands an event to the page API's listeners.
std::string page_api_event_script(const std::string& event, const Json& payload);

inline constexpr const char* kPageApiGlobal = "orlenta";
inline constexpr const char* kRelayWorld = "orlenta-bridge";
inline constexpr const char* kMessageHandlerName = "orlentaIpc";

}  // namespace orlenta::linux_platform
