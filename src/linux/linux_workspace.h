#pragma once
#include <filesystem>
#include <optional>

#include "platform/workspace.h"

namespace orlenta::linux_platform {

// Browser, file manager and URL-scheme handlers through GIO and the freedesktop D-Bus
// file-manager interface.
class LinuxWorkspace final : public platform::Workspace {
 public:
  // `executable` none: the running executable (named in the scheme handler's entry).
  explicit LinuxWorkspace(std::optional<std::filesystem::path> executable = std::nullopt);

  bool open_url(const std::string& url) override;
  // Asks the file manager to show the file selected; else opens its folder.
  bool reveal_file(const std::filesystem::path& file) override;
  std::filesystem::path downloads_dir() override;
  bool can_handle_url_schemes() override { return true; }
  // Writes ~/.local/share/applications/orlenta-archive.desktop (for all three WhatsApp
  // schemes) and makes it the default handler of x-scheme-handler/<scheme>. The entry starts
  // the executable, or a launcher in the data folder when xdg-open's own fallback could not
  // start the executable's path; an error when it could start neither.
  std::optional<std::string> set_default_scheme_handler(const std::string& scheme) override;
  bool has_per_account_data_stores() override { return true; }

  // The handler entry's path now; none without a home.
  static std::optional<std::filesystem::path> handler_entry_path();

 private:
  std::optional<std::filesystem::path> executable_;
};

}  // namespace orlenta::linux_platform
