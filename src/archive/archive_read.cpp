#include "archive/archive_read.h"

#include <algorithm>
#include <optional>
#include <sqlite3.h>
#include <string>
#include <string_view>

#include "app/app.h"
#include "app/texts.h"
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

constexpr const char* kListSql = R"(SELECT id, account_id, source, captured_at, deleted_at, nonce, ciphertext
                 FROM archived_messages
                 ORDER BY captured_at DESC, id DESC
                 LIMIT ?1)";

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

// The row as the page shows it, or none when its stored content cannot be read back.
// `plain` is the decryption buffer, reused from row to row; the decoded texts are moved
// into the answer.
std::optional<Json> read_row(const ArchiveStore& store, const sqlite::Statement& row,
                             std::string& plain) {
  const std::int64_t row_id = read_int(row, 0);
  const std::string_view account_id = read_text(row, 1);
  const std::string_view source = read_text(row, 2);
  const std::int64_t captured_at = read_int(row, 3);
  Json deleted_at = row.column_type(4) == SQLITE_NULL ? Json(nullptr) : Json(read_int(row, 4));
  // Texts that are not UTF-8 could not be sent to the page.
  if (!is_valid_utf8(account_id) || !is_valid_utf8(source)) return std::nullopt;
  if (row.column_type(5) != SQLITE_BLOB || row.column_type(6) != SQLITE_BLOB) return std::nullopt;
  if (!store.open_into(row.column_bytes(5), row.column_bytes(6), plain)) return std::nullopt;
  auto payload = decode_archive_payload(plain);
  if (!payload) return std::nullopt;

  Json out(Json::value_t::object);
  auto& fields = out.get_ref<Json::object_t&>();
  fields.reserve(10);
  fields.emplace_back("row_id", row_id);
  fields.emplace_back("account_id", account_id);
  fields.emplace_back("source", source);
  fields.emplace_back("captured_at", captured_at);
  fields.emplace_back("deleted_at", std::move(deleted_at));
  fields.emplace_back("chat", std::move(payload->chat));
  fields.emplace_back("sender", std::move(payload->sender));
  fields.emplace_back("body", std::move(payload->body));
  fields.emplace_back("timestamp", std::move(payload->timestamp));
  fields.emplace_back("outgoing", payload->outgoing);
  return out;
}

Json read_newest(const ArchiveStore& store, std::uint32_t limit) {
  Json rows(Json::value_t::array);
  auto& list = rows.get_ref<Json::array_t&>();
  list.reserve(limit);
  std::size_t skipped = 0;
  std::string plain;
  try {
    std::optional<sqlite::StatementUse> stmt;
    try {
      stmt.emplace(store.connection().reuse(kListSql));
    } catch (const sqlite::Error& e) {
      throw CommandError(with_cause("could not read the encrypted archive: {}", e.what()));
    }
    // No SQL limit: unreadable rows are skipped, so reading stops after `limit` good ones.
    (*stmt)->bind(1, std::int64_t{-1});
    while (list.size() < limit && (*stmt)->step()) {
      if (auto row = read_row(store, **stmt, plain)) list.push_back(std::move(*row));
      else ++skipped;
    }
  } catch (const sqlite::Error& e) {
    throw CommandError(with_cause("could not query the encrypted archive: {}", e.what()));
  }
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
    if (!stmt->step()) throw CommandError(with_cause(failure, "no row"));
    if (stmt->column_type(0) != SQLITE_INTEGER || stmt->column_int(0) < 0)
      throw CommandError(with_cause(failure, "not a count"));
    return static_cast<std::uint64_t>(stmt->column_int(0));
  } catch (const sqlite::Error& e) {
    throw CommandError(with_cause(failure, e.what()));
  }
}

}  // namespace

Json list_archive(App& app, std::uint32_t limit, bool interactive) {
  ensure_unlocked(app);
  const std::uint32_t wanted = std::clamp<std::uint32_t>(limit, 1, kArchiveListMax);
  Json rows = archive_state(app).with_lock([&](ArchiveFields& f) {
    ArchiveStore* store = ensure_store_open(f, app, interactive);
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
      store->connection().exec("DELETE FROM archived_messages; VACUUM;");
    } catch (const sqlite::Error& e) {
      throw CommandError(with_cause("could not clear the encrypted archive: {}", e.what()));
    }
    return Json(nullptr);
  });
}

}  // namespace orlenta
