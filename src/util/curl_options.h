#pragma once
#include <curl/curl.h>

#include <chrono>
#include <string>

namespace orlenta {

// What every request of ours sets: the address, only the given protocols, no redirects, no
// signals, both time limits (0: none), and the trust file when one is named.
void set_request_options(CURL* handle, const std::string& url, const char* protocols,
                         std::chrono::milliseconds connect_timeout, std::chrono::milliseconds total_timeout,
                         const std::string& ca_file);

}  // namespace orlenta
