/*
 * Puts the option set that each request shares onto a libcurl easy handle that the caller passes
 * in; nothing here performs the request.
 */
#include "util/curl_options.h"

namespace orlenta {

void set_request_options(CURL* handle, const std::string& url, const char* protocols,
                         std::chrono::milliseconds connect_timeout, std::chrono::milliseconds total_timeout,
                         const std::string& ca_file) {
  curl_easy_setopt(handle, CURLOPT_URL, url.c_str());
  curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, protocols);
  curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 0L);
  // With this set, libcurl raises no signals (for example to time out name lookups), which other
  // threads of the process could otherwise receive.
  curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
  // The casts give libcurl the long these options take; 0 for either limit means none.
  curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(connect_timeout.count()));
  curl_easy_setopt(handle, CURLOPT_TIMEOUT_MS, static_cast<long>(total_timeout.count()));
  if (!ca_file.empty()) curl_easy_setopt(handle, CURLOPT_CAINFO, ca_file.c_str());
}

}  // namespace orlenta
