#pragma once
#include <filesystem>
#include <vector>

namespace orlenta::platform {

enum class DropEventKind {
  Hover,  // files dragged over the web view (repeats as the pointer moves)
  Leave,  // the drag left the web view or was cancelled
  Drop,   // the files were dropped
};

// A file drag over a web view. Positions are the pointer's within the web view, in
// physical pixels (logical pixels times the window's scale factor).
struct DropEvent {
  DropEventKind kind = DropEventKind::Hover;
  std::vector<std::filesystem::path> paths;  // local files only; empty for Leave
  double x = 0, y = 0;
};

}  // namespace orlenta::platform
