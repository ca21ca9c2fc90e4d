/*
 * Tests is_whatsapp_web_link and is_whatsapp_link on Url values parsed from table rows of a URL
 * and its expected verdict, with one table per host or rule. check_web parses each row, stops if
 * parsing fails, and compares the web-link verdict, tagging any failure with the URL. The cases
 * fix the accepted schemes and ports, the refusal of user info, which exact path segments each
 * host accepts, the short-link domain's text query rule, the app schemes, and a length cap
 * measured on the serialized link.
 */
#include "links/whatsapp_link.h"

#include <gtest/gtest.h>

using orlenta::is_whatsapp_link;
using orlenta::is_whatsapp_web_link;
using orlenta::Url;

namespace {

// One table row: the raw text handed to Url::parse and the verdict the predicate must return for
// it.
struct Case {
  const char* url;
  bool expected;
};

// ASSERT_TRUE inside a void helper returns from the helper on an unparsable row, so the rest of
// that table is skipped; EXPECT_EQ keeps going after a wrong verdict.
void check_web(std::initializer_list<Case> cases) {
  for (const auto& c : cases) {
    auto url = Url::parse(c.url);
    ASSERT_TRUE(url) << c.url;
    EXPECT_EQ(is_whatsapp_web_link(*url), c.expected) << c.url;
  }
}

}  // namespace

// Only http and https on their default ports pass, whatever the scheme's case. Parsing removes a
// written default port, so :443 on https matches, while :443 on http stays an explicit port and is
// refused. Any non-empty user name or password refuses.
TEST(WhatsappWebLink, SchemePortAndUserInfo) {
  check_web({
      {"https://web.whatsapp.com/", true},
      {"http://web.whatsapp.com/", true},
      {"HTTPS://WEB.WHATSAPP.COM/", true},
      {"https://web.whatsapp.com:443/", true},  // the default port is dropped by parsing
      {"http://web.whatsapp.com:80/", true},
      {"https://web.whatsapp.com:8443/", false},
      {"http://web.whatsapp.com:443/", false},
      {"https://user@web.whatsapp.com/", false},
      {"https://:pw@web.whatsapp.com/", false},
      {"https://@web.whatsapp.com/", true},  // empty user info serializes away
      {"ftp://web.whatsapp.com/", false},
      {"wss://web.whatsapp.com/", false},
      {"whatsapp://web.whatsapp.com/", false},
  });
}

// Repeated slashes are skipped before the first segment is read. That segment must match exactly,
// so a different case, a percent-encoded letter or a longer word fails. A trailing dot on the host
// also makes it a different host.
TEST(WhatsappWebLink, WebClientHost) {
  check_web({
      {"https://web.whatsapp.com", true},
      {"https://web.whatsapp.com///", true},
      {"https://web.whatsapp.com/send?phone=123&text=hi", true},
      {"https://web.whatsapp.com//send//", true},
      {"https://web.whatsapp.com/call/x", true},
      {"https://web.whatsapp.com/guest", true},
      {"https://web.whatsapp.com/accept?code=1", true},
      {"https://web.whatsapp.com/catalog/123", true},
      {"https://web.whatsapp.com/product/1/2", true},
      {"https://web.whatsapp.com/channel/abc", true},
      {"https://web.whatsapp.com/settings", false},
      {"https://web.whatsapp.com/Send", false},
      {"https://web.whatsapp.com/%73end", false},
      {"https://web.whatsapp.com/sendx", false},
      {"https://web.whatsapp.com/channels", false},
      {"https://web.whatsapp.com./", false},
      {"https://web.whatsapp.co/", false},
  });
}

// The bare and www hosts need a path. channels is accepted on www and channel_status on the bare
// domain, while download, send and differently cased segments are refused.
TEST(WhatsappWebLink, MainDomainAndWww) {
  check_web({
      {"https://whatsapp.com/channel/0029Va", true},
      {"https://www.whatsapp.com/channels", true},
      {"https://www.whatsapp.com/status/1", true},
      {"https://whatsapp.com/channel_status/x/y", true},
      {"https://whatsapp.com/", false},
      {"https://www.whatsapp.com/download", false},
      {"https://www.whatsapp.com/send", false},
      {"https://WWW.WhatsApp.com/Channel/x", false},
  });
}

// On the api host, send must be the only segment once extra slashes are skipped; send/x shows that
// a second segment refuses.
TEST(WhatsappWebLink, ApiHost) {
  check_web({
      {"https://api.whatsapp.com/send?phone=1", true},
      {"https://api.whatsapp.com//send/", true},
      {"https://api.whatsapp.com/send/x", false},
      {"https://api.whatsapp.com/", false},
      {"https://api.whatsapp.com/message/ABC", false},
  });
}

// Group-invite and event hosts accept any non-empty first segment. A path made only of slashes
// counts as empty, and an explicit non-default port refuses here as everywhere else.
TEST(WhatsappWebLink, GroupInviteAndEventHosts) {
  check_web({
      {"https://chat.whatsapp.com/AbCdEf123", true},
      {"http://chat.whatsapp.com/AbCdEf123", true},
      {"http://chat.whatsapp.com:8080/AbCdEf123", false},
      {"https://chat.whatsapp.com/", false},
      {"https://chat.whatsapp.com//?x=1", false},
      {"https://event.whatsapp.com/abc", true},
      {"https://event.whatsapp.com/", false},
  });
}

// The first segment must be voice or video in lower case; a following segment is optional.
TEST(WhatsappWebLink, CallLinkHost) {
  check_web({
      {"https://call.whatsapp.com/voice/AbC", true},
      {"https://call.whatsapp.com/video/AbC", true},
      {"https://call.whatsapp.com/video", true},
      {"https://call.whatsapp.com/Voice/AbC", false},
      {"https://call.whatsapp.com/", false},
      {"https://call.whatsapp.com/chat/AbC", false},
  });
}

// The text key is compared after percent-decoding, but without trimming or case-folding, and a
// fragment is not read as a query. Reserved first segments are matched exactly, so a different
// case or a longer word such as qrx still counts as a link.
TEST(WhatsappWebLink, ShortLinkDomain) {
  check_web({
      // An empty path needs a "text" pair, whatever its value.
      {"https://wa.me/?text=Hello%20World", true},
      {"https://wa.me?text", true},
      {"https://wa.me/?a=1&text=", true},
      {"https://wa.me/?te%78t=1", true},
      {"https://wa.me/?text%20=1", false},
      {"https://wa.me/?Text=1", false},
      {"https://wa.me/?phone=1", false},
      {"https://wa.me/", false},
      {"https://wa.me/#text=1", false},
      // A path is a link unless its first segment is one of the service's own pages.
      {"https://wa.me/15551234567?text=hi", true},
      {"https://wa.me/message/ABC", false},
      {"https://wa.me/qr/ABC", false},
      {"https://wa.me/help", false},
      {"https://wa.me/legal/x", false},
      {"https://wa.me/privacy", false},
      {"https://wa.me/settings", false},
      {"https://wa.me/download", false},
      {"https://wa.me/QR/ABC", true},
      {"https://wa.me/qrx", true},
  });
}

// Only exact host names count: unknown subdomains, lookalike suffixes and IP literals are all
// refused.
TEST(WhatsappWebLink, OtherHostsNever) {
  check_web({
      {"https://example.com/send", false},
      {"https://evil.whatsapp.com/send", false},
      {"https://web.whatsapp.com.evil.example/", false},
      {"https://wa.me.evil.example/123", false},
      {"https://[::1]/", false},
      {"https://127.0.0.1/", false},
  });
}

// is_whatsapp_link also accepts the app schemes in any case and with any path, query or fragment,
// including the form without slashes. A port or non-empty user info refuses, an unlisted scheme
// refuses, and http or https URLs fall back to the web-link rules.
TEST(WhatsappLink, AppSchemes) {
  struct SchemeCase {
    const char* url;
    bool expected;
  };
  for (auto c : std::initializer_list<SchemeCase>{
           {"whatsapp://send?phone=123&text=hi", true},
           {"WhatsApp://Send", true},
           {"whatsapp:send", true},
           {"whatsapp-consumer://send", true},
           {"whatsapp-smb://send/?text=x", true},
           {"whatsapp://", true},
           {"whatsapp://anything/at/all?q#f", true},
           {"whatsapp://send:80", false},
           {"whatsapp://user@send", false},
           {"whatsapp://:pw@send", false},
           {"whatsapp://@send", true},
           {"whatsapp-business://send", false},
           {"whatsappx://send", false},
           {"https://web.whatsapp.com/send", true},
           {"https://web.whatsapp.com/settings", false},
           {"https://example.com/", false},
           {"mailto:x@whatsapp.com", false},
       }) {
    auto url = Url::parse(c.url);
    ASSERT_TRUE(url) << c.url;
    EXPECT_EQ(is_whatsapp_link(*url), c.expected) << c.url;
  }
}

// The cap is applied to the full href. of_length pads the text value with 'a' so the whole string
// is exactly n long; the prefix is 35 characters, so n = 32768 adds 32733 letters and passes, and
// one more letter fails.
TEST(WhatsappLink, LengthIsCountedOnTheSerializedLink) {
  const std::string prefix = "https://web.whatsapp.com/send?text=";
  auto of_length = [&](std::size_t n) { return Url::parse(prefix + std::string(n - prefix.size(), 'a')); };
  EXPECT_TRUE(is_whatsapp_link(*of_length(32768)));
  EXPECT_FALSE(is_whatsapp_link(*of_length(32769)));
  // Short raw text that grows past the limit once percent-encoded.
  auto grown = Url::parse("whatsapp://send?text=" + std::string(11000, '"'));
  ASSERT_TRUE(grown);
  EXPECT_GT(grown->href().size(), 32768u);
  EXPECT_FALSE(is_whatsapp_link(*grown));
}
