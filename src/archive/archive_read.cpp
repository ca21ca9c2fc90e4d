#include "archive/archive_read.h"

#include <algorithm>
#include <set>
#include <sqlite3.h>
#include <string>

#include "app/app.h"
#include "app/texts.h"
#include "archive/archive_open.h"
#include "archive/archive_state.h"
#include "archive/archive_text.h"
#include "lock/lock_guard.h"
#include "log/diagnostic_log.h"
#include "util/json_nesting.h"
#include "util/utf8.h"

namespace orlenta {
namespace {

using archive_text::with_cause;

constexpr const char* kListSql = R"(SELECT id, account_id, source, captured_at, deleted_at, nonce, ciphertext
                 FROM archived_messages
                 ORDER BY captured_at DESC, id DESC
                 LIMIT ?1)";

// The five payload fields, or none when the plaintext is not exactly one such object.
std::optional<Json> parse_payload(const std::string& plain) {
  if (nests_too_deep(plain)) return std::nullopt;
  std::set<std::string> top_keys;
  bool duplicate = false;
  auto watch = [&](int depth, Json::parse_event_t event, Json& parsed) {
    if (depth == 1 && event == Json::parse_event_t::key && !top_keys.insert(parsed).second)
      duplicate = true;
    return true;
  };
  Json value = Json::parse(plain, watch, /*allow_exceptions=*/false);
  if (value.is_discarded() || duplicate || !value.is_object()) return std::nullopt;
  Json fields = Json::object();
  for (const char* key : {"chat", "sender", "body", "timestamp"}) {
    auto it = value.find(key);
    if (it == value.end() || !it->is_string()) return std::nullopt;
    fields[key] = *it;
  }
  auto outgoing = value.find("outgoing");
  if (outgoing == value.end() || !outgoing->is_boolean()) return std::nullopt;
  fields["outgoing"] = *outgoing;
  return fields;
}

std::int64_t read_int(const sqlite::Statement& row, int column) {
  if (row.column_type(column) != SQLITE_INTEGER)
    throw CommandError(with_cause("could not read an archive row: {}",
                                  "column " + std::to_string(column) + " is not an integer"));
  return row.column_int(column);
}

std::string read_text(const sqlite::Statement& row, int column) {
  if (row.column_type(column) != SQLITE_TEXT)
    throw CommandError(with_cause("could not read an archive row: {}",
                                  "column " + std::to_string(column) + " is not text"));
  return row.column_text(column);
}

// The row as the page shows it, or none when its stored content cannot be read back.
std::optional<Json> read_row(const ArchiveStore& store, const sqlite::Statement& row) {
  Json out = Json::object();
  out["row_id"] = read_int(row, 0);
  out["account_id"] = read_text(row, 1);
  out["source"] = read_text(row, 2);
  out["captured_at"] = read_int(row, 3);
  out["deleted_at"] = row.column_type(4) == SQLITE_NULL ? Json(nullptr) : Json(read_int(row, 4));
  // A damaged clear-text column could not be written into the answer.
  if (!is_valid_utf8(out["account_id"].get_ref<const std::string&>()) ||
      !is_valid_utf8(out["source"].get_ref<const std::string&>()))
    return std::nullopt;
  if (row.column_type(5) != SQLITE_BLOB || row.column_type(6) != SQLITE_BLOB) return std::nullopt;
  auto plain = store.open(row.column_blob(5), row.column_blob(6));
  if (!plain) return std::nullopt;
  auto payload = parse_payload(*plain);
  if (!payload) return std::nullopt;
  for (auto& [key, value] : payload->items()) out[key] = value;
  return out;
}

Json read_newest(const ArchiveStore& store, std::uint32_t limit) {
  Json rows = Json::array();
  std::size_t skipped = 0;
  try {
    std::optional<sqlite::Statement> stmt;
    try {
      stmt.emplace(store.connection(), kListSql);
    } catch (const sqlite::Error& e) {
      throw CommandError(with_cause("could not read the encrypted archive: {}", e.what()));
    }
    // No SQL limit: unreadable rows are skipped, so reading stops after `limit` good ones.
    stmt->bind(1, std::int64_t{-1});
    while (rows.size() < limit && stmt->step()) {
      if (auto row = read_row(store, *stmt)) rows.push_back(std::move(*row));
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
    sqlite::Statement stmt(store.connection(), "SELECT COUNT(*) FROM archived_messages");
    if (!stmt.step()) throw CommandError(with_cause(failure, "no row"));
    if (stmt.column_type(0) != SQLITE_INTEGER || stmt.column_int(0) < 0)
      throw CommandError(with_cause(failure, "not a count"));
    return static_cast<std::uint64_t>(stmt.column_int(0));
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
