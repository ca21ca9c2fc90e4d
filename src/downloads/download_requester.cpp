#include "downloads/download_requester.h"

#include <string>

#include "core/web_client_origin.h"
#include "util/url.h"
#include "util/url_scheme.h"

namespace orlenta {
namespace {

// Beyond this an address is not parsed; a download's address is never near it.
constexpr std::size_t kLongestJudgedAddress = std::size_t{1} << 20;

}  // namespace

bool asked_by_another_site(std::string_view url, platform::DownloadStart::Frame frame) {
  using Frame = platform::DownloadStart::Frame;
  if (frame != Frame::None) return frame == Frame::Other;
  if (url_scheme(url) == "data") return false;
  if (url.size() > kLongestJudgedAddress) return true;
  const auto parsed = Url::parse(url);
  return !parsed || parsed->origin() != kWebClientOrigin;
}

}  // namespace orlenta
