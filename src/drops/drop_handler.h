#pragma once
#include <cstdint>
#include <functional>
#include <string>

#include "platform/file_drop.h"

namespace orlenta {
struct App;

namespace drops {

// The next drop identifier, from one counter for the whole process (first 1).
std::uint64_t next_drop_id();

// Starts the account window's drop worker and answers the handler of the window's file
// drags (main thread); the worker takes no more drops once the handler is released.
std::function<void(const platform::DropEvent&)> register_drop_handler(App& app, const std::string& label);

}  // namespace drops
}  // namespace orlenta
