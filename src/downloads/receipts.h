#pragma once
// Download receipts: which window saved which file, with the file's device and inode so that
// a later request can tell the very file from another one put under the same name.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "util/sqlite_db.h"

namespace orlenta {

struct FileIdentity {
  std::int64_t device;  // signed 32-bit value, sign-extended
  std::int64_t inode;
  friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};

// The identity of a regular file at the path, links not followed; none for anything else.
std::optional<FileIdentity> regular_file_identity(const std::filesystem::path& path);

// Inserts a receipt and answers its id; throws sqlite::Error.
std::int64_t insert_receipt(const sqlite::Connection& db, const std::string& label,
                            const std::filesystem::path& path, const FileIdentity& identity);

struct Receipt {
  std::filesystem::path path;
  FileIdentity identity;
};

// The receipt with this id written by this window; throws sqlite::Error.
std::optional<Receipt> find_receipt(const sqlite::Connection& db, std::int64_t id,
                                    const std::string& label);

}  // namespace orlenta
