#pragma once
#include <filesystem>
#include <optional>
#include <string>

namespace orlenta::platform {

// The desktop around the application: browser, file manager, URL-scheme handlers.
class Workspace {
 public:
  virtual ~Workspace() = default;
  // Opens a web link in the default browser; false when that failed.
  virtual bool open_url(const std::string& url) = 0;
  // Shows a file in the file manager, or else opens its folder with the desktop's handler
  // for folders; false when neither did. May take seconds: never on the main thread.
  virtual bool reveal_file(const std::filesystem::path& file) = 0;
  virtual std::filesystem::path downloads_dir() = 0;
  // Whether this platform can make the application the handler of a URL scheme.
  virtual bool can_handle_url_schemes() = 0;
  // Answers none on success, else the error text.
  virtual std::optional<std::string> set_default_scheme_handler(const std::string& scheme) = 0;
  // Whether accounts can have separate website data stores.
  virtual bool has_per_account_data_stores() = 0;
};

}  // namespace orlenta::platform
