/*
 * Reads the scheme of an address, and builds a comparison key for it, without parsing the address.
 * url_scheme scans forward once and stops at the first ':', at the first character a scheme cannot
 * hold, or at kLongestScheme characters. url_key keeps a long address only as its two ends and its
 * length.
 */
#include "util/url_scheme.h"

namespace orlenta {

std::string url_scheme(std::string_view address) {
  std::size_t at = 0;
  while (at < address.size() && static_cast<unsigned char>(address[at]) <= 0x20) ++at;
  std::string scheme;
  for (; at < address.size(); ++at) {
    const char c = address[at];
    if (c == '\t' || c == '\n' || c == '\r') continue;
    if (c == ':') return scheme;
    const bool alpha = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    const bool more = (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
    // A digit, '+', '-' or '.' may follow a letter but cannot start a scheme, so "1a:" and "a b:"
    // both give empty.
    if (!alpha && (scheme.empty() || !more)) return {};
    // No scheme we tell apart is this long: a long address is never copied to find out.
    if (scheme.size() == kLongestScheme) return {};
    scheme += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  }
  return {};
}

std::string url_key(std::string_view address) {
  if (address.size() <= kUrlKeyWhole) return std::string(address);
  // 4096 / 2 - 32 = 2016 bytes come from each end, so the key with its length and two line breaks
  // stays under kUrlKeyWhole.
  constexpr std::size_t kEnds = kUrlKeyWhole / 2 - 32;
  return std::string(address.substr(0, kEnds))
      .append("\n")
      .append(std::to_string(address.size()))
      .append("\n")
      .append(address.substr(address.size() - kEnds));
}

}  // namespace orlenta
