#pragma once
// Thin owners over the SQLite C API for the archive and the download receipts: a connection
// with the statements it keeps prepared, a prepared statement, and errors that carry SQLite's
// own text.
#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace orlenta::sqlite {

// SQLite's error text for a failed call.
struct Error : std::runtime_error {
  using std::runtime_error::runtime_error;
};

class Statement;
class StatementUse;

class Connection {
 public:
  Connection() = default;
  explicit Connection(sqlite3* db) : db_(db) {}
  ~Connection();
  Connection(Connection&& other) noexcept;
  Connection& operator=(Connection&& other) noexcept;
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  // Read-write, created when missing; waits up to `busy_ms` for a busy database. The
  // connection may move between threads but must be used by one at a time.
  static Connection open(const std::string& path, int busy_ms = 5000);

  sqlite3* get() const { return db_; }
  // Hands the handle over; the kept statements are finalized first.
  sqlite3* release();
  // Runs a batch of statements.
  void exec(const char* sql) const;
  std::string last_error() const;

  // The statement for `sql`, prepared on first use and kept for the connection's life;
  // bindings and the cursor are reset when the use ends, so no read or write stays open
  // between calls. One use at a time per text: the caller serialises work on the
  // connection. A failed prepare throws Error and keeps nothing.
  StatementUse reuse(std::string_view sql) const;

 private:
  sqlite3* db_ = nullptr;
  mutable std::vector<std::pair<std::string, std::unique_ptr<Statement>>> kept_;
};

class Statement {
 public:
  Statement(const Connection& db, std::string_view sql);
  ~Statement();
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  void bind(int index, std::int64_t value);
  void bind(int index, std::string_view text);
  void bind_blob(int index, std::string_view bytes);
  // True while a row is ready; throws Error on failure.
  bool step();
  // Runs a statement that answers no rows.
  void run();

  int column_type(int column) const;  // SQLITE_INTEGER, SQLITE_BLOB, …
  std::int64_t column_int(int column) const;
  std::string column_text(int column) const;
  std::string column_blob(int column) const;
  // The column's bytes in SQLite's own buffer, valid until the next step or reset.
  std::string_view column_bytes(int column) const;

  // Back to before the first step, with every parameter unbound.
  void reset() noexcept;

 private:
  [[noreturn]] void fail() const;
  sqlite3* db_;
  sqlite3_stmt* stmt_ = nullptr;
};

// A kept statement lent out for one call; resets it when the call is done with it.
class StatementUse {
 public:
  explicit StatementUse(Statement& statement) : statement_(&statement) {}
  ~StatementUse() {
    if (statement_) statement_->reset();
  }
  StatementUse(StatementUse&& other) noexcept : statement_(std::exchange(other.statement_, nullptr)) {}
  StatementUse(const StatementUse&) = delete;
  StatementUse& operator=(const StatementUse&) = delete;
  StatementUse& operator=(StatementUse&&) = delete;

  Statement& operator*() const { return *statement_; }
  Statement* operator->() const { return statement_; }

 private:
  Statement* statement_;
};

}  // namespace orlenta::sqlite
