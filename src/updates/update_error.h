#pragma once
#include <stdexcept>

namespace orlenta {

// A failed update step; the text is what the settings page shows.
struct UpdateError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

}  // namespace orlenta
