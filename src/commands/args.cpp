/*
 * Decodes named command arguments. Each typed getter goes through required_arg and find_arg, which
 * reject a bytes payload and a duplicated key. It then runs one decoder whose
 * std::invalid_argument is rewrapped as the CommandError text naming the key and the command. An
 * argument value that is not an object counts as every key missing.
 */
#include "commands/args.h"

#include <stdexcept>

#include "commands/json_decode.h"

namespace orlenta {
namespace {

// The value under the key, or none when the argument object lacks it.
const Json* find_arg(const Call& call, const std::string& key) {
  // The bytes payload check comes first, so it fails even for an optional key.
  if (call.bytes_payload)
    throw_invalid_arg(call, key,
                      "command " + call.command + " expected a value for key " + key +
                          " but the IPC call used a bytes payload");
  if (!call.args.is_object()) return nullptr;
  // Duplicates are checked before lookup, so an ambiguous key is refused rather than one of its
  // values being used.
  if (auto dup = call.duplicate_fields.find(key); dup != call.duplicate_fields.end())
    throw_invalid_arg(call, key, "duplicate field `" + dup->second + "`");
  auto it = call.args.find(key);
  return it == call.args.end() ? nullptr : &*it;
}

const Json& required_arg(const Call& call, const std::string& key) {
  const Json* value = find_arg(call, key);
  if (!value)
    throw_invalid_arg(call, key, "command " + call.command + " missing required key " + key);
  return *value;
}

template <typename Decode>
auto decode_arg(const Call& call, const std::string& key, Decode decode) {
  const Json& value = required_arg(call, key);
  try {
    return decode(value);
  } catch (const std::invalid_argument& e) {
    throw_invalid_arg(call, key, e.what());
  }
}

}  // namespace

void throw_invalid_arg(const Call& call, const std::string& key, const std::string& cause) {
  throw CommandError("invalid args `" + key + "` for command `" + call.command + "`: " + cause);
}

std::string arg_text(const Call& call, const std::string& key) {
  return decode_arg(call, key, decode_string);
}

bool arg_bool(const Call& call, const std::string& key) { return decode_arg(call, key, decode_bool); }

std::uint32_t arg_u32(const Call& call, const std::string& key) {
  return decode_arg(call, key, decode_u32);
}

std::int64_t arg_i64(const Call& call, const std::string& key) {
  return decode_arg(call, key, decode_i64);
}

std::optional<bool> arg_optional_bool(const Call& call, const std::string& key) {
  const Json* value = find_arg(call, key);
  // An explicit null is treated like an absent key; any other non-bool value still fails.
  if (!value || value->is_null()) return std::nullopt;
  try {
    return decode_bool(*value);
  } catch (const std::invalid_argument& e) {
    throw_invalid_arg(call, key, e.what());
  }
}

const Json& arg_value(const Call& call, const std::string& key) { return required_arg(call, key); }

}  // namespace orlenta
