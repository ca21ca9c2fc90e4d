#pragma once
#include <string>

#include "accounts/accounts_file.h"
#include "core/account_label.h"

namespace orlenta {
struct App;

// Builds the account's window (or returns when it exists); throws std::runtime_error with
// the error's display text.
void create_account_window(App& app, const Account& account, bool hidden);
// Reloads the page of an existing account window. A page whose last load failed shows the
// engine's error page, whose own reload cannot leave it: the account's address is loaded
// again instead. Errors ignored.
void reload_account_window(App& app, const std::string& label);
// Clamps (0.5..2.0, non-finite → 1.0) and applies; errors ignored.
void apply_window_zoom(App& app, const std::string& label, double zoom);

}  // namespace orlenta
