#pragma once
#include <chrono>
#include <cstddef>
#include <memory>
#include <set>

#include "linux/glib_loop_thread.h"
#include "platform/notifier.h"

namespace orlenta::linux_platform {

// Desktop notifications over D-Bus (org.freedesktop.Notifications); callable from any
// thread. Every call is asynchronous, made on a loop thread of the notifier's own, and
// bounded: a server that takes a call and never answers holds up nothing, and its notice
// is dropped when the bound passes.
class LinuxNotifier final : public platform::Notifier {
 public:
  static constexpr std::chrono::milliseconds kAnswerBound{5000};
  // A page can post far faster than a stuck server lets notices go.
  static constexpr std::size_t kMostWaiting = 64;

  explicit LinuxNotifier(std::chrono::milliseconds answer_bound = kAnswerBound);
  ~LinuxNotifier() override;
  void show(const std::string& title, const std::string& body, Answer answered) override;
  // Authorized: the server answers its information query.
  void when_authorized(std::function<void()> then) override;

 private:
  struct Exchange;
  struct Continuation;
  using ExchangePtr = std::shared_ptr<Exchange>;
  using Step = std::function<void(const ExchangePtr&, GVariant* reply)>;

  // These run on the loop thread only.
  void open(Answer finished, Step with_bus);
  void call(const ExchangePtr& exchange, const char* method, GVariant* parameters, const char* reply_type,
            Step next);
  void close(const ExchangePtr& exchange, const std::optional<std::string>& failure);
  std::string describe(const Exchange& exchange, const GError* error) const;
  void stop();

  const std::chrono::milliseconds answer_bound_;
  std::set<ExchangePtr> waiting_;
  bool stopping_ = false;
  std::function<void()> on_drained_;
  GLibLoopThread loop_;  // last: its thread ends before the state above goes
};

}  // namespace orlenta::linux_platform
