/*
 * Turns the host text of a URL into its serialized host, or none when it is invalid. parse_host
 * takes one of three paths. A bracketed text goes through parse_ipv6 and serialize_ipv6. An opaque
 * host is checked for forbidden code points and percent-encoded. Any other host is
 * percent-decoded, repaired to valid UTF-8, and mapped by domain_to_ascii (plain lower-casing, or
 * UTS #46 through ICU); it is then checked for forbidden domain code points and, when its last
 * label looks numeric, reparsed by parse_ipv4 into dotted decimal. The ICU processor is built once
 * and shared by all calls.
 */
#include "util/url_host.h"

#include <array>
#include <cstdint>
#include <cstdlib>
#include <unicode/uidna.h>
#include <vector>

#include "util/url_encoding.h"
#include "util/utf8.h"

namespace orlenta::url_detail {
namespace {

bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }
bool is_ascii_hex(char c) {
  return is_ascii_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }
int hex_digit(char c) {
  if (is_ascii_digit(c)) return c - '0';
  // Only called on characters that is_ascii_hex accepted, so a lower-cased letter here is one of a
  // to f.
  return ascii_lower(c) - 'a' + 10;
}

bool is_forbidden_host_code_point(char c) {
  switch (c) {
    case '\0': case '\t': case '\n': case '\r': case ' ': case '#': case '/': case ':':
    case '<': case '>': case '?': case '@': case '[': case '\\': case ']': case '^': case '|':
      return true;
    default:
      return false;
  }
}
bool is_forbidden_domain_code_point(char c) {
  auto u = static_cast<unsigned char>(c);
  // Adds every C0 control, '%' and DEL to the host set; the caller applies this to the ASCII
  // result of the domain mapping.
  return is_forbidden_host_code_point(c) || u <= 0x1F || c == '%' || u == 0x7F;
}

// ---- IPv6 ----

using Ipv6 = std::array<std::uint16_t, 8>;

// `piece` is the index of the next 16-bit piece to fill, and `compress` is the piece index just
// after where "::" stood; pieces written after it are shifted to the end at the close.
std::optional<Ipv6> parse_ipv6(std::string_view in) {
  Ipv6 address{};
  int piece = 0;
  std::optional<int> compress;
  std::size_t p = 0;
  // Returns -1 past the end, so each lookahead can compare against a character without a separate
  // bounds check.
  auto at = [&](std::size_t i) -> int { return i < in.size() ? static_cast<unsigned char>(in[i]) : -1; };

  if (at(p) == ':') {
    // A leading ':' is valid only as the start of "::", so ":1" fails.
    if (at(p + 1) != ':') return std::nullopt;
    p += 2;
    compress = ++piece;
  }
  while (at(p) != -1) {
    if (piece == 8) return std::nullopt;
    if (at(p) == ':') {
      // A second "::" is rejected, so "1::2::3" fails.
      if (compress) return std::nullopt;
      ++p;
      // As at the start, "::" takes up one zero piece, so at most seven pieces can be written next
      // to it.
      compress = ++piece;
      continue;
    }
    unsigned value = 0;
    int length = 0;
    // Reads at most four hex digits; in "12345::" the fifth digit is neither ':' nor '.' and fails
    // below.
    while (length < 4 && at(p) != -1 && is_ascii_hex(static_cast<char>(at(p)))) {
      value = value * 16 + hex_digit(static_cast<char>(at(p)));
      ++p;
      ++length;
    }
    if (at(p) == '.') {
      if (length == 0) return std::nullopt;
      // The digits just read were the start of an embedded IPv4 address, so parsing restarts at
      // them and reads them as decimal.
      p -= length;
      // An IPv4 tail fills two pieces, so it may start no later than piece 6.
      if (piece > 6) return std::nullopt;
      int numbers_seen = 0;
      while (at(p) != -1) {
        int ipv4_piece = -1;
        if (numbers_seen > 0) {
          if (at(p) == '.' && numbers_seen < 4)
            ++p;
          else
            return std::nullopt;
        }
        if (at(p) == -1 || !is_ascii_digit(static_cast<char>(at(p)))) return std::nullopt;
        while (at(p) != -1 && is_ascii_digit(static_cast<char>(at(p)))) {
          int number = at(p) - '0';
          // A leading zero followed by another digit is rejected: "01" fails, while "0" alone is
          // allowed.
          if (ipv4_piece == -1)
            ipv4_piece = number;
          else if (ipv4_piece == 0)
            return std::nullopt;
          else
            ipv4_piece = ipv4_piece * 10 + number;
          if (ipv4_piece > 255) return std::nullopt;
          ++p;
        }
        address[piece] = static_cast<std::uint16_t>(address[piece] * 0x100 + ipv4_piece);
        ++numbers_seen;
        if (numbers_seen == 2 || numbers_seen == 4) ++piece;
      }
      // Fewer than four numbers fail, as in "::1.2.3".
      if (numbers_seen != 4) return std::nullopt;
      break;
    } else if (at(p) == ':') {
      ++p;
      // A trailing single ':' after a piece fails, as in "1:".
      if (at(p) == -1) return std::nullopt;
    } else if (at(p) != -1) {
      return std::nullopt;
    }
    address[piece] = static_cast<std::uint16_t>(value);
    ++piece;
  }
  // Moves the pieces written after "::" to the end, leaving zeros in the gap. For "1::2", compress
  // is 2 and piece ends at 3, so the 2 at index 2 swaps into index 7 and indices 1 to 6 stay zero.
  if (compress) {
    int swaps = piece - *compress;
    piece = 7;
    while (piece != 0 && swaps > 0) {
      std::swap(address[piece], address[*compress + swaps - 1]);
      --piece;
      --swaps;
    }
  } else if (piece != 8) {
    // Without "::", all eight pieces must be written.
    return std::nullopt;
  }
  return address;
}

std::string serialize_ipv6(const Ipv6& a) {
  // The first longest run of two or more zero pieces is written as "::".
  int compress = -1, best = 1;
  for (int i = 0; i < 8;) {
    if (a[i] != 0) {
      ++i;
      continue;
    }
    int j = i;
    while (j < 8 && a[j] == 0) ++j;
    if (j - i > best) {
      best = j - i;
      compress = i;
    }
    i = j;
  }
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out = "[";
  for (int i = 0; i < 8; ++i) {
    if (i == compress) {
      // At index 0 both colons are written here; anywhere else the previous piece has already
      // written one. Example: [1,0,0,0,0,0,0,2] gives "[1::2]".
      out += (i == 0) ? "::" : ":";
      i += best - 1;
      continue;
    }
    bool started = false;
    for (int shift = 12; shift >= 0; shift -= 4) {
      int d = (a[i] >> shift) & 0xF;
      // Leading zero digits are dropped, but the last digit is always written, so 0x00A0 gives
      // "a0" and 0 gives "0".
      if (d || started || shift == 0) {
        out += kHex[d];
        started = true;
      }
    }
    if (i != 7) out += ':';
  }
  out += ']';
  return out;
}

// ---- IPv4 ----

// One dotted part: decimal, "0x" hex or "0" octal; none when it is not a number.
// Values that do not fit in 64 bits are clamped, which is already out of range.
std::optional<std::uint64_t> parse_ipv4_number(std::string_view in) {
  if (in.empty()) return std::nullopt;
  int radix = 10;
  // "0x" alone leaves an empty string, which the loop below reads as 0.
  if (in.size() >= 2 && in[0] == '0' && (in[1] == 'x' || in[1] == 'X')) {
    in.remove_prefix(2);
    radix = 16;
  } else if (in.size() >= 2 && in[0] == '0') {
    in.remove_prefix(1);
    radix = 8;
  }
  std::uint64_t value = 0;
  for (char c : in) {
    int d;
    if (radix == 16 && is_ascii_hex(c))
      d = hex_digit(c);
    else if (radix == 10 && is_ascii_digit(c))
      d = c - '0';
    else if (radix == 8 && c >= '0' && c <= '7')
      d = c - '0';
    else
      return std::nullopt;
    // Once the value passes 2^40 it stops growing, so a long digit string cannot overflow and
    // still ends above any allowed IPv4 part.
    value = value > (1ull << 40) ? value : value * radix + d;
  }
  return value;
}

// Always returns at least one part: "a..b" gives "a", "" and "b", and "" gives one empty part.
std::vector<std::string_view> split_dots(std::string_view s) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  for (;;) {
    auto dot = s.find('.', start);
    parts.push_back(s.substr(start, dot == std::string_view::npos ? dot : dot - start));
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  return parts;
}

bool ends_in_a_number(std::string_view domain) {
  auto parts = split_dots(domain);
  // A single trailing dot is ignored, so "example.1." is judged on "1"; the empty text has no
  // number.
  if (parts.back().empty()) {
    if (parts.size() == 1) return false;
    parts.pop_back();
  }
  std::string_view last = parts.back();
  // Any all-digit last label counts; any other last label must parse as a hex or octal number, so
  // "foo.0x1f" counts and "foo.bar" does not.
  if (!last.empty() && last.find_first_not_of("0123456789") == std::string_view::npos) return true;
  return parse_ipv4_number(last).has_value();
}

std::optional<std::string> parse_ipv4(std::string_view in) {
  auto parts = split_dots(in);
  // A single trailing dot is dropped here as well, matching ends_in_a_number.
  if (parts.back().empty() && parts.size() > 1) parts.pop_back();
  if (parts.size() > 4) return std::nullopt;
  std::vector<std::uint64_t> numbers;
  for (auto part : parts) {
    auto n = parse_ipv4_number(part);
    if (!n) return std::nullopt;
    numbers.push_back(*n);
  }
  for (std::size_t i = 0; i + 1 < numbers.size(); ++i)
    if (numbers[i] > 255) return std::nullopt;
  if (numbers.back() >= (1ull << (8 * (5 - numbers.size())))) return std::nullopt;
  std::uint64_t ipv4 = numbers.back();
  // Earlier numbers fill the top bytes in order: the first goes to bits 24 to 31, the second to
  // bits 16 to 23, and so on.
  for (std::size_t i = 0; i + 1 < numbers.size(); ++i) ipv4 += numbers[i] << (8 * (3 - i));
  return std::to_string((ipv4 >> 24) & 0xFF) + '.' + std::to_string((ipv4 >> 16) & 0xFF) + '.' +
         std::to_string((ipv4 >> 8) & 0xFF) + '.' + std::to_string(ipv4 & 0xFF);
}

// ---- domains ----

bool starts_with_punycode_prefix(std::string_view label) {
  return label.size() >= 4 && ascii_lower(label[0]) == 'x' && ascii_lower(label[1]) == 'n' &&
         label[2] == '-' && label[3] == '-';
}

bool is_ascii(std::string_view s) {
  for (char c : s)
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  return true;
}

// Whether the domain can skip UTS #46 processing: ASCII only, and no label that starts
// with "xn--" (those are decoded and checked).
bool is_plain_ascii_domain(std::string_view domain) {
  if (!is_ascii(domain)) return false;
  // Walks the labels between dots; a label starting with "xn--" in any letter case, such as
  // "XN--abc", needs UTS #46 processing.
  for (std::size_t start = 0; start <= domain.size();) {
    const std::size_t end = std::min(domain.find('.', start), domain.size());
    if (starts_with_punycode_prefix(domain.substr(start, end - start))) return false;
    start = end + 1;
  }
  return true;
}

// The UTS #46 processor with the URL Standard's options: non-transitional, CheckBidi and
// CheckJoiners on, STD3 rules off; hyphens and DNS lengths are left unchecked below.
const UIDNA* url_idna() {
  // C++ runs this initializer only once, even when several threads arrive together. On failure it
  // stores nullptr, which makes every domain that is not plain ASCII invalid.
  static const UIDNA* idna = [] {
    UErrorCode status = U_ZERO_ERROR;
    UIDNA* made = uidna_openUTS46(UIDNA_CHECK_BIDI | UIDNA_CHECK_CONTEXTJ | UIDNA_NONTRANSITIONAL_TO_ASCII |
                                      UIDNA_NONTRANSITIONAL_TO_UNICODE,
                                  &status);
    return U_SUCCESS(status) ? made : nullptr;
  }();
  return idna;
}

// Errors of the checks the URL Standard turns off (CheckHyphens, VerifyDnsLength).
constexpr std::uint32_t kUncheckedErrors = UIDNA_ERROR_EMPTY_LABEL | UIDNA_ERROR_LABEL_TOO_LONG |
                                           UIDNA_ERROR_DOMAIN_NAME_TOO_LONG | UIDNA_ERROR_LEADING_HYPHEN |
                                           UIDNA_ERROR_TRAILING_HYPHEN | UIDNA_ERROR_HYPHEN_3_4;

// The URL Standard's domain to ASCII: UTS #46 ToASCII for domains that need it, ASCII
// lower-casing for the rest.
std::optional<std::string> domain_to_ascii(std::string_view domain) {
  // A plain ASCII domain is only lower-cased; an empty result is invalid.
  if (is_plain_ascii_domain(domain)) {
    std::string out(domain);
    for (char& c : out) c = ascii_lower(c);
    if (out.empty()) return std::nullopt;
    return out;
  }
  const UIDNA* idna = url_idna();
  // Domains longer than INT32_MAX / 4 bytes are refused before the buffer size handed to ICU is
  // computed.
  if (!idna || domain.size() > static_cast<std::size_t>(INT32_MAX / 4)) return std::nullopt;
  std::string out(domain.size() * 4 + 64, '\0');
  for (int attempt = 0; attempt < 2; ++attempt) {
    UErrorCode status = U_ZERO_ERROR;
    UIDNAInfo info = UIDNA_INFO_INITIALIZER;
    const int32_t length = uidna_nameToASCII_UTF8(idna, domain.data(), static_cast<int32_t>(domain.size()),
                                                  out.data(), static_cast<int32_t>(out.size()), &info, &status);
    // On overflow ICU reports the length it needs, and the second attempt retries with that length
    // plus one byte.
    if (status == U_BUFFER_OVERFLOW_ERROR) {
      out.assign(static_cast<std::size_t>(length) + 1, '\0');
      continue;
    }
    // Errors that come only from the hyphen and length checks are ignored, so a label starting
    // with '-' passes. Any other UTS #46 error, or an empty result, makes the host invalid.
    if (U_FAILURE(status) || (info.errors & ~kUncheckedErrors) != 0 || length <= 0) return std::nullopt;
    out.resize(static_cast<std::size_t>(length));
    return out;
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string> parse_host(std::string_view input, bool is_opaque) {
  // A host starting with '[' must end with ']' and hold an IPv6 address. It is written back in
  // canonical form, so "[0:0::1]" becomes "[::1]".
  if (!input.empty() && input.front() == '[') {
    if (input.back() != ']' || input.size() < 2) return std::nullopt;
    auto address = parse_ipv6(input.substr(1, input.size() - 2));
    if (!address) return std::nullopt;
    return serialize_ipv6(*address);
  }
  // An opaque host keeps its text: only forbidden host code points fail, and controls and
  // non-ASCII bytes are percent-encoded, so a UTF-8 'é' becomes "%C3%A9".
  if (is_opaque) {
    for (char c : input)
      if (is_forbidden_host_code_point(c)) return std::nullopt;
    std::string out;
    percent_encode_append(out, input, EncodeSet::c0_control);
    return out;
  }
  // Escapes are resolved before the domain mapping, so "ex%41mple.com" becomes "example.com".
  std::string domain = to_valid_utf8(percent_decode(input));
  auto ascii = domain_to_ascii(domain);
  if (!ascii) return std::nullopt;
  // Checked on the mapped ASCII text, so characters produced by the mapping are caught as well.
  for (char c : *ascii)
    if (is_forbidden_domain_code_point(c)) return std::nullopt;
  if (ends_in_a_number(*ascii)) return parse_ipv4(*ascii);
  return ascii;
}

}  // namespace orlenta::url_detail
