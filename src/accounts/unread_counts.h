#pragma once
#include <cstdint>
#include <map>
#include <mutex>
#include <string>

namespace orlenta {

// Unread messages per account id, fed by the account windows' titles.
class UnreadCounts {
 public:
  void set(const std::string& account_id, std::uint32_t count) {
    std::lock_guard g(mutex_);
    counts_[account_id] = count;
  }
  void erase(const std::string& account_id) {
    std::lock_guard g(mutex_);
    counts_.erase(account_id);
  }
  std::map<std::string, std::uint32_t> snapshot() const {
    std::lock_guard g(mutex_);
    return counts_;
  }
  // The sum over all accounts, saturating at the largest 32-bit value.
  std::uint32_t total() const {
    std::lock_guard g(mutex_);
    std::uint64_t sum = 0;
    for (const auto& [id, n] : counts_) sum += n;
    return sum > UINT32_MAX ? UINT32_MAX : static_cast<std::uint32_t>(sum);
  }

 private:
  mutable std::mutex mutex_;
  std::map<std::string, std::uint32_t> counts_;
};

}  // namespace orlenta
