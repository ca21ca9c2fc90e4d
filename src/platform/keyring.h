#pragma once
#include <string>

namespace orlenta::platform {

// Outcome of a keyring operation, as the archive logic distinguishes them.
enum class KeyringStatus {
  Success,
  NotFound,
  InteractionNotAllowed,  // the collection is locked and prompting was not allowed
  AuthFailed,
  UserCanceled,
  Other,
};

struct KeyringResult {
  KeyringStatus status = KeyringStatus::Other;
  std::string secret;   // with Success from find
  std::string message;  // the service's text for a failure
};

// Generic secrets by (service, account).
class Keyring {
 public:
  virtual ~Keyring() = default;
  // interactive = false: never unlock a collection or prompt; a locked collection
  // answers InteractionNotAllowed.
  virtual KeyringResult find(const std::string& service, const std::string& account,
                             bool interactive) = 0;
  virtual KeyringResult add(const std::string& service, const std::string& account,
                            const std::string& secret, bool interactive) = 0;
  // A readable text for a status (used inside error messages).
  virtual std::string status_text(const KeyringResult& result) = 0;
};

}  // namespace orlenta::platform
