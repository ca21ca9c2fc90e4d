/*
 * Runs one GET through libcurl's easy interface and maps its header, write and progress callbacks
 * onto the HttpRequest hooks. A Transfer on http_get's stack is the state they share: on_header
 * builds the HttpHead line by line and restarts it at each status line, finish_head passes the
 * final head to on_head once, on_body forwards chunks, and on_progress polls keep_going. A
 * callback that ends the request sets stopped and makes libcurl abort, so http_get can tell a
 * caller's refusal from a transfer that failed by itself.
 */
#include "updates/http_stream.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <memory>

#include "util/curl_options.h"

namespace orlenta {
namespace {

// State shared by the callbacks through libcurl's user pointer; it lives on http_get's stack while
// curl_easy_perform runs.
struct Transfer {
  explicit Transfer(const HttpRequest& r) : request(r) {}
  const HttpRequest& request;
  HttpHead head;
  bool head_done = false;
  bool stopped = false;  // a callback ended the request
};

std::string lower(std::string_view text) {
  std::string out(text);
  std::ranges::transform(out, out.begin(), [](unsigned char c) { return std::tolower(c); });
  return out;
}

std::string_view trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' ||
                           text.back() == '\n'))
    text.remove_suffix(1);
  return text;
}

// Accepts only 1 to 19 decimal digits: nineteen nines is below 2^64 (about 1.8e19), so the loop
// cannot overflow, while a twentieth digit could.
std::optional<std::uint64_t> parse_digits(std::string_view value) {
  if (value.empty() || value.size() > 19) return std::nullopt;
  std::uint64_t v = 0;
  for (char c : value) {
    if (c < '0' || c > '9') return std::nullopt;
    v = v * 10 + static_cast<std::uint64_t>(c - '0');
  }
  return v;
}

// Guarded by head_done, on_head runs at most once, so both the blank line that ends the head and
// the first body chunk can call this; false from on_head marks the request as stopped.
bool finish_head(Transfer* t) {
  if (t->head_done) return true;
  t->head_done = true;
  if (t->request.on_head && !t->request.on_head(t->head)) {
    t->stopped = true;
    return false;
  }
  return true;
}

size_t on_header(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  const size_t n = size * count;
  const std::string_view line(data, n);
  if (line.starts_with("HTTP/")) {  // a new response head (after an interim one, say)
    t->head = HttpHead{};
    const auto space = line.find(' ');
    // For "HTTP/1.1 200 OK" the first space is at 8 and the three characters from 9 give 200; a
    // line too short or not three digits leaves status 0.
    if (space != std::string_view::npos && line.size() >= space + 4)
      t->head.status = static_cast<long>(parse_digits(line.substr(space + 1, 3)).value_or(0));
    return n;
  }
  if (trim(line).empty()) {
    // The blank line after an interim 1xx head does not end the response; the next status line
    // resets the head.
    if (t->head.status >= 100 && t->head.status < 200) return n;
    // Returning fewer bytes than were given makes libcurl abort the transfer with a write error.
    return finish_head(t) ? n : 0;
  }
  const auto colon = line.find(':');
  if (colon == std::string_view::npos) return n;
  const std::string name = lower(trim(line.substr(0, colon)));
  const std::string value(trim(line.substr(colon + 1)));
  t->head.headers[name] = value;
  if (name == "content-length") t->head.content_length = parse_digits(value);
  return n;
}

size_t on_body(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  const size_t n = size * count;
  if (!finish_head(t)) return 0;
  const auto& request = t->request;
  if ((request.keep_going && !request.keep_going()) ||
      (request.on_body && !request.on_body(std::string_view(data, n)))) {
    t->stopped = true;
    return 0;
  }
  return n;
}

int on_progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  auto* t = static_cast<Transfer*>(user);
  if (t->request.keep_going && !t->request.keep_going()) {
    t->stopped = true;
    return 1;
  }
  return 0;
}

}  // namespace

HttpOutcome http_get(const HttpRequest& request) {
  // As a function-local static, curl_global_init runs once per process, and every later call
  // reuses its result.
  static const CURLcode global = curl_global_init(CURL_GLOBAL_DEFAULT);
  HttpOutcome outcome;
  if (global != CURLE_OK) {
    outcome.error = curl_easy_strerror(global);
    return outcome;
  }
  std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), curl_easy_cleanup);
  if (!curl) {
    outcome.error = "could not start the request";
    return outcome;
  }
  CURL* h = curl.get();
  Transfer transfer(request);
  const std::string accept = "Accept: " + request.accept;
  std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> headers(
      request.accept.empty() ? nullptr : curl_slist_append(nullptr, accept.c_str()),
      curl_slist_free_all);

  set_request_options(h, request.url, "https,http", request.connect_timeout, request.total_timeout,
                      request.ca_file);
  if (headers) curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.get());
  if (request.low_speed_time.count() > 0) {
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, request.low_speed_bytes);
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, static_cast<long>(request.low_speed_time.count()));
  }
  // Through a proxy, the tunnel's own "200 Connection established" is not the response.
  curl_easy_setopt(h, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
  curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, &on_header);
  curl_easy_setopt(h, CURLOPT_HEADERDATA, &transfer);
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &on_body);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &transfer);
  curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, &on_progress);
  curl_easy_setopt(h, CURLOPT_XFERINFODATA, &transfer);
  curl_easy_setopt(h, CURLOPT_BUFFERSIZE, 256L * 1024L);

  const CURLcode rc = curl_easy_perform(h);
  if (transfer.head_done) outcome.head = transfer.head;
  // All three are needed: libcurl succeeded, no callback ended the request, and a head was
  // delivered; a response without a body counts once its head is done.
  outcome.complete = rc == CURLE_OK && !transfer.stopped && transfer.head_done;
  // A stopped request leaves error empty, because the code libcurl returns then only reflects the
  // callback's refusal.
  if (rc != CURLE_OK && !transfer.stopped) outcome.error = curl_easy_strerror(rc);
  return outcome;
}

}  // namespace orlenta
