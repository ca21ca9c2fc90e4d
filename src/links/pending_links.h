#pragma once
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace orlenta {

// WhatsApp links waiting per window label until that window's page takes them.
class PendingLinks {
 public:
  void push(const std::string& label, std::string link) {
    std::lock_guard g(mutex_);
    links_[label].push_back(std::move(link));
  }
  std::vector<std::string> take(const std::string& label) {
    std::lock_guard g(mutex_);
    auto it = links_.find(label);
    if (it == links_.end()) return {};
    auto out = std::move(it->second);
    links_.erase(it);
    return out;
  }
  // The labels that have links waiting.
  std::vector<std::string> labels() const {
    std::lock_guard g(mutex_);
    std::vector<std::string> out;
    for (const auto& [label, links] : links_) out.push_back(label);
    return out;
  }

 private:
  mutable std::mutex mutex_;
  std::map<std::string, std::vector<std::string>> links_;
};

}  // namespace orlenta
