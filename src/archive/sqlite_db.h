#pragma once
// Thin owners over the SQLite C API for the archive: a connection, a prepared statement,
// and errors that carry SQLite's own text.
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

struct sqlite3;
struct sqlite3_stmt;

namespace orlenta::sqlite {

// SQLite's error text for a failed call.
struct Error : std::runtime_error {
  using std::runtime_error::runtime_error;
};

class Connection {
 public:
  Connection() = default;
  explicit Connection(sqlite3* db) : db_(db) {}
  ~Connection();
  Connection(Connection&& other) noexcept : db_(other.release()) {}
  Connection& operator=(Connection&& other) noexcept;
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  // Read-write, created when missing; waits up to `busy_ms` for a busy database.
  static Connection open(const std::string& path, int busy_ms = 5000);

  sqlite3* get() const { return db_; }
  sqlite3* release() {
    sqlite3* db = db_;
    db_ = nullptr;
    return db;
  }
  // Runs a batch of statements.
  void exec(const char* sql) const;
  std::string last_error() const;

 private:
  sqlite3* db_ = nullptr;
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

 private:
  [[noreturn]] void fail() const;
  sqlite3* db_;
  sqlite3_stmt* stmt_ = nullptr;
};

}  // namespace orlenta::sqlite
