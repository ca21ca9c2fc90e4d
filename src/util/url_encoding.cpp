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

// Length of the valid UTF-8 sequence at `s[i]`, or 0 when it is broken (WHATWG/Unicode
// "maximal subpart" rules: overlongs, surrogates and values above U+10FFFF are broken).
std::size_t valid_sequence_length(std::string_view s, std::size_t i, std::size_t* broken_len) {
  auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
  unsigned char c = b(i);
  *broken_len = 1;
  if (c < 0x80) return 1;
  std::size_t need;
  unsigned char lo = 0x80, hi = 0xBF;
  if (c >= 0xC2 && c <= 0xDF) {
    need = 1;
  } else if (c >= 0xE0 && c <= 0xEF) {
    need = 2;
    if (c == 0xE0) lo = 0xA0;
    if (c == 0xED) hi = 0x9F;
  } else if (c >= 0xF0 && c <= 0xF4) {
    need = 3;
    if (c == 0xF0) lo = 0x90;
    if (c == 0xF4) hi = 0x8F;
  } else {
    return 0;
  }
  for (std::size_t k = 1; k <= need; ++k) {
    if (i + k >= s.size()) return 0;
    unsigned char t = b(i + k);
    if (t < lo || t > hi) return 0;
    lo = 0x80;
    hi = 0xBF;
    *broken_len = k + 1;  // the maximal subpart so far, consumed as one U+FFFD
  }
  return need + 1;
}

}  // namespace

bool in_encode_set(unsigned char c, EncodeSet set) {
  if (c < 0x20 || c > 0x7E) return true;
  switch (set) {
    case EncodeSet::c0_control: return false;
    case EncodeSet::fragment: return in_fragment_extra(c);
    case EncodeSet::query: return in_query_extra(c);
    case EncodeSet::special_query: return in_query_extra(c) || c == '\'';
    case EncodeSet::path: return in_query_extra(c) || in_path_extra(c);
    case EncodeSet::userinfo: return in_query_extra(c) || in_path_extra(c) || in_userinfo_extra(c);
    case EncodeSet::component:
      return in_query_extra(c) || in_path_extra(c) || in_userinfo_extra(c) || in_component_extra(c);
    case EncodeSet::form:
      return in_query_extra(c) || in_path_extra(c) || in_userinfo_extra(c) ||
             in_component_extra(c) || in_form_extra(c);
  }
  return true;
}

void percent_encode_append(std::string& out, std::string_view bytes, EncodeSet set) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  for (char ch : bytes) {
    auto c = static_cast<unsigned char>(ch);
    if (in_encode_set(c, set)) {
      out += '%';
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
    if (text[i] == '%' && i + 2 < text.size() && hex_value(text[i + 1]) >= 0 &&
        hex_value(text[i + 2]) >= 0) {
      out += static_cast<char>(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2]));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

std::string to_valid_utf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  std::size_t i = 0;
  while (i < bytes.size()) {
    std::size_t broken = 1;
    std::size_t n = valid_sequence_length(bytes, i, &broken);
    if (n) {
      out.append(bytes.substr(i, n));
      i += n;
    } else {
      out += "\xEF\xBF\xBD";
      i += broken;
    }
  }
  return out;
}

bool is_valid_utf8(std::string_view bytes) {
  std::size_t i = 0, broken = 1;
  while (i < bytes.size()) {
    std::size_t n = valid_sequence_length(bytes, i, &broken);
    if (!n) return false;
    i += n;
  }
  return true;
}

}  // namespace orlenta::url_detail
