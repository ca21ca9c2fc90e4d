#pragma once
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace orlenta::platform {

// How a download began.
struct DownloadStart {
  // The navigation that became this download was a person's click or key (see
  // NavigationRequest::user_action).
  bool by_person = false;
  // A person's document that the engine was told to save (save_instead_of_showing), not a
  // link it saved at once for its download attribute: the name it suggests is only its
  // reading of the address. (Not told of the page's own documents: no person brought them.)
  bool saved_document = false;
  // Whose frame's own document turned out to be this file, if one did: a frame that the
  // page itself sent to an address of its own site (followed through its redirects), or
  // any other frame, whatever its address.
  enum class Frame { None, SentByPage, Other };
  Frame frame = Frame::None;
};

// A web view's downloads, reported to their owner. `id` is unique per process. All
// callbacks on the main thread; a download that fails reports `failed` and not `finished`.
struct DownloadEvents {
  std::function<void(std::uint64_t id, const std::string& url, DownloadStart how)> started;
  // Where to save it; none cancels the download.
  std::function<std::optional<std::filesystem::path>(std::uint64_t id,
                                                     const std::string& suggested_name)>
      destination;
  // total is 0 while unknown.
  std::function<void(std::uint64_t id, std::uint64_t received, std::uint64_t total)> progress;
  std::function<void(std::uint64_t id, const std::filesystem::path& path)> finished;
  std::function<void(std::uint64_t id, const std::string& error)> failed;
  // Whether a document about to replace the page in its own frame is a file the page meant
  // to save (the engine turns a save into a plain load when it cannot carry the name); true
  // makes it a download instead, so it is never shown in place of the page.
  std::function<bool(const std::string& url)> save_instead_of_showing;
};

}  // namespace orlenta::platform
