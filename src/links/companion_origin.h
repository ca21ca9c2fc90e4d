#pragma once
#include <string_view>

namespace orlenta {

// The browser companion's origin: the only caller the host manifest admits, and the first
// argument that starts the executable as its native-messaging host.
inline constexpr std::string_view kCompanionOrigin =
    "chrome-extension://pacmlnoehgkdbfiajhlpcnedmbokafgi/";

}  // namespace orlenta
