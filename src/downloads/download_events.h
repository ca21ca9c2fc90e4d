#pragma once
// The downloads of the account windows: where each file goes, its receipt, and what the page
// and the user are told when it ends.
#include <filesystem>
#include <optional>
#include <string>

namespace orlenta {
struct App;
namespace platform {
struct WindowSpec;
}

struct DownloadEvent {
  enum class Kind { Requested, Finished };
  Kind kind;
  std::string url;
  // Requested: the name the page suggested; the handler replaces it by the destination.
  std::filesystem::path destination;
  // Finished: the saved file when known, and whether the download succeeded.
  std::optional<std::filesystem::path> path;
  bool success = false;
  // Finished: whether the download had been given a destination; one that ended before has
  // no share in the downloads of its URL that are still running.
  bool requested = true;
};

// Handles one event of the window's download; always allows the download. Main thread.
bool on_download_event(App& app, const std::string& label, DownloadEvent& event);

// Routes the downloads of the window being built to on_download_event.
void set_on_download(App& app, platform::WindowSpec& spec);

}  // namespace orlenta
