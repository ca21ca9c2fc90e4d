#pragma once
// Strict decoding of JSON values into plain C++ values. Failures throw std::invalid_argument
// with one message format, used by every record decoder and by the command arguments:
//   "invalid type: integer `5`, expected a string"
//   "invalid type: string \"x\", expected a boolean"
//   "invalid value: integer `-1`, expected u32"
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <string_view>

#include "util/json.h"

namespace orlenta {

// Parses one JSON document (only white space may follow). Unlike the plain parser it refuses
// a byte-order mark and a key that occurs twice in any object ("duplicate field `{}`").
// Throws std::invalid_argument.
Json parse_json_strict(std::string_view text);

// The fields of the records a document holds, by where their objects stand, written like
// JSON pointers: "" is the top value, "/accounts" the value under the top object's key
// "accounts", and "[]" stands for any element of an array ("/accounts/[]" is every element
// of that array). In a key "~" is written "~0" and "/" "~1".
using RecordFields = std::map<std::string, std::set<std::string>>;

// Like the plain strict parse, but only a repeated record field is refused; other keys
// are skipped by the decoders with their values, so they may repeat.
Json parse_json_strict(std::string_view text, const RecordFields& fields);

// How the decoder names a value it did not expect: "integer `5`", "string \"x\"", "map", …
std::string describe_json_value(const Json& value);
[[noreturn]] void throw_invalid_type(const Json& value, std::string_view expected);
[[noreturn]] void throw_invalid_value(const Json& value, std::string_view expected);
// "invalid length {n}, expected {expected}"
[[noreturn]] void throw_invalid_length(std::size_t length, std::string_view expected);

std::string decode_string(const Json& value);
bool decode_bool(const Json& value);
std::uint8_t decode_u8(const Json& value);
std::uint32_t decode_u32(const Json& value);
std::int64_t decode_i64(const Json& value);
// Any JSON number.
double decode_f64(const Json& value);

// The shortest text that reads back as the same double, always with a fractional part or an
// exponent: 1.0, 0.925, 1.15, 1e300.
std::string float_text(double value);

}  // namespace orlenta
