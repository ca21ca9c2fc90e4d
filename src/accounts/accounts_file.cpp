#include "accounts/accounts_file.h"

#include <atomic>
#include <bit>
#include <chrono>
#include <set>
#include <stdexcept>

#include "commands/io_error_text.h"
#include "commands/json_decode.h"
#include "util/json.h"
#include "util/paths.h"
#include "util/read_file.h"

namespace orlenta {
namespace fs = std::filesystem;
namespace {

StoreUuid decode_store_uuid(const Json& value) {
  if (!value.is_array()) throw_invalid_type(value, "an array of length 16");
  if (value.size() != 16) throw_invalid_length(value.size(), "an array of length 16");
  StoreUuid uuid{};
  for (std::size_t i = 0; i < uuid.size(); ++i) uuid[i] = decode_u8(value[i]);
  return uuid;
}

std::optional<StoreUuid> decode_optional_store_uuid(const Json& value) {
  if (value.is_null()) return std::nullopt;
  return decode_store_uuid(value);
}

// An account as an object, or as an array of its fields in order (the identifier may be left
// off the end). id, name and order are required.
Account decode_account(const Json& value) {
  Account account;
  if (value.is_object()) {
    bool has_id = false, has_name = false, has_order = false;
    for (const auto& [key, field] : value.items()) {
      if (key == "id") account.id = decode_string(field), has_id = true;
      else if (key == "name") account.name = decode_string(field), has_name = true;
      else if (key == "order") account.order = decode_u32(field), has_order = true;
      else if (key == "store_uuid") account.store_uuid = decode_optional_store_uuid(field);
    }
    if (!has_id) throw std::invalid_argument("missing field `id`");
    if (!has_name) throw std::invalid_argument("missing field `name`");
    if (!has_order) throw std::invalid_argument("missing field `order`");
    return account;
  }
  if (value.is_array()) {
    if (value.size() < 3) throw_invalid_length(value.size(), "struct Account with 4 elements");
    if (value.size() > 4) throw_invalid_length(value.size(), "fewer elements in array");
    account.id = decode_string(value[0]);
    account.name = decode_string(value[1]);
    account.order = decode_u32(value[2]);
    if (value.size() == 4) account.store_uuid = decode_optional_store_uuid(value[3]);
    return account;
  }
  throw_invalid_type(value, "struct Account");
}

std::vector<Account> decode_accounts(const Json& value) {
  if (!value.is_array()) throw_invalid_type(value, "a sequence");
  std::vector<Account> accounts;
  accounts.reserve(value.size());
  for (const auto& item : value) accounts.push_back(decode_account(item));
  return accounts;
}

AccountsFile decode_accounts_file(const Json& value) {
  AccountsFile file = default_accounts_file();
  if (value.is_object()) {
    for (const auto& [key, field] : value.items()) {
      if (key == "accounts") file.accounts = decode_accounts(field);
      else if (key == "next_seq") file.next_seq = decode_u32(field);
    }
    return file;
  }
  if (value.is_array()) {
    if (value.size() > 2) throw_invalid_length(value.size(), "fewer elements in array");
    if (value.size() > 0) file.accounts = decode_accounts(value[0]);
    if (value.size() > 1) file.next_seq = decode_u32(value[1]);
    return file;
  }
  throw_invalid_type(value, "struct AccountsFile");
}

std::uint64_t unix_nanos_now() {
  const auto since = std::chrono::system_clock::now().time_since_epoch();
  if (since.count() < 0) return 0;
  const auto secs = std::chrono::duration_cast<std::chrono::seconds>(since);
  const auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(since - secs);
  return static_cast<std::uint64_t>(secs.count()) * 1'000'000'000u +
         static_cast<std::uint64_t>(nanos.count());
}

}  // namespace

AccountsFile default_accounts_file() {
  return AccountsFile{{Account{"default", "WhatsApp", 0, std::nullopt}}, 1};
}

fs::path accounts_file_path() { return config_file_path("accounts.json"); }

AccountsFile parse_accounts_file(std::string_view text) {
  // A repeated field spoils the file; other keys are skipped, repeated or not. The file and
  // its accounts may also come as arrays of their fields.
  static const std::set<std::string> kAccountFields = {"id", "name", "order", "store_uuid"};
  static const RecordFields kFields = {{"", {"accounts", "next_seq"}},
                                       {"/accounts/[]", kAccountFields},
                                       {"/[]/[]", kAccountFields}};
  return decode_accounts_file(parse_json_strict(text, kFields));
}

AccountsFile load_accounts_file() {
  try {
    const auto bytes = read_whole_file(accounts_file_path());
    if (!bytes) return default_accounts_file();
    return parse_accounts_file(*bytes);
  } catch (const std::exception&) {
    return default_accounts_file();
  }
}

std::string serialize_accounts_file(const AccountsFile& file) {
  Json accounts = Json::array();
  for (const Account& a : file.accounts) {
    Json uuid = nullptr;
    if (a.store_uuid) uuid = Json(std::vector<int>(a.store_uuid->begin(), a.store_uuid->end()));
    accounts.push_back(Json{{"id", a.id}, {"name", a.name}, {"order", a.order}, {"store_uuid", uuid}});
  }
  const Json doc{{"accounts", accounts}, {"next_seq", file.next_seq}};
  return doc.dump(2, ' ', false, Json::error_handler_t::replace);
}

void save_accounts_file(const AccountsFile& file, const ChunkWriter& writer) {
  const std::string bytes = serialize_accounts_file(file);
  try {
    write_file_atomically(accounts_file_path(), bytes, writer);
  } catch (const fs::filesystem_error& e) {
    throw std::runtime_error(io_error_text(e.code()));
  }
}

StoreUuid store_uuid_from(std::uint64_t c, std::uint64_t t) {
  std::uint64_t hi = (c * 0x9E3779B97F4A7C15ull) ^ std::rotl(t, 17);
  hi = (hi & 0xFF0FFFFFFFFFFFFFull) | 0x0040000000000000ull;  // version 4 nibble
  std::uint64_t lo = std::rotr(c, 33) + t * 0xD6E8FEB86659FD93ull;
  lo = (lo & ~0xC0ull) | 0x80ull;  // variant bits 10
  StoreUuid uuid{};
  for (int i = 0; i < 8; ++i) {
    uuid[i] = static_cast<std::uint8_t>(hi >> (8 * i));
    uuid[8 + i] = static_cast<std::uint8_t>(lo >> (8 * i));
  }
  return uuid;
}

StoreUuid new_store_uuid() {
  static std::atomic<std::uint64_t> counter{0};
  return store_uuid_from(counter.fetch_add(1), unix_nanos_now());
}

std::string store_uuid_text(const StoreUuid& uuid) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string text;
  for (std::size_t i = 0; i < uuid.size(); ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) text += '-';
    text += kHex[uuid[i] >> 4];
    text += kHex[uuid[i] & 0xF];
  }
  return text;
}

}  // namespace orlenta
