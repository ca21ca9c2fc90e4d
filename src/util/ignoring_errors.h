#pragma once
#include <exception>

namespace orlenta {

// Runs an operation whose failure is ignored by design (window and tray operations that
// nobody is told about, saves that a later run repeats).
template <typename Op>
void ignoring_errors(Op&& op) {
  try {
    op();
  } catch (const std::exception&) {
  }
}

}  // namespace orlenta
