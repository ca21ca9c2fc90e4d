/*
 * Turns URL strings into Url values by running the URL Standard's basic parser as a state machine
 * over the preprocessed input, with an optional base for relative references. It then builds the
 * href from the parsed parts. UrlParser handles one byte per step: step acts on the byte at p_ for
 * the current state. A state that must see the same byte again in another state decrements p_
 * before run's loop increments it. A parsed Url also answers its origin, its port with the scheme
 * default, and its query as decoded name/value pairs, which parse_form_data splits.
 */
#include "util/url.h"

#include "util/url_encoding.h"
#include "util/url_host.h"
#include "util/utf8.h"

namespace orlenta {
using url_detail::EncodeSet;
using url_detail::percent_encode_append;

namespace {

// c() returns this past the end, so each state can treat the end of input like one more code
// point.
constexpr int kEof = -1;

// A port equal to one of these is dropped by the port state, so it never serializes. file and
// every other scheme have no default.
std::optional<std::uint16_t> default_port(std::string_view scheme) {
  if (scheme == "http" || scheme == "ws") return 80;
  if (scheme == "https" || scheme == "wss") return 443;
  if (scheme == "ftp") return 21;
  return std::nullopt;
}

bool is_special_scheme(std::string_view s) {
  return s == "http" || s == "https" || s == "ws" || s == "wss" || s == "ftp" || s == "file";
}

bool is_ascii_alpha(int c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_ascii_digit(int c) { return c >= '0' && c <= '9'; }
char ascii_lower(int c) { return static_cast<char>((c >= 'A' && c <= 'Z') ? c - 'A' + 'a' : c); }

bool iequals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (ascii_lower(static_cast<unsigned char>(a[i])) != ascii_lower(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

// Percent-encoded dots count too, in either case: "%2E" acts as "." and ".%2e" as "..".
bool is_single_dot_segment(std::string_view s) { return s == "." || iequals(s, "%2e"); }
bool is_double_dot_segment(std::string_view s) {
  return s == ".." || iequals(s, ".%2e") || iequals(s, "%2e.") || iequals(s, "%2e%2e");
}

// '|' is accepted in place of the colon. The path state rewrites it to ':' in the first segment of
// a file URL.
bool is_windows_drive_letter(std::string_view s) {
  return s.size() == 2 && is_ascii_alpha(static_cast<unsigned char>(s[0])) && (s[1] == ':' || s[1] == '|');
}
bool is_normalized_windows_drive_letter(std::string_view s) {
  return is_windows_drive_letter(s) && s[1] == ':';
}
// True for "C:" alone or for "C:" followed by a byte that ends a segment, so "C:x" does not start
// with a drive letter.
bool starts_with_windows_drive_letter(std::string_view s) {
  if (s.size() < 2 || !is_windows_drive_letter(s.substr(0, 2))) return false;
  if (s.size() == 2) return true;
  char c = s[2];
  return c == '/' || c == '\\' || c == '?' || c == '#';
}

// Leading and trailing C0 controls and spaces go; tabs and newlines go everywhere.
std::string preprocess(std::string_view input) {
  std::size_t begin = 0, end = input.size();
  while (begin < end && static_cast<unsigned char>(input[begin]) <= 0x20) ++begin;
  while (end > begin && static_cast<unsigned char>(input[end - 1]) <= 0x20) --end;
  std::string out;
  out.reserve(end - begin);
  for (std::size_t i = begin; i < end; ++i)
    if (input[i] != '\t' && input[i] != '\n' && input[i] != '\r') out += input[i];
  // Input that is not valid UTF-8 goes through to_valid_utf8 before any state sees it.
  if (!is_valid_utf8(out)) out = to_valid_utf8(out);
  return out;
}

}  // namespace

// The basic URL parser of the URL Standard, without its setter ("state override") paths.
class UrlParser {
 public:
  // Only a pointer to the base is kept, so the base must outlive run; null means no base.
  UrlParser(std::string input, const Url* base) : in_(std::move(input)), base_(base) {}

  // After each step p_ advances, and the loop stops only after the step that saw kEof (p_ equal to
  // the size). Every state therefore gets a final end-of-input step. A state that rewinds p_ on
  // that step runs again at the same position.
  std::optional<Url> run() {
    for (;; ++p_) {
      bool ok = step();
      if (!ok) return std::nullopt;
      if (p_ >= static_cast<long>(in_.size())) break;
    }
    url_.serialize();
    return std::move(url_);
  }

 private:
  enum class State {
    scheme_start, scheme, no_scheme, special_relative_or_authority, path_or_authority, relative,
    relative_slash, special_authority_slashes, special_authority_ignore_slashes, authority, host,
    port, file, file_slash, file_host, path_start, path, opaque_path, query, fragment,
  };

  // The byte is read as unsigned, so values 128 to 255 never collide with kEof.
  int c() const { return p_ < static_cast<long>(in_.size()) ? static_cast<unsigned char>(in_[p_]) : kEof; }
  std::string_view remaining() const {
    // This is the input after the current byte; it is empty at or past the last byte.
    return p_ + 1 < static_cast<long>(in_.size()) ? std::string_view(in_).substr(p_ + 1) : std::string_view();
  }
  std::string_view from_pointer() const {
    return p_ < static_cast<long>(in_.size()) ? std::string_view(in_).substr(p_) : std::string_view();
  }
  bool special() const { return is_special_scheme(url_.scheme_); }

  void shorten_path() {
    auto& path = url_.path_segments_;
    if (url_.scheme_ == "file" && path.size() == 1 && is_normalized_windows_drive_letter(path[0])) return;
    if (!path.empty()) path.pop_back();
  }

  // This is called only in states reached with a base, so base_ is non-null here.
  void copy_authority_from_base() {
    url_.username_ = base_->username_;
    url_.password_ = base_->password_;
    url_.host_ = base_->host_;
    url_.port_ = base_->port_;
  }

  // '?' and '#' open the query or the fragment; false for any other code point.
  bool enter_query_or_fragment(int ch) {
    if (ch == '?') {
      url_.query_ = "";
      state_ = State::query;
    } else if (ch == '#') {
      url_.fragment_ = "";
      state_ = State::fragment;
    } else {
      return false;
    }
    return true;
  }

  // A reference relative to the base keeps its path and query unless a path of its own
  // follows; true when one does (the query is then dropped).
  bool keep_base_path_and_query(int ch) {
    url_.path_segments_ = base_->path_segments_;
    url_.query_ = base_->query_;
    if (enter_query_or_fragment(ch) || ch == kEof) return false;
    url_.query_.reset();
    return true;
  }

  // The code points that end the authority, host and port, and a path segment.
  bool ends_component(int ch) const {
    return ch == kEof || ch == '/' || ch == '?' || ch == '#' || (special() && ch == '\\');
  }

  // On failure, both the buffer and url_.host_ stay as they were, and the caller fails the whole
  // parse.
  bool take_host_from_buffer() {
    auto host = url_detail::parse_host(buffer_, !special());
    if (!host) return false;
    url_.host_ = std::move(*host);
    buffer_.clear();
    return true;
  }

  // One step of the state machine for the code point at p_; false means failure.
  bool step() {
    const int ch = c();
    switch (state_) {
      case State::scheme_start:
        if (is_ascii_alpha(ch)) {
          buffer_ += ascii_lower(ch);
          state_ = State::scheme;
        } else {
          state_ = State::no_scheme;
          // Any first byte that is not a letter means there is no scheme. Rewinding makes
          // no_scheme read this same byte.
          --p_;
        }
        return true;

      case State::scheme:
        if (ch != kEof && (is_ascii_alpha(ch) || is_ascii_digit(ch) || ch == '+' || ch == '-' || ch == '.')) {
          buffer_ += ascii_lower(ch);
        } else if (ch == ':') {
          url_.scheme_ = std::move(buffer_);
          buffer_.clear();
          if (url_.scheme_ == "file") {
            state_ = State::file;
          } else if (special() && base_ && base_->scheme_ == url_.scheme_) {
            state_ = State::special_relative_or_authority;
          } else if (special()) {
            state_ = State::special_authority_slashes;
          } else if (remaining().starts_with('/')) {
            state_ = State::path_or_authority;
            ++p_;
          } else {
            url_.opaque_path_ = true;
            state_ = State::opaque_path;
          }
        } else {
          buffer_.clear();
          state_ = State::no_scheme;
          // At a byte that cannot be in a scheme, including the end of input, the whole input is
          // read again as scheme-less. -1 becomes 0 after run's increment, so "a b" restarts at
          // 'a' in no_scheme.
          p_ = -1;
        }
        return true;

      case State::no_scheme:
        // Without a base there is nothing to resolve against. A base with an opaque path accepts
        // only a reference that is a fragment alone.
        if (!base_ || (base_->opaque_path_ && ch != '#')) return false;
        if (base_->opaque_path_ && ch == '#') {
          url_.scheme_ = base_->scheme_;
          url_.opaque_path_ = true;
          url_.opaque_path_text_ = base_->opaque_path_text_;
          url_.query_ = base_->query_;
          url_.fragment_ = "";
          state_ = State::fragment;
        } else if (base_->scheme_ != "file") {
          state_ = State::relative;
          --p_;
        } else {
          state_ = State::file;
          --p_;
        }
        return true;

      case State::special_relative_or_authority:
        // The second slash is skipped by ++p_. Anything else is read again in the relative state.
        if (ch == '/' && remaining().starts_with('/')) {
          state_ = State::special_authority_ignore_slashes;
          ++p_;
        } else {
          state_ = State::relative;
          --p_;
        }
        return true;

      case State::path_or_authority:
        if (ch == '/') {
          state_ = State::authority;
        } else {
          state_ = State::path;
          --p_;
        }
        return true;

      case State::relative:
        // The scheme is set first because special() reads url_.scheme_, which is still empty when
        // no_scheme led here.
        url_.scheme_ = base_->scheme_;
        if (ch == '/' || (special() && ch == '\\')) {
          state_ = State::relative_slash;
        } else {
          copy_authority_from_base();
          if (keep_base_path_and_query(ch)) {
            shorten_path();
            state_ = State::path;
            --p_;
          }
        }
        return true;

      case State::relative_slash:
        if (special() && (ch == '/' || ch == '\\')) {
          state_ = State::special_authority_ignore_slashes;
        } else if (ch == '/') {
          state_ = State::authority;
        } else {
          copy_authority_from_base();
          state_ = State::path;
          --p_;
        }
        return true;

      case State::special_authority_slashes:
        // Whether or not "//" follows, the next state skips slashes. Without "//" the byte is read
        // again there, so "http:h" still finds host h.
        state_ = State::special_authority_ignore_slashes;
        if (ch == '/' && remaining().starts_with('/'))
          ++p_;
        else
          --p_;
        return true;

      case State::special_authority_ignore_slashes:
        if (ch != '/' && ch != '\\') {
          state_ = State::authority;
          --p_;
        }
        return true;

      case State::authority:
        if (ch == '@') {
          // Each '@' commits the buffer so far to the userinfo. When an earlier '@' exists, that
          // '@' belonged to the userinfo, so it is put back as "%40" in front of the buffer.
          if (at_sign_seen_) buffer_.insert(0, "%40");
          at_sign_seen_ = true;
          for (char b : buffer_) {
            // Only the first ':' across all committed pieces splits the username from the
            // password; any later colon is encoded into the password.
            if (b == ':' && !password_token_seen_) {
              password_token_seen_ = true;
              continue;
            }
            percent_encode_append(password_token_seen_ ? url_.password_ : url_.username_,
                                  std::string_view(&b, 1), EncodeSet::userinfo);
          }
          buffer_.clear();
        } else if (ends_component(ch)) {
          if (at_sign_seen_ && buffer_.empty()) return false;
          p_ -= static_cast<long>(buffer_.size()) + 1;
          buffer_.clear();
          state_ = State::host;
        } else {
          buffer_ += static_cast<char>(ch);
        }
        return true;

      case State::host:
        // A ':' inside "[...]" belongs to an IPv6 address. Outside the brackets it ends the host,
        // and an empty host before it fails.
        if (ch == ':' && !inside_brackets_) {
          if (buffer_.empty() || !take_host_from_buffer()) return false;
          state_ = State::port;
        } else if (ends_component(ch)) {
          // The rewind lets path_start see the byte that ended the host. Only special schemes
          // reject an empty host at this point.
          --p_;
          if ((special() && buffer_.empty()) || !take_host_from_buffer()) return false;
          state_ = State::path_start;
        } else {
          if (ch == '[') inside_brackets_ = true;
          if (ch == ']') inside_brackets_ = false;
          buffer_ += static_cast<char>(ch);
        }
        return true;

      case State::port:
        if (is_ascii_digit(ch)) {
          // Leading zeros may run long; only the value is kept.
          port_value_ = port_value_ * 10 + (ch - '0');
          if (port_value_ > 65535) return false;
          ++port_digits_seen_;
        } else if (ends_component(ch)) {
          if (port_digits_seen_ > 0) {
            auto port = static_cast<std::uint16_t>(port_value_);
            if (default_port(url_.scheme_) == port)
              url_.port_.reset();
            else
              url_.port_ = port;
          }
          state_ = State::path_start;
          --p_;
        } else {
          return false;
        }
        return true;

      case State::file:
        url_.scheme_ = "file";
        url_.host_ = "";
        if (ch == '/' || ch == '\\') {
          state_ = State::file_slash;
        } else if (base_ && base_->scheme_ == "file") {
          url_.host_ = base_->host_;
          if (keep_base_path_and_query(ch)) {
            if (!starts_with_windows_drive_letter(from_pointer()))
              shorten_path();
            else
              url_.path_segments_.clear();
            state_ = State::path;
            --p_;
          }
        } else {
          state_ = State::path;
          --p_;
        }
        return true;

      case State::file_slash:
        if (ch == '/' || ch == '\\') {
          state_ = State::file_host;
        } else {
          if (base_ && base_->scheme_ == "file") {
            url_.host_ = base_->host_;
            if (!starts_with_windows_drive_letter(from_pointer()) && !base_->path_segments_.empty() &&
                is_normalized_windows_drive_letter(base_->path_segments_[0]))
              url_.path_segments_.push_back(base_->path_segments_[0]);
          }
          state_ = State::path;
          --p_;
        }
        return true;

      case State::file_host:
        if (ch == kEof || ch == '/' || ch == '\\' || ch == '?' || ch == '#') {
          --p_;
          if (is_windows_drive_letter(buffer_)) {
            state_ = State::path;  // the buffer is kept: it becomes the first path segment
          } else if (buffer_.empty()) {
            url_.host_ = "";
            state_ = State::path_start;
          } else {
            auto host = url_detail::parse_host(buffer_, !special());
            if (!host) return false;
            if (*host == "localhost") host->clear();
            url_.host_ = std::move(*host);
            buffer_.clear();
            state_ = State::path_start;
          }
        } else {
          buffer_ += static_cast<char>(ch);
        }
        return true;

      case State::path_start:
        if (special()) {
          state_ = State::path;
          if (ch != '/' && ch != '\\') --p_;
        } else if (!enter_query_or_fragment(ch) && ch != kEof) {
          state_ = State::path;
          if (ch != '/') --p_;
        }
        return true;

      case State::path:
        if (ends_component(ch)) {
          bool slash = ch == '/' || (special() && ch == '\\');
          // Each terminator closes one segment. ".." pops the last segment and "." adds none. At
          // the end of the path (no slash after), either one leaves an empty segment, so the
          // result ends in '/'. "/a/b/../c" gives ["a","c"], and "/a/.." gives [""], which
          // serializes as "/".
          if (is_double_dot_segment(buffer_)) {
            shorten_path();
            if (!slash) url_.path_segments_.emplace_back();
          } else if (is_single_dot_segment(buffer_)) {
            if (!slash) url_.path_segments_.emplace_back();
          } else {
            if (url_.scheme_ == "file" && url_.path_segments_.empty() && is_windows_drive_letter(buffer_))
              buffer_[1] = ':';
            url_.path_segments_.push_back(std::move(buffer_));
          }
          buffer_.clear();
          enter_query_or_fragment(ch);
        } else {
          // Each byte goes through the path encode set by itself.
          char b = static_cast<char>(ch);
          percent_encode_append(buffer_, std::string_view(&b, 1), EncodeSet::path);
        }
        return true;

      case State::opaque_path:
        // There are no segments and no dot handling here: bytes are kept, encoded only by the
        // C0-control set, until a '?' or '#'.
        if (!enter_query_or_fragment(ch) && ch != kEof) {
          char b = static_cast<char>(ch);
          percent_encode_append(url_.opaque_path_text_, std::string_view(&b, 1), EncodeSet::c0_control);
        }
        return true;

      case State::query:
        // Bytes gather raw in buffer_ and are encoded in one pass at '#' or the end, with the
        // special-query set for special schemes.
        if (ch == '#' || ch == kEof) {
          percent_encode_append(*url_.query_, buffer_,
                                special() ? EncodeSet::special_query : EncodeSet::query);
          buffer_.clear();
          if (ch == '#') {
            url_.fragment_ = "";
            state_ = State::fragment;
          }
        } else {
          buffer_ += static_cast<char>(ch);
        }
        return true;

      case State::fragment:
        // Everything up to the end belongs to the fragment, including any later '#'.
        if (ch != kEof) {
          char b = static_cast<char>(ch);
          percent_encode_append(*url_.fragment_, std::string_view(&b, 1), EncodeSet::fragment);
        }
        return true;
    }
    // This is reached only if state_ holds a value outside the enum.
    return false;
  }

  std::string in_;
  const Url* base_;
  // A signed offset, so the scheme state can restart at -1 and other states can rewind below the
  // current byte.
  long p_ = 0;
  State state_ = State::scheme_start;
  std::string buffer_;
  // These flags and the port accumulators live across steps because each call to step sees one
  // byte; they start fresh for every parse.
  bool at_sign_seen_ = false;
  bool inside_brackets_ = false;
  bool password_token_seen_ = false;
  long port_value_ = 0;
  int port_digits_seen_ = 0;
  Url url_;
};

// Without a base, any reference that lacks a scheme fails in no_scheme.
std::optional<Url> Url::parse(std::string_view input) { return UrlParser(preprocess(input), nullptr).run(); }

std::optional<Url> Url::parse(std::string_view input, const Url& base) {
  return UrlParser(preprocess(input), &base).run();
}

// Rebuilds path_text_ and href_ from the parts. run calls this once after the last step, so href_
// matches the parsed parts.
void Url::serialize() {
  if (opaque_path_) {
    path_text_ = opaque_path_text_;
  } else {
    path_text_.clear();
    for (const auto& segment : path_segments_) {
      path_text_ += '/';
      path_text_ += segment;
    }
  }
  href_ = scheme_ + ':';
  if (host_) {
    href_ += "//";
    if (!username_.empty() || !password_.empty()) {
      href_ += username_;
      if (!password_.empty()) href_ += ':' + password_;
      href_ += '@';
    }
    href_ += *host_;
    if (port_) href_ += ':' + std::to_string(*port_);
  } else if (!opaque_path_ && path_segments_.size() > 1 && path_segments_[0].empty()) {
    href_ += "/.";  // keeps "//x" in the path from reading as a host
  }
  href_ += path_text_;
  // A present but empty query or fragment still writes its '?' or '#'.
  if (query_) href_ += '?' + *query_;
  if (fragment_) href_ += '#' + *fragment_;
}

std::optional<std::uint16_t> Url::port_or_default() const { return port_ ? port_ : default_port(scheme_); }

bool Url::is_special() const { return is_special_scheme(scheme_); }

// A blob URL takes the origin of the URL in its path when that one is http or https. Every other
// scheme, file included, gives "null".
std::string Url::origin() const {
  if (scheme_ == "blob") {
    auto inner = Url::parse(path_text_);
    if (inner && (inner->scheme_ == "http" || inner->scheme_ == "https")) return inner->origin();
    return "null";
  }
  if (scheme_ == "http" || scheme_ == "https" || scheme_ == "ws" || scheme_ == "wss" || scheme_ == "ftp") {
    std::string out = scheme_ + "://" + host_.value_or("");
    if (port_) out += ':' + std::to_string(*port_);
    return out;
  }
  return "null";
}

std::vector<std::pair<std::string, std::string>> Url::query_pairs() const {
  return query_ ? parse_form_data(*query_) : std::vector<std::pair<std::string, std::string>>{};
}

std::vector<std::pair<std::string, std::string>> parse_form_data(std::string_view text) {
  std::vector<std::pair<std::string, std::string>> pairs;
  // '+' becomes a space before percent-decoding, so a literal plus must arrive as "%2B". Each
  // decoded name and value then goes through to_valid_utf8.
  auto decode = [](std::string_view s) {
    std::string plus_as_space(s);
    for (char& c : plus_as_space)
      if (c == '+') c = ' ';
    return to_valid_utf8(url_detail::percent_decode(plus_as_space));
  };
  // Empty pieces between '&'s are skipped. A piece without '=' gets an empty value, and only the
  // first '=' splits, so "a=b=c&&d" gives ("a","b=c") and ("d","").
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t amp = text.find('&', start);
    std::string_view piece = text.substr(start, amp == std::string_view::npos ? amp : amp - start);
    if (!piece.empty()) {
      std::size_t eq = piece.find('=');
      if (eq == std::string_view::npos)
        pairs.emplace_back(decode(piece), std::string());
      else
        pairs.emplace_back(decode(piece.substr(0, eq)), decode(piece.substr(eq + 1)));
    }
    if (amp == std::string_view::npos) break;
    start = amp + 1;
  }
  return pairs;
}

}  // namespace orlenta
