/*
 * Builds an account's website-data folder path under the application data folder, naming it with
 * the account's store identifier as text.
 */
#include "accounts/webdata_dir.h"

#include "util/paths.h"

namespace orlenta {

std::optional<std::filesystem::path> account_webdata_dir(const StoreUuid& uuid) {
  auto data = app_data_dir();
  if (!data) return std::nullopt;
  return *data / "webdata" / store_uuid_text(uuid);
}

}  // namespace orlenta
