#pragma once
// One HTTP GET over libcurl that hands the response head and the body chunks to the caller
// as they arrive. Redirects are never followed.
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace orlenta {

struct HttpHead {
  long status = 0;
  std::map<std::string, std::string> headers;  // names in lower case; the last one wins
  std::optional<std::uint64_t> content_length;
};

struct HttpRequest {
  std::string url;
  std::string accept;
  std::string ca_file;  // empty: the system's trust store
  std::chrono::milliseconds connect_timeout{10'000};
  std::chrono::milliseconds total_timeout{0};  // 0: none
  // The transfer fails once it moves slower than low_speed_bytes a second for low_speed_time
  // (0: no such limit), so a stalled one ends long before the total time limit.
  long low_speed_bytes = 0;
  std::chrono::seconds low_speed_time{0};
  // Called once the head is complete; false refuses the response (the request ends).
  std::function<bool(const HttpHead&)> on_head;
  // Each body chunk; false ends the request.
  std::function<bool(std::string_view chunk)> on_body;
  // Polled about once a second and between chunks; false ends the request.
  std::function<bool()> keep_going;
};

struct HttpOutcome {
  std::optional<HttpHead> head;  // none when no complete head arrived
  bool complete = false;         // the whole body arrived and no callback ended the request
  std::string error;             // the transfer's failure text when it failed on its own
};

HttpOutcome http_get(const HttpRequest& request);

}  // namespace orlenta
