#pragma once
#include <algorithm>
#include <cmath>

namespace orlenta {

// The page zoom a window gets for a zoom setting: 1.0 for a value that is not a number,
// else the value within 0.5..2.0.
inline double effective_zoom(double zoom) {
  return std::isfinite(zoom) ? std::clamp(zoom, 0.5, 2.0) : 1.0;
}

}  // namespace orlenta
