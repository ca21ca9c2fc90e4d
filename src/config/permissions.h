#pragma once
#include <string>
#include <vector>

#include "commands/call.h"

namespace orlenta {

// The per-window command allowance table: may this caller (window label and the calling
// page's origin: the application's own pages, or a remote page URL) call the command key?
bool is_command_allowed(const std::string& command_key, const Caller& caller);
// "Command {} not allowed by ACL"
std::string acl_refusal_text(const std::string& command_key);
// Every command key the table names, sorted.
std::vector<std::string> allowed_command_keys();

}  // namespace orlenta
