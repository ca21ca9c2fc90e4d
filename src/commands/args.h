#pragma once
#include <cstdint>
#include <optional>
#include <string>

#include "commands/call.h"

namespace orlenta {

// Keyed argument decoding with the command bridge's texts. Each throws CommandError:
//   missing:  "invalid args `{key}` for command `{cmd}`: command {cmd} missing required key {key}"
//   wrong type: "invalid args `{key}` for command `{cmd}`: {decoder message}"
//   bytes payload: "... command {cmd} expected a value for key {key} but the IPC call used a bytes payload"
std::string arg_text(const Call& call, const std::string& key);
bool arg_bool(const Call& call, const std::string& key);
std::uint32_t arg_u32(const Call& call, const std::string& key);
std::int64_t arg_i64(const Call& call, const std::string& key);
// Missing or null decodes as none.
std::optional<bool> arg_optional_bool(const Call& call, const std::string& key);
// The raw JSON value under the key (present, any type); for records with their own decoder.
const Json& arg_value(const Call& call, const std::string& key);
// The "invalid args" text for a record decoder's message.
[[noreturn]] void throw_invalid_arg(const Call& call, const std::string& key,
                                    const std::string& cause);

}  // namespace orlenta
