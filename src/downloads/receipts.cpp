/*
 * Reads a file's device and inode without following links, and stores or looks up receipts with
 * them in the downloads table through prepared statements.
 */
#include "downloads/receipts.h"

#include <sqlite3.h>
#include <sys/stat.h>

namespace orlenta {

std::optional<FileIdentity> regular_file_identity(const std::filesystem::path& path) {
  struct stat st {};
  // lstat means a link yields no identity, even when it points to a regular file.
  if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  // The device is narrowed to 32 bits and then sign-extended, which is the form the receipts keep.
  return FileIdentity{static_cast<std::int32_t>(st.st_dev), static_cast<std::int64_t>(st.st_ino)};
}

std::int64_t insert_receipt(const sqlite::Connection& db, const std::string& label,
                            const std::filesystem::path& path, const FileIdentity& identity) {
  sqlite::Statement insert(db, "INSERT INTO downloads (account,path,device,inode) VALUES (?1,?2,?3,?4)");
  insert.bind(1, label);
  insert.bind(2, path.native());
  insert.bind(3, identity.device);
  insert.bind(4, identity.inode);
  insert.run();
  return sqlite3_last_insert_rowid(db.get());
}

std::optional<Receipt> find_receipt(const sqlite::Connection& db, std::int64_t id,
                                    const std::string& label) {
  // Matching the account as well means an id written by another window finds nothing.
  sqlite::Statement select(db, "SELECT path,device,inode FROM downloads WHERE id=?1 AND account=?2");
  select.bind(1, id);
  select.bind(2, label);
  if (!select.step()) return std::nullopt;
  return Receipt{select.column_text(0), {select.column_int(1), select.column_int(2)}};
}

}  // namespace orlenta
