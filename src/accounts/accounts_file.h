#pragma once
#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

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
// Throws std::filesystem::filesystem_error (or std::runtime_error) with the display text.
void save_accounts_file(const AccountsFile& file);
std::string serialize_accounts_file(const AccountsFile& file);
StoreUuid new_store_uuid();
// The lower-case hexadecimal form used to name the account's data-store folder.
std::string store_uuid_text(const StoreUuid& uuid);

}  // namespace orlenta
