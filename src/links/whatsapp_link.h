#pragma once
// Which URLs are WhatsApp links: the app's URL schemes and the service's own web links.
#include <cstddef>
#include <string_view>

#include "core/web_client_origin.h"
#include "util/url.h"

namespace orlenta {

// The messaging service's public hosts, as its links use them.
namespace whatsapp_hosts {
inline constexpr std::string_view kWebClient = "web.whatsapp.com";
inline constexpr std::string_view kMainDomain = "whatsapp.com";
inline constexpr std::string_view kWww = "www.whatsapp.com";
inline constexpr std::string_view kApi = "api.whatsapp.com";
inline constexpr std::string_view kGroupInvite = "chat.whatsapp.com";
inline constexpr std::string_view kCallLink = "call.whatsapp.com";
inline constexpr std::string_view kEvent = "event.whatsapp.com";
inline constexpr std::string_view kShortLink = "wa.me";
}  // namespace whatsapp_hosts

// The longest link accepted, counted on the serialized URL.
inline constexpr std::size_t kMaxWhatsappLinkBytes = 32768;

// A link of the service's web hosts (http or https, no port, no user info) under each host's
// path rule.
bool is_whatsapp_web_link(const Url& url);

// A web link as above, or a "whatsapp", "whatsapp-consumer" or "whatsapp-smb" URL without
// user info or port; never longer than kMaxWhatsappLinkBytes.
bool is_whatsapp_link(const Url& url);

}  // namespace orlenta
