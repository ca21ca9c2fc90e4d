#pragma once
#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "util/atomic_file.h"

namespace orlenta {

using StoreUuid = std::array<std::uint8_t, 16>;

struct Account {
  std::string id;
  std::string name;
  std::uint32_t order = 0;
  std::optional<StoreUuid> store_uuid;
};

struct AccountsFile {
  std::vector<Account> accounts;
  std::uint32_t next_seq = 1;
};

AccountsFile default_accounts_file();
// accounts.json in the config folder (created); throws on failure.
std::filesystem::path accounts_file_path();
// Never fails: any failure yields the default content.
AccountsFile load_accounts_file();
// Reads the JSON text of an accounts file, all or nothing: throws std::invalid_argument with
// the decoder's message when any part of it is invalid.
AccountsFile parse_accounts_file(std::string_view text);
// Writes the file through a temporary sibling, so a failed write leaves the previous file
// whole. Throws std::runtime_error whose what() is the error's display text.
void save_accounts_file(const AccountsFile& file, const ChunkWriter& writer = {});
std::string serialize_accounts_file(const AccountsFile& file);
StoreUuid new_store_uuid();
// The identifier new_store_uuid makes from a counter value and a wall-clock time in
// nanoseconds since 1970.
StoreUuid store_uuid_from(std::uint64_t counter, std::uint64_t unix_nanos);
// The lower-case hexadecimal form used to name the account's data-store folder.
std::string store_uuid_text(const StoreUuid& uuid);

}  // namespace orlenta
