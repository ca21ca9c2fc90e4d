#pragma once
#include <mutex>
#include <string>

namespace orlenta {

// The label of the account window the user last focused or opened.
class ActiveLabel {
 public:
  std::string get() const {
    std::lock_guard g(mutex_);
    return label_;
  }
  void set(std::string label) {
    std::lock_guard g(mutex_);
    label_ = std::move(label);
  }

 private:
  mutable std::mutex mutex_;
  std::string label_ = "wa-default";
};

}  // namespace orlenta
