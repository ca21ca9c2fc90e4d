#pragma once
// Account windows are told apart from the application's own windows by their label.
#include <string>

namespace orlenta {

inline std::string account_label(const std::string& account_id) { return "wa-" + account_id; }
// At least three bytes and starting with "wa-".
inline bool is_account_label(const std::string& label) {
  return label.size() >= 3 && label.compare(0, 3, "wa-") == 0;
}
// The account id in an account window's label.
inline std::string account_id_of_label(const std::string& label) { return label.substr(3); }

}  // namespace orlenta
