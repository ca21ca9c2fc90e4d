#pragma once
// The open archive: its database connection, the archive key (which is also hashed into
// every message key) and the day of the last retention pass.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "archive/crypto.h"
#include "util/sqlite_db.h"

namespace orlenta {

inline constexpr const char* kArchiveDatabaseFile = "message-archive.sqlite3";

class ArchiveStore {
 public:
  ArchiveStore(sqlite::Connection connection, const archive_crypto::Key& key)
      : connection_(std::move(connection)), key_(key) {}

  const sqlite::Connection& connection() const { return connection_; }
  const archive_crypto::Key& key() const { return key_; }

  // UTC day number of the last completed retention pass; -1 right after opening, so
  // the first capture after an open runs the pass.
  std::int64_t last_retention_day = -1;

  std::optional<archive_crypto::Sealed> seal(std::string_view plaintext) const {
    return archive_crypto::seal(key_, plaintext);
  }
  bool open_into(std::string_view nonce, std::string_view ciphertext, std::string& plain) const {
    return archive_crypto::open_into(key_, nonce, ciphertext, plain);
  }

 private:
  sqlite::Connection connection_;
  archive_crypto::Key key_;
};

// Runs the schema batch on a new connection. On failure the connection is closed and
// sqlite::Error carries SQLite's text.
ArchiveStore init_archive_schema(sqlite::Connection connection, const archive_crypto::Key& key);

}  // namespace orlenta
