/*
 * Builds an application on fakes with archive state on the fake monotonic clock and the archive
 * commands registered, then drives those commands as a given window would. Answer folds an
 * immediate value, a thrown CommandError and a later deferred answer into one shape, which
 * run_handler produces. Tests first write the approval marker and settings.json in the fake home,
 * either directly or through ready(), and then call status, capture, list or clear by label. RawDb
 * opens the same file separately to inspect rows or insert them around the command layer.
 */
#pragma once
// An application over fakes with the archive state and commands, real SQLite files in a
// throwaway home, and helpers that reach into the database the way damage would.
#include <cstring>
#include <fstream>
#include <future>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <string>

#include "core/app.h"
#include "archive/archive_capture.h"
#include "archive/archive_commands.h"
#include "archive/archive_open.h"
#include "archive/archive_state.h"
#include "archive/build_approval.h"
#include "log/diagnostic_log.h"
#include "support/app_fixture.h"

namespace orlenta::test {

// Runs a command handler directly and answers its value or its error text.
struct Answer {
  // True for an immediate answer or a deferred success.
  bool ok;
  // Holds the parsed result on success and null on failure.
  Json value;
  // Holds the CommandError text, the deferred failure text or the timeout message.
  std::string error;
};

// The defaults pass every check: "dom" is an accepted source in lower case and every field is well
// within its limit. Id and body are the parts tests vary.
inline ArchiveCapture sample_capture(std::string id = "msg-1", std::string body = "hello") {
  ArchiveCapture r;
  r.message_id = std::move(id);
  r.chat = "Family";
  r.sender = "Ana";
  r.body = std::move(body);
  r.timestamp = "[10:01, 3/4/2026] Ana:";
  r.outgoing = false;
  r.deleted = false;
  r.source = "dom";
  return r;
}

// Each field goes under a key of its own name, the shape the command decodes; tests erase or
// retype keys in it to exercise argument errors.
inline Json capture_json(const ArchiveCapture& r) {
  return Json{{"message_id", r.message_id}, {"chat", r.chat},         {"sender", r.sender},
              {"body", r.body},             {"timestamp", r.timestamp}, {"outgoing", r.outgoing},
              {"deleted", r.deleted},       {"source", r.source}};
}

// Runs the command's handler and waits for its answer, also one its work settles later.
inline Answer run_handler(App& app, Call c) {
  // The promise is shared with the responder, so it stays alive if the answer arrives after
  // run_handler has given up and returned.
  auto settled = std::make_shared<std::promise<std::pair<bool, std::string>>>();
  auto later = settled->get_future();
  c.responder = Responder([settled](bool ok, const std::string& text) { settled->set_value({ok, text}); });
  try {
    CommandAnswer answer = app.commands.find(c.command)->handler(app, c);
    if (!answer.is_deferred()) return {true, answer, ""};
  } catch (const CommandError& e) {
    return {false, nullptr, e.what()};
  }
  // A deferred answer gets sixty seconds before the call is reported as failed.
  if (later.wait_for(std::chrono::seconds(60)) != std::future_status::ready)
    return {false, nullptr, "no answer within a minute"};
  auto [ok, text] = later.get();
  // A deferred success carries JSON text, so it is parsed; failure text is kept as the error.
  if (ok) return {true, Json::parse(text), ""};
  return {false, nullptr, text};
}

struct ArchiveFixture : AppFixture {
  ArchiveFixture() {
    // The fake monotonic clock lets tests move rate windows and back-off by advancing fake.clock.
    // Resetting the log makes log_text show only this test's lines.
    app.archive = std::make_unique<ArchiveState>(fake.clock.monotonic());
    register_archive_commands(app.commands);
    reset_log();
  }

  std::filesystem::path data_dir() const { return home.data_dir(); }
  std::filesystem::path marker_path() const { return data_dir() / kApprovedBuildMarker; }
  std::filesystem::path database_path() const { return data_dir() / kArchiveDatabaseFile; }

  // The user approved this very build earlier.
  void approve_build() {
    std::filesystem::create_directories(data_dir());
    const auto& digest = std::get<archive_crypto::Digest>(compute_build_fingerprint());
    write_build_approval(marker_path(), digest);
  }

  // Writes a complete settings file each time, creating the data directory first since the fake
  // home may not have it yet.
  void write_settings(bool archive_enabled, std::uint32_t retention_days = 30) {
    std::filesystem::create_directories(data_dir());
    Json s = {{"close_to_tray", true},    {"start_minimized", false},
              {"autostart", false},       {"hotkey_enabled", false},
              {"hotkey", "CmdOrCtrl+Shift+W"}, {"notifications", true},
              {"archive_enabled", archive_enabled},
              {"archive_retention_days", retention_days}, {"zoom", 1.0}};
    std::ofstream(data_dir() / "settings.json") << s.dump(2);
  }

  // Approved build, archiving on, store open.
  void ready() {
    approve_build();
    write_settings(true);
    ASSERT_TRUE(status().ok);
  }

  Answer run(const std::string& label, const std::string& command, Json args = Json::object()) {
    return run_handler(app, call_from(label, command, std::move(args)));
  }
  Answer capture(const ArchiveCapture& r, const std::string& label = "wa-default") {
    return run(label, "archive_capture", Json{{"message", capture_json(r)}});
  }
  // A limit of 1000 is above any row count these tests list.
  Answer list(Json args = Json{{"limit", 1000}}) { return run("archive", "archive_list", args); }
  Answer status() { return run("archive", "archive_status"); }
  Answer clear() { return run("archive", "archive_clear"); }

  // The archive secret is read from the fake keyring under the archive's service and account, and
  // its first k.size() bytes are copied. at() throws if the store has not created it yet.
  archive_crypto::Key key() {
    const auto& secret = fake.keyring.items.at({kKeyringService, kKeyringAccount});
    archive_crypto::Key k{};
    std::memcpy(k.data(), secret.data(), k.size());
    return k;
  }

  std::string log_text() {
    std::ifstream in(*log_file_path());
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }
};

// A second connection to the archive file, as another program (or damage) would reach it.
class RawDb {
 public:
  // A five-second busy timeout makes this connection wait out the application's writes instead of
  // failing immediately with SQLITE_BUSY.
  explicit RawDb(const std::filesystem::path& file) {
    sqlite3_open(file.c_str(), &db_);
    sqlite3_busy_timeout(db_, 5000);
  }
  ~RawDb() { sqlite3_close(db_); }
  // Turns any SQLite error into a runtime_error with SQLite's message, or "?" if none was given.
  void exec(const std::string& sql) {
    char* err = nullptr;
    if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &err) != SQLITE_OK) {
      std::string text = err ? err : "?";
      sqlite3_free(err);
      throw std::runtime_error(text);
    }
  }
  // Returns −1 when the query yields no row, distinguishable from a count of 0.
  std::int64_t integer(const std::string& sql) {
    sqlite3_stmt* s = nullptr;
    sqlite3_prepare_v2(db_, sql.c_str(), -1, &s, nullptr);
    std::int64_t v = sqlite3_step(s) == SQLITE_ROW ? sqlite3_column_int64(s, 0) : -1;
    sqlite3_finalize(s);
    return v;
  }
  bool is_null(const std::string& sql) {
    sqlite3_stmt* s = nullptr;
    sqlite3_prepare_v2(db_, sql.c_str(), -1, &s, nullptr);
    bool v = sqlite3_step(s) == SQLITE_ROW && sqlite3_column_type(s, 0) == SQLITE_NULL;
    sqlite3_finalize(s);
    return v;
  }
  // Copies the first column's bytes of the first row; with no row the result is empty.
  std::string blob(const std::string& sql) {
    sqlite3_stmt* s = nullptr;
    sqlite3_prepare_v2(db_, sql.c_str(), -1, &s, nullptr);
    std::string v;
    if (sqlite3_step(s) == SQLITE_ROW)
      v.assign(static_cast<const char*>(sqlite3_column_blob(s, 0)), sqlite3_column_bytes(s, 0));
    sqlite3_finalize(s);
    return v;
  }
  // A row with the given nonce and ciphertext bytes.
  void insert(const std::string& account, const std::string& message_key, std::int64_t captured_at,
              const std::string& nonce, const std::string& ciphertext) {
    // The message key is stored exactly as given, so tests can use readable keys such as
    // "at-cutoff". Source is "dom" and deleted_at NULL. SQLITE_TRANSIENT makes SQLite copy each
    // bound value.
    sqlite3_stmt* s = nullptr;
    sqlite3_prepare_v2(db_,
                       "INSERT INTO archived_messages (account_id, message_key, source, captured_at, "
                       "deleted_at, nonce, ciphertext) VALUES (?1, ?2, 'dom', ?3, NULL, ?4, ?5)",
                       -1, &s, nullptr);
    sqlite3_bind_text(s, 1, account.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(s, 2, message_key.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_int64(s, 3, captured_at);
    sqlite3_bind_blob(s, 4, nonce.data(), nonce.size(), SQLITE_TRANSIENT);
    sqlite3_bind_blob(s, 5, ciphertext.data(), ciphertext.size(), SQLITE_TRANSIENT);
    if (sqlite3_step(s) != SQLITE_DONE) throw std::runtime_error(sqlite3_errmsg(db_));
    sqlite3_finalize(s);
  }
  // A sound encrypted row of the given plaintext.
  void insert_sealed(const archive_crypto::Key& key, const std::string& message_key,
                     std::int64_t captured_at, const std::string& plaintext) {
    // Seals under the given key and stores the row under account "default", so the application can
    // open it as one of its own.
    auto sealed = archive_crypto::seal(key, plaintext);
    insert("default", message_key, captured_at, sealed->nonce, sealed->ciphertext);
  }

 private:
  sqlite3* db_ = nullptr;
};

// Has the same shape as the plaintext the archive seals (chat, sender, body, timestamp, outgoing),
// so directly inserted rows list like captured ones.
inline std::string payload_of(const std::string& body) {
  return Json{{"chat", "Family"}, {"sender", "Ana"}, {"body", body}, {"timestamp", "t"},
              {"outgoing", false}}.dump();
}

}  // namespace orlenta::test
