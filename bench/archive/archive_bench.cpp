// Archive throughput, measured against bare SQLite in the same run and folder:
//  1. capture (rate-limit step, validation, message key, AES-256-GCM, upsert; one
//     transaction per capture) against a plain upsert of the same rows;
//  2. listing the newest 1,000 rows with decryption against a plain select of them.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <sqlite3.h>
#include <string>
#include <vector>

#include "app/app.h"
#include "archive/archive_capture.h"
#include "archive/archive_open.h"
#include "archive/archive_read.h"
#include "archive/archive_state.h"
#include "archive/build_approval.h"
#include "support/fake_platform.h"
#include "support/temp_home.h"

using namespace orlenta;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kCaptures = 2000;
constexpr int kListRows = 10000;
constexpr int kListRuns = 20;

double seconds_since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

ArchiveCapture message(int i) {
  ArchiveCapture r;
  r.message_id = "false_4917612345678@c.us_3EB0" + std::to_string(i);
  r.chat = "Family";
  r.sender = "Ana";
  r.body = "Shall we meet at the station at half past six? Message number " + std::to_string(i);
  r.timestamp = "[18:02, 12/12/2026] Ana: ";
  r.source = "dom";
  return r;
}

void exec(sqlite3* db, const char* sql) {
  if (sqlite3_exec(db, sql, nullptr, nullptr, nullptr) != SQLITE_OK) {
    std::fprintf(stderr, "%s\n", sqlite3_errmsg(db));
    std::exit(1);
  }
}

// The same table and upsert, with the payload stored as it is.
double bare_upserts(const std::filesystem::path& file, int count) {
  sqlite3* db = nullptr;
  sqlite3_open(file.c_str(), &db);
  exec(db, "CREATE TABLE archived_messages (id INTEGER PRIMARY KEY, account_id TEXT NOT NULL, "
           "message_key TEXT NOT NULL, source TEXT NOT NULL, captured_at INTEGER NOT NULL, "
           "deleted_at INTEGER, nonce BLOB NOT NULL, ciphertext BLOB NOT NULL, "
           "UNIQUE(account_id, message_key));"
           "CREATE INDEX archived_messages_captured_at ON archived_messages(captured_at DESC);");
  sqlite3_stmt* stmt = nullptr;
  sqlite3_prepare_v2(db,
                     "INSERT INTO archived_messages (account_id, message_key, source, captured_at, "
                     "deleted_at, nonce, ciphertext) VALUES (?1, ?2, ?3, ?4, NULL, ?5, ?6) "
                     "ON CONFLICT(account_id, message_key) DO UPDATE SET source = excluded.source, "
                     "nonce = excluded.nonce, ciphertext = excluded.ciphertext",
                     -1, &stmt, nullptr);
  const std::string nonce(12, 'n');
  auto start = Clock::now();
  for (int i = 0; i < count; ++i) {
    ArchiveCapture r = message(i);
    const std::string payload = archive_payload_json(r);
    sqlite3_bind_text(stmt, 1, "default", -1, SQLITE_STATIC);
    sqlite3_bind_text(stmt, 2, r.message_id.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(stmt, 3, "dom", -1, SQLITE_STATIC);
    sqlite3_bind_int64(stmt, 4, 1'700'000'000 + i);
    sqlite3_bind_blob(stmt, 5, nonce.data(), nonce.size(), SQLITE_STATIC);
    sqlite3_bind_blob(stmt, 6, payload.data(), payload.size(), SQLITE_TRANSIENT);
    sqlite3_step(stmt);
    sqlite3_reset(stmt);
  }
  double took = seconds_since(start);
  sqlite3_finalize(stmt);
  sqlite3_close(db);
  return took;
}

double bare_select_newest(const std::filesystem::path& file, int limit) {
  sqlite3* db = nullptr;
  sqlite3_open(file.c_str(), &db);
  sqlite3_stmt* stmt = nullptr;
  sqlite3_prepare_v2(db,
                     "SELECT id, account_id, source, captured_at, deleted_at, nonce, ciphertext "
                     "FROM archived_messages ORDER BY captured_at DESC, id DESC LIMIT ?1",
                     -1, &stmt, nullptr);
  auto start = Clock::now();
  std::size_t bytes = 0;
  for (int run = 0; run < kListRuns; ++run) {
    sqlite3_bind_int(stmt, 1, limit);
    while (sqlite3_step(stmt) == SQLITE_ROW) bytes += sqlite3_column_bytes(stmt, 6);
    sqlite3_reset(stmt);
  }
  double took = seconds_since(start) / kListRuns;
  sqlite3_finalize(stmt);
  sqlite3_close(db);
  return bytes ? took : -1;
}

}  // namespace

int main() {
  test::TempHome home;
  test::FakePlatform fake;
  WorkerPool pool(1);
  App app(fake.bundle(), pool);
  app.archive = std::make_unique<ArchiveState>(fake.clock.monotonic());

  // The user approved this build; the first open makes the key.
  std::filesystem::create_directories(home.data_dir());
  write_build_approval(home.data_dir() / kApprovedBuildMarker,
                       std::get<archive_crypto::Digest>(compute_build_fingerprint()));

  auto start = Clock::now();
  for (int i = 0; i < kCaptures; ++i) {
    if (i % kCaptureRateLimit == 0) fake.clock.advance(std::chrono::seconds(60));  // next window
    Json stored = capture_message(app, "default", message(i), 30);
    if (stored != true) {
      std::fprintf(stderr, "capture %d was not stored\n", i);
      return 1;
    }
  }
  const double capture_s = seconds_since(start);
  const double bare_s = bare_upserts(home.root() / "bare.sqlite3", kCaptures);

  std::printf("capture, one transaction each (%d rows)\n", kCaptures);
  std::printf("  archive capture : %8.0f captures/s  (%.1f us each)\n", kCaptures / capture_s,
              capture_s / kCaptures * 1e6);
  std::printf("  bare upsert     : %8.0f rows/s      (%.1f us each)\n", kCaptures / bare_s,
              bare_s / kCaptures * 1e6);
  std::printf("  ratio capture / bare time: %.2f\n", capture_s / bare_s);

  // Fill up to kListRows with one transaction, then list.
  {
    sqlite3* db = nullptr;
    sqlite3_open((home.data_dir() / kArchiveDatabaseFile).c_str(), &db);
    exec(db, "BEGIN");
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v2(db,
                       "INSERT INTO archived_messages (account_id, message_key, source, captured_at, "
                       "deleted_at, nonce, ciphertext) VALUES ('default', ?1, 'dom', ?2, NULL, ?3, ?4)",
                       -1, &stmt, nullptr);
    auto key = app.archive->with_lock([](ArchiveFields& f) { return f.store->key(); });
    for (int i = kCaptures; i < kListRows; ++i) {
      auto sealed = archive_crypto::seal(key, archive_payload_json(message(i)));
      std::string mkey = "fill" + std::to_string(i);
      sqlite3_bind_text(stmt, 1, mkey.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_int64(stmt, 2, 1'600'000'000 + i);
      sqlite3_bind_blob(stmt, 3, sealed->nonce.data(), sealed->nonce.size(), SQLITE_TRANSIENT);
      sqlite3_bind_blob(stmt, 4, sealed->ciphertext.data(), sealed->ciphertext.size(), SQLITE_TRANSIENT);
      sqlite3_step(stmt);
      sqlite3_reset(stmt);
    }
    sqlite3_finalize(stmt);
    exec(db, "COMMIT");
    sqlite3_close(db);
  }

  start = Clock::now();
  std::size_t listed = 0;
  for (int run = 0; run < kListRuns; ++run) listed = list_archive(app, kArchiveListMax, false).size();
  const double list_s = seconds_since(start) / kListRuns;
  const double select_s = bare_select_newest(home.data_dir() / kArchiveDatabaseFile, kArchiveListMax);

  std::printf("list of the newest %zu of %d rows (mean of %d runs)\n", listed, kListRows, kListRuns);
  std::printf("  archive list with decryption : %7.2f ms\n", list_s * 1e3);
  std::printf("  bare select of the same rows : %7.2f ms\n", select_s * 1e3);
  std::printf("  ratio list / select time: %.2f\n", list_s / select_s);
  return 0;
}
