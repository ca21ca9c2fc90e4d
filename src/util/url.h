#pragma once
// URLs as browsers parse them (the WHATWG URL Standard), for what this program needs:
// parsing with or without a base, the serialized href, its parts, and the origin.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace orlenta {

class Url {
 public:
  // None when the text is not a URL (a relative reference without a base, a bad host, a
  // port above 65535, …). Input that is not valid UTF-8 is read with U+FFFD in place of the
  // broken sequences, as a browser decoding the bytes would.
  static std::optional<Url> parse(std::string_view input);
  static std::optional<Url> parse(std::string_view input, const Url& base);

  // The reference resolved against this URL ("events" against ".../latest.json").
  std::optional<Url> resolve(std::string_view reference) const { return parse(reference, *this); }

  // The serialized URL.
  const std::string& href() const { return href_; }
  // Lower case, without the ':'.
  const std::string& scheme() const { return scheme_; }
  const std::string& username() const { return username_; }
  const std::string& password() const { return password_; }
  // The serialized host ("example.com", "1.2.3.4", "[::1]", an opaque host or ""); none when
  // the URL has no host at all (for example "whatsapp:send").
  const std::optional<std::string>& host() const { return host_; }
  // The port written in the URL when it is not the scheme's default.
  std::optional<std::uint16_t> port() const { return port_; }
  // The written port, else the scheme's default port (none for schemes without one).
  std::optional<std::uint16_t> port_or_default() const;
  // The serialized path: "/a/b" for hierarchical URLs, the opaque text for "whatsapp:send".
  const std::string& path() const { return path_text_; }
  // Without the '?' / '#'; none when the URL has none (an empty one is "").
  const std::optional<std::string>& query() const { return query_; }
  const std::optional<std::string>& fragment() const { return fragment_; }

  bool is_special() const;
  bool has_opaque_path() const { return opaque_path_; }
  bool has_credentials() const { return !username().empty() || !password().empty(); }

  // The serialized origin: "https://web.example.com" or "http://h:8080" for http(s), ws(s)
  // and ftp URLs, the inner URL's origin for blob: URLs, otherwise "null".
  std::string origin() const;

  // The query's pairs as form data (application/x-www-form-urlencoded); empty without a query.
  std::vector<std::pair<std::string, std::string>> query_pairs() const;

  friend bool operator==(const Url& a, const Url& b) { return a.href_ == b.href_; }

 private:
  friend class UrlParser;
  Url() = default;
  void serialize();

  std::string scheme_;
  std::string username_;
  std::string password_;
  std::optional<std::string> host_;  // serialized
  std::optional<std::uint16_t> port_;
  bool opaque_path_ = false;
  std::string opaque_path_text_;
  std::vector<std::string> path_segments_;
  std::optional<std::string> query_;
  std::optional<std::string> fragment_;

  std::string href_;
  std::string path_text_;  // the serialized path, kept for path()
};

// Splits form data (application/x-www-form-urlencoded) into name/value pairs: pieces split at
// '&', empty pieces skipped, each split at its first '=', '+' read as space, percent escapes
// resolved, and the bytes read as UTF-8 with U+FFFD for broken sequences.
std::vector<std::pair<std::string, std::string>> parse_form_data(std::string_view text);

}  // namespace orlenta
