/*
 * Decides whether a parsed URL is a WhatsApp link. is_whatsapp_link caps the serialized length,
 * then accepts either a web link that passes is_whatsapp_web_link or one of the three app schemes
 * without port or user info. The web check needs http(s), a host and no port or credentials, then
 * matches the host against the whatsapp_hosts constants and applies that host's rule to the path,
 * trimmed of its slashes and mostly judged by its first segment.
 */
#include "links/whatsapp_link.h"

#include <algorithm>
#include <initializer_list>

namespace orlenta {
namespace {

bool one_of(std::string_view value, std::initializer_list<std::string_view> options) {
  return std::find(options.begin(), options.end(), value) != options.end();
}

// Strips leading and trailing slashes, and an all-slash or empty path gives an empty view:
// "/send/" gives "send", "//a/b/" gives "a/b".
std::string_view trim_slashes(std::string_view path) {
  auto begin = path.find_first_not_of('/');
  if (begin == std::string_view::npos) return {};
  return path.substr(begin, path.find_last_not_of('/') - begin + 1);
}

bool has_text_pair(const Url& url) {
  auto pairs = url.query_pairs();
  return std::any_of(pairs.begin(), pairs.end(), [](const auto& p) { return p.first == "text"; });
}

bool no_port_or_user_info(const Url& url) {
  return !url.port() && url.username().empty() && url.password().empty();
}

}  // namespace

bool is_whatsapp_web_link(const Url& url) {
  namespace h = whatsapp_hosts;
  if (url.scheme() != "http" && url.scheme() != "https") return false;
  if (!no_port_or_user_info(url) || !url.host()) return false;

  std::string_view path = trim_slashes(url.path());
  // With no '/' find answers npos and substr takes the whole path, so "a/b" gives "a", "send"
  // gives "send" and "" stays "".
  std::string_view first = path.substr(0, path.find('/'));
  std::string_view host = *url.host();

  if (host == h::kWebClient)
    return one_of(first, {"", "send", "call", "guest", "accept", "catalog", "product", "channel"});
  if (host == h::kMainDomain || host == h::kWww)
    return one_of(first, {"status", "channel", "channels", "channel_status"});
  // The whole trimmed path must be "send": "/send/" passes, "/send/x" does not.
  if (host == h::kApi) return path == "send";
  if (host == h::kGroupInvite || host == h::kEvent) return !path.empty();
  if (host == h::kCallLink) return one_of(first, {"voice", "video"});
  // A bare root on the short-link host counts only with a "text" query pair; any other path counts
  // unless its first segment is one of the listed pages.
  if (host == h::kShortLink) {
    if (path.empty()) return has_text_pair(url);
    return !one_of(first, {"qr", "help", "legal", "message", "privacy", "settings", "download"});
  }
  return false;
}

bool is_whatsapp_link(const Url& url) {
  // The length is checked first, so an oversized link never reaches the host rules.
  if (url.href().size() > kMaxWhatsappLinkBytes) return false;
  if (is_whatsapp_web_link(url)) return true;
  return one_of(url.scheme(), {"whatsapp", "whatsapp-consumer", "whatsapp-smb"}) &&
         no_port_or_user_info(url);
}

}  // namespace orlenta
