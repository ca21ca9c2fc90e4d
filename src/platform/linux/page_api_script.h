#pragma once
#include <string_view>

namespace orlenta::linux_platform {

// The page API object `window.orlenta` with `core.invoke(cmd, args, options)` and
// `event.listen(name, handler)`, for the page's main world of every top frame.
std::string_view page_api_main_world_script();
// The relay in the isolated world: forwards main-world calls to the script message
// handler when the page's content policy blocks the ipc scheme.
std::string_view page_api_relay_script();

inline constexpr const char* kPageApiGlobal = "orlenta";
inline constexpr const char* kRelayWorld = "orlenta-bridge";
inline constexpr const char* kMessageHandlerName = "orlentaIpc";

}  // namespace orlenta::linux_platform
