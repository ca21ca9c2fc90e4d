/*
 * Validates captured messages and stores them in the encrypted archive. decode_archive_capture
 * turns the JSON arguments into an ArchiveCapture. capture_message counts the call against a
 * per-minute limit, opens the store, validates the record and applies the daily limits. It then
 * either marks the stored message deleted or upserts its sealed snapshot. Rows are keyed by a hash
 * of the store key, account id and message id, not by the raw message id, and all store work runs
 * under the archive state's lock.
 */
#include "archive/archive_capture.h"

#include <stdexcept>

#include "core/app.h"
#include "archive/archive_open.h"
#include "archive/archive_payload.h"
#include "archive/archive_retention.h"
#include "archive/archive_state.h"
#include "archive/archive_text.h"
#include "util/utf8.h"

namespace orlenta {
namespace {

using archive_text::with_cause;

// A missing key throws std::invalid_argument naming the field, as do the typed helpers below for a
// value of the wrong JSON type.
const Json& field(const Json& object, const char* key) {
  auto it = object.find(key);
  if (it == object.end()) throw std::invalid_argument(std::string("missing field `") + key + "`");
  return *it;
}

std::string text_field(const Json& object, const char* key) {
  const Json& value = field(object, key);
  if (!value.is_string())
    throw std::invalid_argument(std::string("invalid type: ") + value.type_name() +
                                ", expected a string for field `" + key + "`");
  return value.get<std::string>();
}

bool bool_field(const Json& object, const char* key) {
  const Json& value = field(object, key);
  if (!value.is_boolean())
    throw std::invalid_argument(std::string("invalid type: ") + value.type_name() +
                                ", expected a boolean for field `" + key + "`");
  return value.get<bool>();
}

void check_length(const std::string& text, std::size_t limit, const char* name) {
  // Length is measured with count_scalars rather than size().
  if (count_scalars(text) > limit) throw CommandError(std::string(name) + " is too long");
}

void mark_deleted(const ArchiveStore& store, std::int64_t at, const std::string& account_id,
                  const std::string& key) {
  try {
    // COALESCE keeps the first deletion time, so marking the same message again leaves deleted_at
    // unchanged. A key with no row updates nothing and raises no error.
    auto stmt = store.connection().reuse(R"(UPDATE archived_messages
                     SET deleted_at = COALESCE(deleted_at, ?1)
                     WHERE account_id = ?2 AND message_key = ?3)");
    stmt->bind(1, at);
    stmt->bind(2, account_id);
    stmt->bind(3, key);
    stmt->run();
  } catch (const sqlite::Error& e) {
    throw CommandError(with_cause("could not mark the archived message as deleted: {}", e.what()));
  }
}

void save_snapshot(const ArchiveStore& store, const ArchiveCapture& record,
                   const std::string& account_id, const std::string& key, std::int64_t at) {
  // The payload is sealed before it reaches the database. Only the nonce and ciphertext are
  // stored, with source and times as plain columns.
  const std::string payload = archive_payload_json(record);
  auto sealed = store.seal(payload);
  if (!sealed) throw CommandError("could not encrypt archive record");
  try {
    // The conflict branch replaces source, nonce and ciphertext but keeps captured_at and
    // deleted_at. So capturing a message again neither changes its first capture time nor clears a
    // deletion mark.
    auto stmt = store.connection().reuse(R"(INSERT INTO archived_messages
                   (account_id, message_key, source, captured_at, deleted_at, nonce, ciphertext)
                 VALUES (?1, ?2, ?3, ?4, NULL, ?5, ?6)
                 ON CONFLICT(account_id, message_key) DO UPDATE SET
                   source = excluded.source,
                   nonce = excluded.nonce,
                   ciphertext = excluded.ciphertext)");
    stmt->bind(1, account_id);
    stmt->bind(2, key);
    stmt->bind(3, record.source);
    stmt->bind(4, at);
    stmt->bind_blob(5, sealed->nonce);
    stmt->bind_blob(6, sealed->ciphertext);
    stmt->run();
  } catch (const sqlite::Error& e) {
    throw CommandError(with_cause("could not save the encrypted message snapshot: {}", e.what()));
  }
}

// Counts the call in the fixed one-minute window, or refuses it when the window is full.
void count_capture(ArchiveState& state, platform::Clock& clock) {
  state.with_lock([&](ArchiveFields& f) {
    const auto now = clock.monotonic();
    // The window is fixed, not sliding: once kCaptureRateWindow has passed since it started, it
    // restarts and this call counts as the first. A refused call throws out of the lock without
    // being counted.
    if (now - f.capture_window_start >= kCaptureRateWindow) {
      f.capture_window_start = now;
      f.capture_count = 0;
    } else if (f.capture_count >= kCaptureRateLimit) {
      throw CommandError("archive capture rate limit exceeded");
    }
    ++f.capture_count;
  });
}

std::int64_t unix_seconds(platform::Clock& clock) {
  auto seconds = std::chrono::duration_cast<std::chrono::seconds>(clock.now().time_since_epoch());
  // A clock set before the epoch gives 0 rather than a negative time.
  return seconds.count() < 0 ? 0 : seconds.count();
}

}  // namespace

ArchiveCapture decode_archive_capture(const Json& value) {
  if (!value.is_object())
    throw std::invalid_argument(std::string("invalid type: ") + value.type_name() +
                                ", expected struct ArchiveCapture");
  ArchiveCapture r;
  r.message_id = text_field(value, "message_id");
  r.chat = text_field(value, "chat");
  r.sender = text_field(value, "sender");
  r.body = text_field(value, "body");
  r.timestamp = text_field(value, "timestamp");
  r.outgoing = bool_field(value, "outgoing");
  r.deleted = bool_field(value, "deleted");
  r.source = text_field(value, "source");
  return r;
}

void check_capture_lengths(const ArchiveCapture& r) {
  check_length(r.message_id, 512, "message id");
  check_length(r.chat, 256, "chat");
  check_length(r.sender, 256, "sender");
  check_length(r.body, 16384, "message body");
  check_length(r.timestamp, 128, "timestamp");
}

void validate_capture(const ArchiveCapture& r, const std::string& account_id) {
  // Validation checks the source first, then the message id, then the body, and only after those
  // the account id.
  if (r.source != "notification" && r.source != "dom")
    throw CommandError("unsupported archive source");
  if (is_blank(r.message_id))
    throw CommandError("message id is required");
  // A deletion may have a blank body, because only its key is used to mark the stored row.
  if (!r.deleted && is_blank(r.body))
    throw CommandError("empty messages are not archived");
  check_length(account_id, 128, "account id");
}

std::size_t held_bytes(const ArchiveCapture& r) {
  // A short text lives inside the string itself; a longer one in storage of its own.
  auto storage = [](const std::string& text) {
    // A string's heap buffer is counted as its capacity plus the terminator. A string whose
    // capacity does not exceed an empty string's counts as 0, because its text sits inside the
    // object already counted by sizeof. Example: if an empty string's capacity is 15, a
    // 10-character string adds 0 and a 40-character one adds its capacity + 1.
    return text.capacity() > std::string().capacity() ? text.capacity() + 1 : 0;
  };
  return sizeof r + storage(r.message_id) + storage(r.chat) + storage(r.sender) + storage(r.body) +
         storage(r.timestamp) + storage(r.source);
}

std::string archive_message_key(const archive_crypto::Key& key, const std::string& account_id,
                                const std::string& message_id) {
  // The zero byte is built with an explicit length, because a plain "\0" literal would give an
  // empty view. Separating the parts with it keeps different splits apart: account "ab" with id
  // "c" hashes differently from account "a" with id "bc".
  constexpr std::string_view zero("\0", 1);
  const std::string_view key_bytes(reinterpret_cast<const char*>(key.data()), key.size());
  // Mixing in the store key makes the same message id hash to a different key in another store.
  // The result is the 64-character hex form of the SHA-256 digest.
  return archive_crypto::to_hex(archive_crypto::sha256(
      {"orlenta-archive-message-key-v1", zero, key_bytes, zero, account_id, zero, message_id}));
}

std::string archive_payload_json(const ArchiveCapture& r) {
  if (auto text = encode_archive_payload(r.chat, r.sender, r.body, r.timestamp, r.outgoing))
    return std::move(*text);
  // Not UTF-8: the JSON writer names the first bad byte.
  Json payload = {{"chat", r.chat},
                  {"sender", r.sender},
                  {"body", r.body},
                  {"timestamp", r.timestamp},
                  {"outgoing", r.outgoing}};
  // When the writer throws, its message becomes the cause in the CommandError.
  try {
    return payload.dump();
  } catch (const Json::exception& e) {
    throw CommandError(with_cause("could not encode archive record: {}", e.what()));
  }
}

Json capture_message(App& app, const std::string& account_id, const ArchiveCapture& record,
                     std::uint32_t retention_days) {
  ArchiveState& state = archive_state(app);
  // Counting happens before the store opens and before validation, so invalid captures also use up
  // the minute's allowance.
  count_capture(state, app.platform.clock);
  return state.with_lock([&](ArchiveFields& f) -> Json {
    ArchiveStore* store = ensure_store_open(f, app, false);
    // With no open store, the command answers false and no validation or write takes place.
    if (!store) return false;
    validate_capture(record, account_id);
    const std::int64_t at = unix_seconds(app.platform.clock);
    // The daily limits run before the write, using the same timestamp the row will get.
    apply_daily_limits(*store, at, retention_days);
    const std::string key = archive_message_key(store->key(), account_id, record.message_id);
    // A deletion only marks an existing row and never creates one, so deleting a message that was
    // never captured leaves no record.
    if (record.deleted) mark_deleted(*store, at, account_id, key);
    else save_snapshot(*store, record, account_id, key, at);
    return true;
  });
}

}  // namespace orlenta
