#include "archive/archive_payload.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <locale.h>
#include <cstdint>
#include <cstring>
#include <vector>

#include "util/json_nesting.h"
#include "util/utf8.h"

namespace orlenta {
namespace {

// A reader for the payload's one fixed shape. Every field is read straight into the
// answer's own string; only values under unknown keys are walked over without keeping them.
class PayloadReader {
 public:
  explicit PayloadReader(std::string_view text) : at_(text.data()), end_(text.data() + text.size()) {}

  bool read(ArchivePayload& out) {
    std::array<bool, 5> seen{};
    std::vector<std::string> other_keys;
    std::string key;
    // A byte-order mark at the very start is passed over, as the JSON reader does.
    if (std::string_view(at_, end_ - at_).starts_with("\xEF\xBB\xBF")) at_ += 3;
    skip_space();
    if (!take('{')) return false;
    skip_space();
    if (!take('}')) {
      do {
        skip_space();
        std::string_view name;
        if (!read_key(name, key)) return false;
        skip_space();
        if (!take(':')) return false;
        skip_space();
        const int field = field_index(name);
        if (field >= 0) {
          if (seen[field]) return false;
          seen[field] = true;
          if (!read_field(field, out)) return false;
        } else {
          if (std::find(other_keys.begin(), other_keys.end(), name) != other_keys.end())
            return false;
          other_keys.emplace_back(name);
          if (!skip_value()) return false;
        }
        skip_space();
      } while (take(','));
      if (!take('}')) return false;
    }
    skip_space();
    if (at_ != end_) return false;
    if (!std::all_of(seen.begin(), seen.end(), [](bool s) { return s; })) return false;
    return true;
  }

 private:
  static int field_index(std::string_view key) {
    static constexpr std::array<std::string_view, 5> kFields = {"chat", "sender", "body",
                                                                 "timestamp", "outgoing"};
    for (int i = 0; i < 5; ++i)
      if (key == kFields[i]) return i;
    return -1;
  }

  bool read_field(int field, ArchivePayload& out) {
    switch (field) {
      case 0: return read_string(out.chat);
      case 1: return read_string(out.sender);
      case 2: return read_string(out.body);
      case 3: return read_string(out.timestamp);
      default:
        if (take_word("true")) out.outgoing = true;
        else if (take_word("false")) out.outgoing = false;
        else return false;
        return true;
    }
  }

  void skip_space() {
    while (at_ != end_ && (*at_ == ' ' || *at_ == '\t' || *at_ == '\n' || *at_ == '\r')) ++at_;
  }
  bool take(char c) {
    if (at_ == end_ || *at_ != c) return false;
    ++at_;
    return true;
  }
  bool take_word(std::string_view word) {
    if (static_cast<std::size_t>(end_ - at_) < word.size() ||
        std::string_view(at_, word.size()) != word)
      return false;
    at_ += word.size();
    return true;
  }

  // A key: in place when it holds no escape (the usual case), else decoded into `scratch`.
  bool read_key(std::string_view& name, std::string& scratch) {
    const char* start = at_;
    if (take('"')) {
      const char* run = at_;
      const bool ascii = skip_plain_bytes();
      if (at_ != end_ && *at_ == '"') {
        name = std::string_view(run, at_ - run);
        ++at_;
        return ascii || is_valid_utf8(name);
      }
    }
    at_ = start;
    if (!read_string(scratch)) return false;
    name = scratch;
    return true;
  }

  // A JSON string into `out` (replacing its content), escapes decoded.
  bool read_string(std::string& out) {
    out.clear();
    if (!take('"')) return false;
    for (;;) {
      const char* run = at_;
      const bool ascii = skip_plain_bytes();
      const std::string_view plain(run, at_ - run);
      if (!ascii && !is_valid_utf8(plain)) return false;
      out.append(plain);
      if (at_ == end_) return false;
      const char c = *at_++;
      if (c == '"') return true;
      if (c != '\\' || !read_escape(out)) return false;  // a raw control character, or a bad escape
    }
  }

  // Moves past the bytes that a string holds as they are, up to a quote, a backslash, a
  // control character or the end; eight at a time while none of those is among them.
  // False when a byte above ASCII was passed.
  bool skip_plain_bytes() {
    constexpr std::uint64_t kOnes = 0x0101010101010101, kHighs = 0x8080808080808080;
    auto has_byte_below = [](std::uint64_t x, std::uint64_t n) { return (x - kOnes * n) & ~x & kHighs; };
    auto has_byte = [&](std::uint64_t x, std::uint8_t b) { return has_byte_below(x ^ (kOnes * b), 1); };
    std::uint64_t seen = 0;
    while (end_ - at_ >= 8) {
      std::uint64_t x;
      std::memcpy(&x, at_, 8);
      if (has_byte(x, '"') | has_byte(x, '\\') | has_byte_below(x, 0x20)) break;
      seen |= x;
      at_ += 8;
    }
    bool ascii = (seen & kHighs) == 0;
    while (at_ != end_) {
      const auto c = static_cast<unsigned char>(*at_);
      if (c == '"' || c == '\\' || c < 0x20) break;
      ascii &= c < 0x80;
      ++at_;
    }
    return ascii;
  }

  bool read_escape(std::string& out) {
    if (at_ == end_) return false;
    switch (*at_++) {
      case '"': out.push_back('"'); return true;
      case '\\': out.push_back('\\'); return true;
      case '/': out.push_back('/'); return true;
      case 'b': out.push_back('\b'); return true;
      case 'f': out.push_back('\f'); return true;
      case 'n': out.push_back('\n'); return true;
      case 'r': out.push_back('\r'); return true;
      case 't': out.push_back('\t'); return true;
      case 'u': break;
      default: return false;
    }
    char32_t code = 0;
    if (!read_hex4(code)) return false;
    if (code >= 0xDC00 && code <= 0xDFFF) return false;  // a low surrogate on its own
    if (code >= 0xD800 && code <= 0xDBFF) {
      char32_t low = 0;
      if (!take('\\') || !take('u') || !read_hex4(low) || low < 0xDC00 || low > 0xDFFF)
        return false;
      code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
    }
    append_utf8(out, code);
    return true;
  }

  bool read_hex4(char32_t& code) {
    if (end_ - at_ < 4) return false;
    for (int i = 0; i < 4; ++i) {
      const char c = *at_++;
      code <<= 4;
      if (c >= '0' && c <= '9') code |= c - '0';
      else if (c >= 'a' && c <= 'f') code |= c - 'a' + 10;
      else if (c >= 'A' && c <= 'F') code |= c - 'A' + 10;
      else return false;
    }
    return true;
  }

  bool skip_digits() {
    const char* start = at_;
    while (at_ != end_ && *at_ >= '0' && *at_ <= '9') ++at_;
    return at_ != start;
  }

  bool skip_number() {
    const char* start = at_;
    if (!skip_number_grammar()) return false;
    // The JSON reader refuses a number beyond a double's range (and takes one below it as 0).
    // Read in the C locale: the desktop's own may want a comma for the decimal point.
    static const locale_t c_numbers = newlocale(LC_NUMERIC_MASK, "C", nullptr);
    return std::isfinite(strtod_l(std::string(start, at_).c_str(), nullptr, c_numbers));
  }

  bool skip_number_grammar() {
    take('-');
    if (take('0')) {
    } else if (at_ == end_ || *at_ < '1' || *at_ > '9' || !skip_digits()) {
      return false;
    }
    if (take('.') && !skip_digits()) return false;
    if (at_ != end_ && (*at_ == 'e' || *at_ == 'E')) {
      ++at_;
      if (!take('+')) take('-');
      if (!skip_digits()) return false;
    }
    return true;
  }

  // Any JSON value, walked without recursion; the open containers are kept as a stack of
  // '}' and ']'. Values nested deeper than the program accepts anywhere are refused here too.
  bool skip_value() {
    std::vector<char> open;
    std::string scratch;
    for (;;) {
      // One value, or the start of a container.
      skip_space();
      if (at_ == end_) return false;
      const char c = *at_;
      if (c == '{' || c == '[') {
        // This one, the ones around it and the payload's own object.
        if (open.size() + 2 > kMaxJsonNesting) return false;
        ++at_;
        skip_space();
        if (take(c == '{' ? '}' : ']')) {
          // empty: a complete value
        } else {
          open.push_back(c == '{' ? '}' : ']');
          if (c == '{' && !read_member_key(scratch)) return false;
          continue;
        }
      } else if (c == '"') {
        if (!read_string(scratch)) return false;
      } else if (c == '-' || (c >= '0' && c <= '9')) {
        if (!skip_number()) return false;
      } else if (!take_word("true") && !take_word("false") && !take_word("null")) {
        return false;
      }
      // After a complete value: close containers or move to their next element.
      for (;;) {
        if (open.empty()) return true;
        skip_space();
        if (take(',')) {
          if (open.back() == '}' && !read_member_key(scratch)) return false;
          break;
        }
        if (!take(open.back())) return false;
        open.pop_back();
      }
    }
  }

  bool read_member_key(std::string& scratch) {
    skip_space();
    if (!read_string(scratch)) return false;
    skip_space();
    return take(':');
  }

  const char* at_;
  const char* end_;
};

}  // namespace

bool append_json_string(std::string& out, std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  out.push_back('"');
  const char* run = text.data();
  const char* const end = text.data() + text.size();
  bool ascii = true;
  for (const char* at = run; at != end; ++at) {
    const auto c = static_cast<unsigned char>(*at);
    ascii &= c < 0x80;
    if (c >= 0x20 && c != '"' && c != '\\') continue;
    out.append(run, at);
    run = at + 1;
    out.push_back('\\');
    switch (c) {
      case '"': out.push_back('"'); break;
      case '\\': out.push_back('\\'); break;
      case '\b': out.push_back('b'); break;
      case '\f': out.push_back('f'); break;
      case '\n': out.push_back('n'); break;
      case '\r': out.push_back('r'); break;
      case '\t': out.push_back('t'); break;
      default:
        out.append("u00");
        out.push_back(kHex[c >> 4]);
        out.push_back(kHex[c & 0x0f]);
    }
  }
  out.append(run, end);
  out.push_back('"');
  return ascii || is_valid_utf8(text);
}

std::optional<std::string> encode_archive_payload(std::string_view chat, std::string_view sender,
                                                  std::string_view body, std::string_view timestamp,
                                                  bool outgoing) {
  std::string out;
  out.reserve(64 + chat.size() + sender.size() + body.size() + timestamp.size());
  out.append(R"({"chat":)");
  bool valid = append_json_string(out, chat);
  out.append(R"(,"sender":)");
  valid &= append_json_string(out, sender);
  out.append(R"(,"body":)");
  valid &= append_json_string(out, body);
  out.append(R"(,"timestamp":)");
  valid &= append_json_string(out, timestamp);
  out.append(outgoing ? R"(,"outgoing":true})" : R"(,"outgoing":false})");
  if (!valid) return std::nullopt;
  return out;
}

std::optional<ArchivePayload> decode_archive_payload(std::string_view text) {
  ArchivePayload out;
  if (!decode_archive_payload_into(text, out)) return std::nullopt;
  return out;
}

bool decode_archive_payload_into(std::string_view text, ArchivePayload& out) {
  return PayloadReader(text).read(out);
}

}  // namespace orlenta
