#pragma once
#include <filesystem>
#include <map>
#include <optional>
#include <string>

namespace orlenta::linux_platform {

// What is kept of a window between runs: size, position, maximized, decorations and
// full screen. Visibility is deliberately not kept.
struct WindowGeometry {
  int width = 0, height = 0;
  std::optional<int> x, y;
  bool maximized = false;
  bool decorated = true;
  bool fullscreen = false;
};

// ".window-state.json" in the data folder, one entry per window label. A missing or
// unreadable file reads as empty; saving replaces the file atomically.
class WindowStateFile {
 public:
  explicit WindowStateFile(std::filesystem::path file);
  std::optional<WindowGeometry> get(const std::string& label) const;
  void put(const std::string& label, const WindowGeometry& geometry);
  // Errors are swallowed: losing a window position is not worth failing a quit for.
  void save() const;
  // Forgets every entry and keeps nothing from here on: save() no longer writes.
  void discard();
  const std::filesystem::path& file() const { return file_; }

 private:
  std::filesystem::path file_;
  std::map<std::string, WindowGeometry> entries_;
  bool discarded_ = false;
};

}  // namespace orlenta::linux_platform
