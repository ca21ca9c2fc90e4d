/*
 * Creates the receipts table when the database lacks it, then wraps the connection in a fresh
 * Downloads state.
 */
#include "downloads/downloads_state.h"

namespace orlenta {

std::unique_ptr<Downloads> init_downloads_store(sqlite::Connection connection) {
  connection.exec(
      "CREATE TABLE IF NOT EXISTS downloads ("
      "id INTEGER PRIMARY KEY AUTOINCREMENT,"
      "account TEXT NOT NULL,"
      "path TEXT NOT NULL,"
      "device INTEGER NOT NULL,"
      "inode INTEGER NOT NULL)");
  return std::make_unique<Downloads>(std::move(connection));
}

}  // namespace orlenta
