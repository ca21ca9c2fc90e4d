// Every registered status carries its reason phrase into the download's error text.
#include <gtest/gtest.h>

#include "updates/http_status.h"

namespace orlenta {
namespace {

TEST(StatusText, GivesTheRegisteredReasonPhraseOrTheCodeAlone) {
  const std::pair<long, const char*> cases[] = {
      {100, "100 Continue"},
      {103, "103 Early Hints"},
      {203, "203 Non-Authoritative Information"},
      {226, "226 IM Used"},
      {305, "305 Use Proxy"},
      {404, "404 Not Found"},
      {407, "407 Proxy Authentication Required"},
      {413, "413 Content Too Large"},
      {421, "421 Misdirected Request"},
      {422, "422 Unprocessable Content"},
      {431, "431 Request Header Fields Too Large"},
      {451, "451 Unavailable For Legal Reasons"},
      {505, "505 HTTP Version Not Supported"},
      {510, "510 Not Extended"},
      {511, "511 Network Authentication Required"},
      // Unused, unassigned or out of range: the code alone.
      {306, "306"},
      {418, "418"},
      {420, "420"},
      {509, "509"},
      {599, "599"},
      {0, "0"},
      {-1, "-1"},
      {1000, "1000"},
  };
  for (const auto& [status, text] : cases) EXPECT_EQ(status_text(status), text);
}

}  // namespace
}  // namespace orlenta
