#pragma once
#include <chrono>

#include "platform/keyring.h"

namespace orlenta::linux_platform {

// How long one keyring operation may wait for the keyring: without interaction a few
// seconds (a keyring that says nothing by then counts as no access); with it, long enough
// for a person to answer the keyring's prompt.
struct KeyringWaits {
  std::chrono::milliseconds background{std::chrono::seconds(5)};
  std::chrono::milliseconds with_prompt{std::chrono::seconds(120)};
};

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
