#pragma once
// One captured message as an account window's page sends it, and the work that stores it.
#include <cstddef>
#include <cstdint>
#include <string>

#include "archive/crypto.h"
#include "util/json.h"

namespace orlenta {

struct App;

struct ArchiveCapture {
  std::string message_id;
  std::string chat;
  std::string sender;
  std::string body;
  std::string timestamp;
  bool outgoing = false;
  bool deleted = false;
  std::string source;
};

inline constexpr std::uint32_t kCaptureRateLimit = 600;
inline constexpr auto kCaptureRateWindow = std::chrono::seconds(60);

// Every key required and of its type; other keys ignored. Throws std::invalid_argument
// with the decoder's message.
ArchiveCapture decode_archive_capture(const Json& value);

// The fields' length limits, in their order: throws CommandError "{} is too long" with the
// first field over its limit. Checked before a capture waits for its turn, so an over-long
// one never holds its texts in the backlog.
void check_capture_lengths(const ArchiveCapture& record);

// The rules after the lengths, in their order: throws CommandError with the first failing
// rule's text.
void validate_capture(const ArchiveCapture& record, const std::string& account_id);

// The bytes a record holds in memory, its texts' storage included.
std::size_t held_bytes(const ArchiveCapture& record);

// 64 lowercase hex digits: a keyed digest of the untrimmed message id.
std::string archive_message_key(const archive_crypto::Key& key, const std::string& account_id,
                                const std::string& message_id);

// The encrypted plaintext: compact JSON of chat, sender, body, timestamp, outgoing.
// Throws CommandError when the texts cannot be encoded.
std::string archive_payload_json(const ArchiveCapture& record);

// The blocking part of a capture whose lengths were checked: rate limit, non-prompting open,
// the other rules, the daily limits, then the encrypted upsert or the deletion mark. True
// when stored or marked, false without keyring access; failures are CommandError.
Json capture_message(App& app, const std::string& account_id, const ArchiveCapture& record,
                     std::uint32_t retention_days);

}  // namespace orlenta
