/*
 * Serves the page's archive commands: lists the newest rows as decrypted JSON text, counts rows
 * for the status, and deletes every row. Each public function checks the app lock, takes the
 * archive state's lock and opens the store through ensure_store_open. Only a list may prompt, and
 * only when asked to. A row with content that cannot be read (texts that are not UTF-8, a nonce or
 * ciphertext that is not a blob, failed decryption or decoding) is skipped and counted in the log.
 * A column of the wrong type aborts the whole list.
 */
#include "archive/archive_read.h"

#include <algorithm>
#include <charconv>
#include <optional>
#include <sqlite3.h>
#include <string>
#include <string_view>

#include "core/app.h"
#include "core/texts.h"
#include "archive/archive_open.h"
#include "archive/archive_payload.h"
#include "archive/archive_state.h"
#include "archive/archive_text.h"
#include "lock/lock_guard.h"
#include "log/diagnostic_log.h"
#include "util/utf8.h"

namespace orlenta {
namespace {

using archive_text::with_cause;

// Rows with equal captured_at are ordered by id, so the order is stable. ?1 is bound to -1, which
// in SQLite means no limit.
constexpr const char* kListSql = R"(SELECT id, account_id, source, captured_at, deleted_at, nonce, ciphertext
                 FROM archived_messages
                 ORDER BY captured_at DESC, id DESC
                 LIMIT ?1)";

// A wrong type throws and ends the whole read, unlike unreadable content, which only skips its
// row.
std::int64_t read_int(const sqlite::Statement& row, int column) {
  if (row.column_type(column) != SQLITE_INTEGER)
    throw CommandError(with_cause("could not read an archive row: {}",
                                  "column " + std::to_string(column) + " is not an integer"));
  return row.column_int(column);
}

std::string_view read_text(const sqlite::Statement& row, int column) {
  if (row.column_type(column) != SQLITE_TEXT)
    throw CommandError(with_cause("could not read an archive row: {}",
                                  "column " + std::to_string(column) + " is not text"));
  return row.column_bytes(column);
}

void append_int(std::string& out, std::int64_t value) {
  // 24 bytes hold any int64 in decimal: at most 19 digits plus a sign.
  char digits[24];
  out.append(digits, std::to_chars(digits, digits + sizeof digits, value).ptr);
}

// Appends the row as the page shows it (the compact JSON the JSON writer would dump for
// it), or answers false and appends nothing when its stored content cannot be read back.
// `plain` and `payload` are reused from row to row.
bool append_row(std::string& out, const ArchiveStore& store, const sqlite::Statement& row,
                std::string& plain, ArchivePayload& payload) {
  const std::int64_t row_id = read_int(row, 0);
  const std::string_view account_id = read_text(row, 1);
  const std::string_view source = read_text(row, 2);
  const std::int64_t captured_at = read_int(row, 3);
  // NULL means not deleted; any other value must be an integer.
  const bool deleted = row.column_type(4) != SQLITE_NULL;
  const std::int64_t deleted_at = deleted ? read_int(row, 4) : 0;
  // Texts that are not UTF-8 could not be sent to the page.
  if (!is_valid_utf8(account_id) || !is_valid_utf8(source)) return false;
  if (row.column_type(5) != SQLITE_BLOB || row.column_type(6) != SQLITE_BLOB) return false;
  // open_into decrypts into `plain`, reusing its buffer; failure means the row is skipped.
  if (!store.open_into(row.column_bytes(5), row.column_bytes(6), plain)) return false;
  if (!decode_archive_payload_into(plain, payload)) return false;

  // Every text is UTF-8 by now (checked above, or by the decoder).
  out.append(R"({"row_id":)");
  append_int(out, row_id);
  out.append(R"(,"account_id":)");
  append_json_string(out, account_id);
  out.append(R"(,"source":)");
  append_json_string(out, source);
  out.append(R"(,"captured_at":)");
  append_int(out, captured_at);
  out.append(R"(,"deleted_at":)");
  if (deleted) append_int(out, deleted_at);
  else out.append("null");
  out.append(R"(,"chat":)");
  append_json_string(out, payload.chat);
  out.append(R"(,"sender":)");
  append_json_string(out, payload.sender);
  out.append(R"(,"body":)");
  append_json_string(out, payload.body);
  out.append(R"(,"timestamp":)");
  append_json_string(out, payload.timestamp);
  out.append(payload.outgoing ? R"(,"outgoing":true})" : R"(,"outgoing":false})");
  return true;
}

// Builds the JSON array text directly, without a Json tree, reusing one plaintext buffer and one
// payload for every row.
std::string read_newest(const ArchiveStore& store, std::uint32_t limit) {
  std::string rows = "[";
  std::uint32_t listed = 0;
  std::size_t skipped = 0;
  std::string plain;
  ArchivePayload payload;
  try {
    std::optional<sqlite::StatementUse> stmt;
    try {
      stmt.emplace(store.connection().reuse(kListSql));
    } catch (const sqlite::Error& e) {
      throw CommandError(with_cause("could not read the encrypted archive: {}", e.what()));
    }
    // No SQL limit: unreadable rows are skipped, so reading stops after `limit` good ones.
    (*stmt)->bind(1, std::int64_t{-1});
    while (listed < limit && (*stmt)->step()) {
      // append_row appends nothing on failure, but the comma before it is already written. With
      // listed = 2, a failing third row gets its comma cut off here, and the next good row writes
      // a comma again.
      const std::size_t row_start = rows.size();
      if (listed > 0) rows.push_back(',');
      if (append_row(rows, store, **stmt, plain, payload)) {
        ++listed;
      } else {
        rows.resize(row_start);
        ++skipped;
      }
    }
  } catch (const sqlite::Error& e) {
    // Catches errors raised by binding and stepping. The CommandError thrown for preparing the
    // statement is not an sqlite::Error, so it passes through unchanged.
    throw CommandError(with_cause("could not query the encrypted archive: {}", e.what()));
  }
  rows.push_back(']');
  // The skipped count goes only to the log; the page gets just the good rows.
  if (skipped > 0)
    append_log_line("archive: skipped " + std::to_string(skipped) + " unreadable records");
  return rows;
}

Json status_answer(std::uint64_t count, bool needs_access) {
  return Json{{"count", count},
              {"encrypted", true},
              {"key_store", texts::kKeyStoreName},
              {"needs_access", needs_access}};
}

std::uint64_t count_rows(const ArchiveStore& store) {
  const char* failure = "could not count archive records: {}";
  try {
    auto stmt = store.connection().reuse("SELECT COUNT(*) FROM archived_messages");
    // COUNT(*) always yields one row, so a missing row or a non-integer or negative value is
    // reported as a failure.
    if (!stmt->step()) throw CommandError(with_cause(failure, "no row"));
    if (stmt->column_type(0) != SQLITE_INTEGER || stmt->column_int(0) < 0)
      throw CommandError(with_cause(failure, "not a count"));
    return static_cast<std::uint64_t>(stmt->column_int(0));
  } catch (const sqlite::Error& e) {
    throw CommandError(with_cause(failure, e.what()));
  }
}

}  // namespace

std::string list_archive(App& app, std::uint32_t limit, bool interactive) {
  ensure_unlocked(app);
  // A limit of 0 becomes 1; one above kArchiveListMax becomes the maximum.
  const std::uint32_t wanted = std::clamp<std::uint32_t>(limit, 1, kArchiveListMax);
  std::string rows = archive_state(app).with_lock([&](ArchiveFields& f) {
    ArchiveStore* store = ensure_store_open(f, app, interactive);
    // Without access a list fails with a message, whereas status answers needs_access.
    if (!store) throw CommandError(texts::kKeyringNeededToOpen);
    return read_newest(*store, wanted);
  });
  // The lock may have engaged while the rows were read.
  ensure_unlocked(app);
  return rows;
}

Json archive_status(App& app) {
  ensure_unlocked(app);
  return archive_state(app).with_lock([&](ArchiveFields& f) {
    ArchiveStore* store = ensure_store_open(f, app, false);
    // A status never prompts: without a key it reports 0 records and needs_access rather than an
    // error.
    if (!store) return status_answer(0, true);
    return status_answer(count_rows(*store), false);
  });
}

Json clear_archive(App& app) {
  ensure_unlocked(app);
  return archive_state(app).with_lock([&](ArchiveFields& f) {
    ArchiveStore* store = ensure_store_open(f, app, false);
    if (!store) throw CommandError(texts::kKeyringNeededToClear);
    try {
      // VACUUM rebuilds the database file after the delete, so the deleted rows' pages are not
      // left behind in it.
      store->connection().exec("DELETE FROM archived_messages; VACUUM;");
    } catch (const sqlite::Error& e) {
      throw CommandError(with_cause("could not clear the encrypted archive: {}", e.what()));
    }
    // A null answer means the archive was cleared.
    return Json(nullptr);
  });
}

}  // namespace orlenta
