#pragma once
#include <filesystem>
#include <string>

namespace orlenta {

// A fresh folder beside an install tree (".<tree's name>.update-<12 hex digits>") that an
// install unpacks into and swaps with the tree. It is locked while this object lives, so
// that a sweep by another install, of this process or another, passes it by; it is removed
// with whatever it then holds when this object goes, through the folder that holds it as
// opened when it was made. A process killed during an install drops the lock with it, and
// the next sweep removes what it left. Throws UpdateError.
class StagingFolder {
 public:
  explicit StagingFolder(const std::filesystem::path& install_root);
  ~StagingFolder();
  StagingFolder(const StagingFolder&) = delete;
  StagingFolder& operator=(const StagingFolder&) = delete;

  const std::filesystem::path& path() const { return path_; }
  // The folder that holds the tree and this folder, and this folder's name in it.
  int holder_fd() const { return holder_fd_; }
  const std::string& name() const { return name_; }

 private:
  int holder_fd_ = -1;
  std::string name_;
  std::filesystem::path path_;
  int lock_fd_ = -1;
};

// Removes the staging folders beside `install_root` that no install holds and this user
// owns: real folders of exactly the staging name, never a link or anything else, and
// nothing through a link (the trees go through open folders only).
void sweep_staging_folders(const std::filesystem::path& install_root);

}  // namespace orlenta
