#pragma once
#include <filesystem>

namespace orlenta {

// A fresh folder beside an install tree (".<tree's name>.update-<12 hex digits>") that an
// install unpacks into and swaps with the tree. It is locked while this object lives, so
// that a sweep by another install, of this process or another, passes it by; it is removed
// with whatever it then holds when this object goes. A process killed during an install
// drops the lock with it, and the next sweep removes what it left. Throws UpdateError.
class StagingFolder {
 public:
  explicit StagingFolder(const std::filesystem::path& install_root);
  ~StagingFolder();
  StagingFolder(const StagingFolder&) = delete;
  StagingFolder& operator=(const StagingFolder&) = delete;

  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
  int lock_fd_ = -1;
};

// Removes the staging folders beside `install_root` that no install holds: real folders of
// exactly the staging name, never a link or anything else, and nothing through a link.
void sweep_staging_folders(const std::filesystem::path& install_root);

}  // namespace orlenta
