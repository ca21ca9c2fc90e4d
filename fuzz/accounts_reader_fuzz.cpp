// Feeds arbitrary bytes to the accounts reader: it must never crash, and whatever it accepts
// must survive a save and a read unchanged.
#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string_view>

#include "accounts/accounts_file.h"

using namespace orlenta;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  AccountsFile file;
  try {
    file = parse_accounts_file(text);
  } catch (const std::invalid_argument&) {
    return 0;  // the reader falls back to the default content
  }
  const std::string saved = serialize_accounts_file(file);
  const AccountsFile back = parse_accounts_file(saved);
  if (back.next_seq != file.next_seq || back.accounts.size() != file.accounts.size()) std::abort();
  for (std::size_t i = 0; i < file.accounts.size(); ++i) {
    const Account &a = file.accounts[i], &b = back.accounts[i];
    if (a.id != b.id || a.name != b.name || a.order != b.order || a.store_uuid != b.store_uuid)
      std::abort();
  }
  if (serialize_accounts_file(back) != saved) std::abort();
  return 0;
}
