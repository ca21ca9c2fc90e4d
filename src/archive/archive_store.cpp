/*
 * Brings a fresh connection into archive shape. The schema batch turns on secure deletion and
 * foreign keys and creates the message table and its capture-time index when they are missing.
 * Only then are the connection and key handed to an ArchiveStore.
 */
#include "archive/archive_store.h"

namespace orlenta {
namespace {

// Idempotent; runs on every open.
constexpr const char* kSchema = R"(PRAGMA secure_delete=ON;
             PRAGMA foreign_keys=ON;
             CREATE TABLE IF NOT EXISTS archived_messages (
               id INTEGER PRIMARY KEY,
               account_id TEXT NOT NULL,
               message_key TEXT NOT NULL,
               source TEXT NOT NULL,
               captured_at INTEGER NOT NULL,
               deleted_at INTEGER,
               nonce BLOB NOT NULL,
               ciphertext BLOB NOT NULL,
               UNIQUE(account_id, message_key)
             );
             CREATE INDEX IF NOT EXISTS archived_messages_captured_at
               ON archived_messages(captured_at DESC);)";

}  // namespace

ArchiveStore init_archive_schema(sqlite::Connection connection, const archive_crypto::Key& key) {
  connection.exec(kSchema);  // a throw closes the connection with it
  // The connection moves into the store, which owns it from here.
  return ArchiveStore(std::move(connection), key);
}

}  // namespace orlenta
