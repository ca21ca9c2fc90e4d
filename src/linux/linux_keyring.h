#pragma once
#include <gio/gio.h>

#include <chrono>
#include <functional>

#include "platform/keyring.h"

namespace orlenta::linux_platform {

// How long one keyring operation may wait for the keyring: without interaction a few
// seconds (a keyring that says nothing by then counts as no access); with it, long enough
// for a person to answer the keyring's prompt.
struct KeyringWaits {
  std::chrono::milliseconds background{std::chrono::seconds(5)};
  std::chrono::milliseconds with_prompt{std::chrono::seconds(120)};
};

// The text for a session bus on which nothing offers the Secret Service.
inline constexpr const char* kNoKeyringService =
    "no keyring service is running (nothing on the session bus offers the Secret Service)";

// Runs one keyring operation with a cancellable that ends it when `limit` passes. The
// operation's own answer is taken, also one that came in as the bound passed; only an
// operation cut off by the bound (it ended cancelled) is a keyring that did not answer.
platform::KeyringResult bounded_keyring_call(
    std::chrono::milliseconds limit, bool interactive,
    const std::function<platform::KeyringResult(GCancellable*)>& operation);

// Generic secrets in the Secret Service (libsecret), as items of our own schema keyed by
// the attributes "service" and "account". The secret is stored as raw bytes.
// Without interaction a locked collection is never unlocked and nothing prompts: the
// answer is InteractionNotAllowed. Callable from any thread (the calls block, each
// operation at most for its wait).
class LinuxKeyring final : public platform::Keyring {
 public:
  explicit LinuxKeyring(KeyringWaits waits = {});

  platform::KeyringResult find(const std::string& service, const std::string& account,
                               bool interactive) override;
  platform::KeyringResult add(const std::string& service, const std::string& account,
                              const std::string& secret, bool interactive) override;
  std::string status_text(const platform::KeyringResult& result) override;

 private:
  std::chrono::milliseconds limit_for(bool interactive) const {
    return interactive ? waits_.with_prompt : waits_.background;
  }

  KeyringWaits waits_;
};

}  // namespace orlenta::linux_platform
