/*
 * Turns JSON text into values and reports decoding failures in one message format.
 * parse_watching_keys drives the library parser with a callback that keeps a stack of open objects
 * and arrays, each with its pointer-like path and the keys seen so far, and remembers the first
 * repeated key the caller's predicate counts as a field; the two parse_json_strict overloads
 * differ only in that predicate. The decode_* functions check the kind and range of one value and
 * throw through throw_invalid_type or throw_invalid_value, whose messages name the value with
 * describe_json_value, which uses quoted and float_text.
 */
#include "commands/json_decode.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <optional>
#include <set>
#include <stdexcept>
#include <vector>

#include "util/json_nesting.h"
#include "util/utf8.h"

namespace orlenta {
namespace {

// How a text is quoted inside a decoder message: escapes for quotes, backslashes and
// control characters; other characters as they are.
std::string quoted(const std::string& raw) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out = "\"";
  // Ill-formed bytes become U+FFFD before quoting, so the message text is always valid UTF-8.
  for (char ch : to_valid_utf8(raw)) {
    const auto c = static_cast<unsigned char>(ch);
    switch (ch) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '\0': out += "\\0"; break;
      default:
        if (c < 0x20 || c == 0x7F) {
          out += "\\u{";
          if (c >= 0x10) out += kHex[c >> 4];
          out += kHex[c & 0xF];
          out += "}";
        } else {
          out += ch;
        }
    }
  }
  return out + "\"";
}

}  // namespace

namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
constexpr const char* kArrayElement = "[]";

// Escapes a key the way RecordFields paths write it: "a/b" becomes "a~1b" and "x~y" becomes
// "x~0y". Without this, a key holding "/" would read as two path steps.
std::string escaped_key(const std::string& key) {
  std::string out;
  for (char c : key) {
    if (c == '~') out += "~0";
    else if (c == '/') out += "~1";
    else out += c;
  }
  return out;
}

// Parses while watching the keys of every open object; `is_field` says whether a key of
// the object at a path may not repeat.
template <typename IsField>
Json parse_watching_keys(std::string_view text, IsField is_field) {
  // A leading byte-order mark is refused outright rather than skipped.
  if (text.substr(0, 3) == kByteOrderMark) throw std::invalid_argument("expected value at line 1 column 1");
  // Depth is measured on the raw text first, so a document nested too deeply is refused before the
  // parser runs.
  if (nests_too_deep(text))
    throw std::invalid_argument("nesting deeper than " + std::to_string(kMaxJsonNesting) + " levels");
  struct Open {
    std::string path;
    bool object = false;
    std::set<std::string> keys;
    std::string last_key;
  };
  std::vector<Open> open;
  std::optional<std::string> duplicate;
  // The path of a value about to open. An object's member takes the parent's last key and an
  // array's element takes "[]". For {"accounts":[{"id":1}]} the array opens at "/accounts", the
  // inner object at "/accounts/[]", and the top value's path is empty.
  auto child_path = [&]() -> std::string {
    if (open.empty()) return "";
    const Open& parent = open.back();
    const std::string step = parent.object ? escaped_key(parent.last_key) : kArrayElement;
    return parent.path + "/" + step;
  };
  auto watch = [&](int, Json::parse_event_t event, Json& parsed) {
    switch (event) {
      case Json::parse_event_t::object_start:
      case Json::parse_event_t::array_start:
        open.push_back({child_path(), event == Json::parse_event_t::object_start, {}, {}});
        break;
      case Json::parse_event_t::object_end:
      case Json::parse_event_t::array_end:
        if (!open.empty()) open.pop_back();
        break;
      case Json::parse_event_t::key: {
        if (open.empty()) break;
        Open& object = open.back();
        // Keys are tracked per open object, so the same key in two sibling objects is not a
        // repeat.
        object.last_key = parsed.get<std::string>();
        if (!object.keys.insert(object.last_key).second && !duplicate &&
            is_field(object.path, object.last_key))
          duplicate = object.last_key;
        break;
      }
      default:
        break;
    }
    // Returning true keeps every value, so the parser builds the whole tree.
    return true;
  };
  Json value;
  try {
    value = Json::parse(text.begin(), text.end(), watch);
  } catch (const Json::exception& e) {
    // Library parse errors leave as std::invalid_argument with the library's message, the same
    // exception type every decoder throws.
    throw std::invalid_argument(e.what());
  }
  // Only the first qualifying repeat is kept. It is reported after the whole text has parsed, so a
  // syntax error anywhere takes precedence over a duplicate.
  if (duplicate) throw std::invalid_argument("duplicate field `" + to_valid_utf8(*duplicate) + "`");
  return value;
}

}  // namespace

Json parse_json_strict(std::string_view text) {
  return parse_watching_keys(text, [](const std::string&, const std::string&) { return true; });
}

// A repeat counts only when the object's path is listed and the key is one of that record's
// fields. With {"/accounts/[]": {"id"}}, a repeated "id" in any element of "accounts" is refused,
// while a repeated "note" there passes.
Json parse_json_strict(std::string_view text, const RecordFields& fields) {
  return parse_watching_keys(text, [&](const std::string& path, const std::string& key) {
    const auto it = fields.find(path);
    return it != fields.end() && it->second.count(key) > 0;
  });
}

std::string describe_json_value(const Json& value) {
  switch (value.type()) {
    case Json::value_t::null: return "null";
    case Json::value_t::boolean: return std::string("boolean `") + (value.get<bool>() ? "true" : "false") + "`";
    case Json::value_t::number_integer: return "integer `" + std::to_string(value.get<std::int64_t>()) + "`";
    case Json::value_t::number_unsigned: return "integer `" + std::to_string(value.get<std::uint64_t>()) + "`";
    case Json::value_t::number_float: return "floating point `" + float_text(value.get<double>()) + "`";
    case Json::value_t::string: return "string " + quoted(value.get_ref<const std::string&>());
    case Json::value_t::array: return "sequence";
    case Json::value_t::object: return "map";
    case Json::value_t::binary: return "byte array";
    // A discarded value falls through to "unit value".
    case Json::value_t::discarded: break;
  }
  return "unit value";
}

void throw_invalid_type(const Json& value, std::string_view expected) {
  throw std::invalid_argument("invalid type: " + describe_json_value(value) + ", expected " +
                              std::string(expected));
}

void throw_invalid_value(const Json& value, std::string_view expected) {
  throw std::invalid_argument("invalid value: " + describe_json_value(value) + ", expected " +
                              std::string(expected));
}

void throw_invalid_length(std::size_t length, std::string_view expected) {
  throw std::invalid_argument("invalid length " + std::to_string(length) + ", expected " +
                              std::string(expected));
}

std::string decode_string(const Json& value) {
  if (!value.is_string()) throw_invalid_type(value, "a string");
  return value.get<std::string>();
}

bool decode_bool(const Json& value) {
  if (!value.is_boolean()) throw_invalid_type(value, "a boolean");
  return value.get<bool>();
}

namespace {
// An unsigned integer no larger than `max`; a negative integer or a larger one is an invalid
// value, any other kind of value an invalid type.
std::uint64_t decode_unsigned(const Json& value, std::uint64_t max, std::string_view expected) {
  // The unsigned case is tested first because the library's is_number_integer also holds for
  // unsigned values, so only negative integers reach the signed branch. For u8, 256 fails as
  // "invalid value: integer `256`, expected u8" and 1.5 as "invalid type: floating point `1.5`,
  // expected u8".
  if (value.is_number_unsigned()) {
    const auto v = value.get<std::uint64_t>();
    if (v > max) throw_invalid_value(value, expected);
    return v;
  }
  if (value.is_number_integer()) {
    const auto v = value.get<std::int64_t>();
    if (v < 0 || static_cast<std::uint64_t>(v) > max) throw_invalid_value(value, expected);
    return static_cast<std::uint64_t>(v);
  }
  throw_invalid_type(value, expected);
}
}  // namespace

std::uint8_t decode_u8(const Json& value) {
  return static_cast<std::uint8_t>(decode_unsigned(value, 0xFF, "u8"));
}

std::uint32_t decode_u32(const Json& value) {
  return static_cast<std::uint32_t>(decode_unsigned(value, 0xFFFFFFFFu, "u32"));
}

std::int64_t decode_i64(const Json& value) {
  // A non-negative integer arrives as unsigned, so one above INT64_MAX is an invalid value. A
  // float is an invalid type and is not truncated.
  if (value.is_number_unsigned()) {
    const auto v = value.get<std::uint64_t>();
    if (v > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
      throw_invalid_value(value, "i64");
    return static_cast<std::int64_t>(v);
  }
  if (value.is_number_integer()) return value.get<std::int64_t>();
  throw_invalid_type(value, "i64");
}

double decode_f64(const Json& value) {
  // Integers are converted to double, so above 2^53 the result may be rounded.
  if (value.is_number_unsigned()) return static_cast<double>(value.get<std::uint64_t>());
  if (value.is_number_integer()) return static_cast<double>(value.get<std::int64_t>());
  if (value.is_number_float()) return value.get<double>();
  throw_invalid_type(value, "f64");
}

std::string float_text(double value) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
  // Shortest round-trip digits and the decimal exponent of the first digit.
  char buf[64];
  // Scientific format without a precision gives the shortest digits that read back as the same
  // double. For example, 12.5 gives "1.25e+01": digits "125", exponent 1 and point 2, which the
  // second branch turns into "12.5".
  auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
  std::string sci(buf, res.ptr);
  std::string out;
  // The sign is moved out first so the digit and exponent handling sees only the magnitude; -0.0
  // comes out as "-0.0".
  if (sci[0] == '-') {
    out = "-";
    sci.erase(0, 1);
  }
  const auto e_pos = sci.find('e');
  std::string digits = sci.substr(0, e_pos);
  if (digits.size() > 1) digits.erase(1, 1);  // the decimal point
  const int exp10 = std::stoi(sci.substr(e_pos + 1));
  const int length = static_cast<int>(digits.size());
  const int point = exp10 + 1;  // digits before the decimal point
  // Up to 16 integer digits print in plain form, padded with zeros and ".0" (1e15 gives
  // "1000000000000000.0"). From 17 digits on, or below 1e-5, the exponent form is used: 1e16 gives
  // "1e16" and 1e-7 gives "1e-7", while 0.0001 (point -3) gives "0.0001".
  if (point >= length && point <= 16) {
    out += digits + std::string(point - length, '0') + ".0";
  } else if (point > 0 && point <= 16) {
    out += digits.substr(0, point) + "." + digits.substr(point);
  } else if (point > -5 && point <= 0) {
    out += "0." + std::string(-point, '0') + digits;
  } else {
    out += digits.substr(0, 1);
    if (length > 1) out += "." + digits.substr(1);
    out += "e" + std::to_string(point - 1);
  }
  return out;
}

}  // namespace orlenta
