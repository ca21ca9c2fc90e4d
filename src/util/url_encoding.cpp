/*
 * Decides which bytes each percent-encode set escapes, and converts between raw bytes and %XX
 * escapes. Every set escapes bytes below 0x20 and above 0x7E. in_encode_set then adds each set's
 * printable extras by chaining the small predicates, so each wider set is the union of the
 * narrower sets' extras plus its own. percent_encode_append writes upper-case hex. percent_decode
 * leaves any '%' that is not followed by two hex digits as it is.
 */
#include "util/url_encoding.h"

namespace orlenta::url_detail {
namespace {

bool in_fragment_extra(unsigned char c) { return c == ' ' || c == '"' || c == '<' || c == '>' || c == '`'; }
bool in_query_extra(unsigned char c) { return c == ' ' || c == '"' || c == '#' || c == '<' || c == '>'; }
// '^' stays literal in paths, as in the parsers of today's browsers and Node.
bool in_path_extra(unsigned char c) { return c == '?' || c == '`' || c == '{' || c == '}'; }
bool in_userinfo_extra(unsigned char c) {
  return c == '/' || c == ':' || c == ';' || c == '=' || c == '@' || (c >= '[' && c <= '^') ||
         c == '|';
}
bool in_component_extra(unsigned char c) { return (c >= '$' && c <= '&') || c == '+' || c == ','; }
bool in_form_extra(unsigned char c) { return c == '!' || (c >= '\'' && c <= ')') || c == '~'; }

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

bool in_encode_set(unsigned char c, EncodeSet set) {
  // Controls, DEL and every non-ASCII byte are escaped in all sets, so a multi-byte UTF-8
  // character always becomes one %XX per byte.
  if (c < 0x20 || c > 0x7E) return true;
  switch (set) {
    case EncodeSet::c0_control: return false;
    case EncodeSet::fragment: return in_fragment_extra(c);
    case EncodeSet::query: return in_query_extra(c);
    // Example: the apostrophe (0x27) is escaped in this set but not in the plain query set.
    case EncodeSet::special_query: return in_query_extra(c) || c == '\'';
    case EncodeSet::path: return in_query_extra(c) || in_path_extra(c);
    case EncodeSet::userinfo: return in_query_extra(c) || in_path_extra(c) || in_userinfo_extra(c);
    case EncodeSet::component:
      return in_query_extra(c) || in_path_extra(c) || in_userinfo_extra(c) || in_component_extra(c);
    case EncodeSet::form:
      return in_query_extra(c) || in_path_extra(c) || in_userinfo_extra(c) ||
             in_component_extra(c) || in_form_extra(c);
  }
  // Reached only for a value outside the enumerators; the byte is then escaped.
  return true;
}

void percent_encode_append(std::string& out, std::string_view bytes, EncodeSet set) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  for (char ch : bytes) {
    auto c = static_cast<unsigned char>(ch);
    if (in_encode_set(c, set)) {
      out += '%';
      // Example: 0xE9 gives "%E9", because the high nibble 0xE indexes 'E' and the low nibble 9
      // indexes '9'.
      out += kHex[c >> 4];
      out += kHex[c & 0xF];
    } else {
      out += ch;
    }
  }
}

std::string percent_decode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Both hex digits must exist and be valid, so "%4" at the end of the text or "%zz" is copied
    // as literal text.
    if (text[i] == '%' && i + 2 < text.size() && hex_value(text[i + 1]) >= 0 &&
        hex_value(text[i + 2]) >= 0) {
      // Both "%2f" and "%2F" give the byte 0x2F; the result is raw bytes and may not be valid
      // UTF-8.
      out += static_cast<char>(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2]));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

}  // namespace orlenta::url_detail
