#pragma once
#include <string>

#include "accounts/accounts_file.h"

namespace orlenta {
struct App;

inline std::string account_label(const std::string& account_id) { return "wa-" + account_id; }
// At least three bytes and starting with "wa-".
inline bool is_account_label(const std::string& label) {
  return label.size() >= 3 && label.compare(0, 3, "wa-") == 0;
}
// The account id in an account window's label.
inline std::string account_id_of_label(const std::string& label) { return label.substr(3); }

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
