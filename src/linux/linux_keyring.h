#pragma once
#include "platform/keyring.h"

namespace orlenta::linux_platform {

// Generic secrets in the Secret Service (libsecret), as items of our own schema keyed by
// the attributes "service" and "account". The secret is stored as raw bytes.
// Without interaction a locked collection is never unlocked and nothing prompts: the
// answer is InteractionNotAllowed. Callable from any thread (the calls block).
class LinuxKeyring final : public platform::Keyring {
 public:
  platform::KeyringResult find(const std::string& service, const std::string& account,
                               bool interactive) override;
  platform::KeyringResult add(const std::string& service, const std::string& account,
                              const std::string& secret, bool interactive) override;
  std::string status_text(const platform::KeyringResult& result) override;
};

}  // namespace orlenta::linux_platform
