#pragma once
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace orlenta {

// The lock's run-time state: whether the application is unlocked, and the windows the
// lock hid (to bring back on unlock). One lock guards both.
class LockState {
 public:
  explicit LockState(bool unlocked) : unlocked_(unlocked) {}

  bool unlocked() const {
    std::lock_guard g(mutex_);
    return unlocked_;
  }
  void set_unlocked(bool value) {
    std::lock_guard g(mutex_);
    unlocked_ = value;
  }
  // Locks; answers false when it was locked already. `hidden` becomes the remembered list.
  bool lock(std::vector<std::string> hidden) {
    std::lock_guard g(mutex_);
    if (!unlocked_) return false;
    unlocked_ = false;
    hidden_ = std::move(hidden);
    return true;
  }
  // Sets the flag to locked first, so guarded work stops before windows are walked;
  // answers false when it was locked already.
  bool engage() {
    std::lock_guard g(mutex_);
    return std::exchange(unlocked_, false);
  }
  // Replaces the remembered windows (labels from an earlier lock are dropped).
  void remember_hidden(std::vector<std::string> hidden) {
    std::lock_guard g(mutex_);
    hidden_ = std::move(hidden);
  }
  std::vector<std::string> hidden() const {
    std::lock_guard g(mutex_);
    return hidden_;
  }
  // Unlocks and hands back the remembered windows.
  std::vector<std::string> unlock() {
    std::lock_guard g(mutex_);
    unlocked_ = true;
    return std::exchange(hidden_, {});
  }

 private:
  mutable std::mutex mutex_;
  bool unlocked_;
  std::vector<std::string> hidden_;
};

}  // namespace orlenta
