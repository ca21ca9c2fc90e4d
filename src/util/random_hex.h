#pragma once
#include <cstddef>
#include <string>

namespace orlenta {

// `bytes` bytes (at most 256) from the system's secure random source, as lower-case hex.
// Throws std::runtime_error when no such source answers.
std::string random_hex(std::size_t bytes);

}  // namespace orlenta
