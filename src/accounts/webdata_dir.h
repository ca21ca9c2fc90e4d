#pragma once
#include <filesystem>
#include <optional>

#include "accounts/accounts_file.h"

namespace orlenta {

// The folder that holds an account's website data (its session): <data>/webdata/<store id>.
// None when the application data folder cannot be named.
std::optional<std::filesystem::path> account_webdata_dir(const StoreUuid& uuid);

}  // namespace orlenta
