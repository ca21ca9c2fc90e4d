/*
 * Owns SQLite handles. A Connection closes its database, and each Statement finalizes its own
 * prepared handle. Every failed call becomes an Error that carries SQLite's message. A Connection
 * keeps statements by their exact SQL text and lends them through StatementUse, which resets them
 * when the use ends. A Statement holds the raw database pointer, so kept_ is emptied before any
 * close or release.
 */
#include "util/sqlite_db.h"

#include <sqlite3.h>

namespace orlenta::sqlite {

Connection::~Connection() {
  kept_.clear();  // statements go before the connection they belong to
  if (db_) sqlite3_close_v2(db_);
}

Connection::Connection(Connection&& other) noexcept
    : db_(std::exchange(other.db_, nullptr)), kept_(std::exchange(other.kept_, {})) {}

sqlite3* Connection::release() {
  kept_.clear();
  return std::exchange(db_, nullptr);
}

Connection& Connection::operator=(Connection&& other) noexcept {
  if (this != &other) {
    kept_.clear();
    if (db_) sqlite3_close_v2(db_);
    kept_ = std::exchange(other.kept_, {});
    db_ = std::exchange(other.db_, nullptr);
  }
  return *this;
}

StatementUse Connection::reuse(std::string_view sql) const {
  // This is a linear search on the exact text. Each unique_ptr keeps its Statement at a fixed
  // address, so a lent reference stays valid when kept_ later grows.
  for (auto& [text, statement] : kept_)
    if (text == sql) return StatementUse(*statement);
  auto statement = std::make_unique<Statement>(*this, sql);
  kept_.emplace_back(std::string(sql), std::move(statement));
  return StatementUse(*kept_.back().second);
}

Connection Connection::open(const std::string& path, int busy_ms) {
  sqlite3* db = nullptr;
  // No mutex inside SQLite: its owner already serialises every use of the connection, and
  // SQLite's own lock would be taken again for each column of each row.
  int rc = sqlite3_open_v2(path.c_str(), &db,
                           SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
  // The handle is wrapped before the check, so a handle SQLite returns even on failure is closed
  // when the throw destroys conn. With no handle at all, sqlite3_errstr gives the code's text.
  Connection conn(db);
  if (rc != SQLITE_OK) throw Error(db ? sqlite3_errmsg(db) : sqlite3_errstr(rc));
  sqlite3_busy_timeout(db, busy_ms);
  return conn;
}

void Connection::exec(const char* sql) const {
  char* message = nullptr;
  if (sqlite3_exec(db_, sql, nullptr, nullptr, &message) != SQLITE_OK) {
    // SQLite's own message is preferred. sqlite3_free accepts null, so it runs either way.
    std::string text = message ? message : sqlite3_errmsg(db_);
    sqlite3_free(message);
    throw Error(text);
  }
}

std::string Connection::last_error() const { return db_ ? sqlite3_errmsg(db_) : "no connection"; }

Statement::Statement(const Connection& db, std::string_view sql) : db_(db.get()) {
  if (sqlite3_prepare_v2(db_, sql.data(), static_cast<int>(sql.size()), &stmt_, nullptr) !=
      SQLITE_OK)
    fail();
}

Statement::~Statement() { sqlite3_finalize(stmt_); }

void Statement::fail() const { throw Error(sqlite3_errmsg(db_)); }

void Statement::bind(int index, std::int64_t value) {
  if (sqlite3_bind_int64(stmt_, index, value) != SQLITE_OK) fail();
}

void Statement::bind(int index, std::string_view text) {
  // SQLITE_TRANSIENT makes SQLite copy the bytes, so the view need not outlive this call.
  if (sqlite3_bind_text64(stmt_, index, text.data(), text.size(), SQLITE_TRANSIENT,
                          SQLITE_UTF8) != SQLITE_OK)
    fail();
}

void Statement::bind_blob(int index, std::string_view bytes) {
  if (sqlite3_bind_blob64(stmt_, index, bytes.data(), bytes.size(), SQLITE_TRANSIENT) != SQLITE_OK)
    fail();
}

bool Statement::step() {
  int rc = sqlite3_step(stmt_);
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  // fail never returns, so control never falls off the end here.
  fail();
}

void Statement::run() {
  while (step()) {
  }
}

int Statement::column_type(int column) const { return sqlite3_column_type(stmt_, column); }

std::int64_t Statement::column_int(int column) const { return sqlite3_column_int64(stmt_, column); }

std::string Statement::column_text(int column) const {
  auto* text = sqlite3_column_text(stmt_, column);
  int size = sqlite3_column_bytes(stmt_, column);
  // A NULL value gives an empty string, the same as empty text; column_type tells the two apart.
  return text ? std::string(reinterpret_cast<const char*>(text), size) : std::string();
}

std::string Statement::column_blob(int column) const { return std::string(column_bytes(column)); }

std::string_view Statement::column_bytes(int column) const {
  // Asking for the blob first keeps SQLite from converting the value's encoding.
  const void* bytes = sqlite3_column_blob(stmt_, column);
  int size = sqlite3_column_bytes(stmt_, column);
  return bytes ? std::string_view(static_cast<const char*>(bytes), size) : std::string_view();
}

void Statement::reset() noexcept {
  sqlite3_reset(stmt_);
  // Clearing after the reset leaves every parameter NULL for the next use.
  sqlite3_clear_bindings(stmt_);
}

}  // namespace orlenta::sqlite
