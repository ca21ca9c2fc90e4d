// libFuzzer target: the URL parser and the link tests on arbitrary bytes.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "links/whatsapp_link.h"
#include "util/url.h"

namespace {

void check(bool ok) {
  if (!ok) std::abort();
}

bool is_ascii(std::string_view s) {
  for (char c : s)
    if (static_cast<unsigned char>(c) >= 0x80 || static_cast<unsigned char>(c) < 0x20) return false;
  return true;
}

void exercise(const orlenta::Url& url) {
  // A serialized URL is printable ASCII and parses back to itself.
  check(is_ascii(url.href()));
  auto again = orlenta::Url::parse(url.href());
  check(again && again->href() == url.href());
  check(url.href().starts_with(url.scheme() + ":"));
  (void)url.origin();
  (void)url.query_pairs();
  (void)url.port_or_default();
  (void)orlenta::is_whatsapp_link(url);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  if (auto url = orlenta::Url::parse(input)) exercise(*url);

  static const auto base = orlenta::Url::parse("https://updates.example.com/app/latest.json?x#y");
  if (auto url = base->resolve(input)) exercise(*url);
  static const auto file_base = orlenta::Url::parse("file:///C:/dir/file");
  if (auto url = file_base->resolve(input)) exercise(*url);

  (void)orlenta::parse_form_data(input);
  return 0;
}
