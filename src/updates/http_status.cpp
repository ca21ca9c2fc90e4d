/*
 * Formats an HTTP status as its number and, when the code is in the table, a space and its reason
 * phrase; the lookup is a binary search over a table sorted by code.
 */
#include "updates/http_status.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace orlenta {
namespace {

// A code with its phrase; the phrase views a string literal, so the table can be constexpr.
struct Reason {
  long code;
  std::string_view phrase;
};

// The HTTP status code registry as IANA keeps it, in code order; 306 and 418 are listed
// there as unused and have no phrase. libcurl reports no reason phrase of its own.
constexpr std::array kReasons = std::to_array<Reason>({
    {100, "Continue"},
    {101, "Switching Protocols"},
    {102, "Processing"},
    {103, "Early Hints"},
    {104, "Upload Resumption Supported"},  // a temporary registration
    {200, "OK"},
    {201, "Created"},
    {202, "Accepted"},
    {203, "Non-Authoritative Information"},
    {204, "No Content"},
    {205, "Reset Content"},
    {206, "Partial Content"},
    {207, "Multi-Status"},
    {208, "Already Reported"},
    {226, "IM Used"},
    {300, "Multiple Choices"},
    {301, "Moved Permanently"},
    {302, "Found"},
    {303, "See Other"},
    {304, "Not Modified"},
    {305, "Use Proxy"},
    {307, "Temporary Redirect"},
    {308, "Permanent Redirect"},
    {400, "Bad Request"},
    {401, "Unauthorized"},
    {402, "Payment Required"},
    {403, "Forbidden"},
    {404, "Not Found"},
    {405, "Method Not Allowed"},
    {406, "Not Acceptable"},
    {407, "Proxy Authentication Required"},
    {408, "Request Timeout"},
    {409, "Conflict"},
    {410, "Gone"},
    {411, "Length Required"},
    {412, "Precondition Failed"},
    {413, "Content Too Large"},
    {414, "URI Too Long"},
    {415, "Unsupported Media Type"},
    {416, "Range Not Satisfiable"},
    {417, "Expectation Failed"},
    {421, "Misdirected Request"},
    {422, "Unprocessable Content"},
    {423, "Locked"},
    {424, "Failed Dependency"},
    {425, "Too Early"},
    {426, "Upgrade Required"},
    {428, "Precondition Required"},
    {429, "Too Many Requests"},
    {431, "Request Header Fields Too Large"},
    {451, "Unavailable For Legal Reasons"},
    {500, "Internal Server Error"},
    {501, "Not Implemented"},
    {502, "Bad Gateway"},
    {503, "Service Unavailable"},
    {504, "Gateway Timeout"},
    {505, "HTTP Version Not Supported"},
    {506, "Variant Also Negotiates"},
    {507, "Insufficient Storage"},
    {508, "Loop Detected"},
    {510, "Not Extended"},
    {511, "Network Authentication Required"},
});
// lower_bound depends on this order; an entry added out of place stops the build instead of making
// lookups miss.
static_assert(std::ranges::is_sorted(kReasons, {}, &Reason::code));

}  // namespace

std::string status_text(long status) {
  // Zero and negative statuses are printed as numbers too, and match no entry.
  std::string text = std::to_string(status);
  // lower_bound finds the first entry whose code is not below status; only an exact match adds a
  // phrase.
  const auto it = std::ranges::lower_bound(kReasons, status, {}, &Reason::code);
  // Examples: 404 gives 404 Not Found, 306 gives just 306, and 999 runs off the end of the table
  // and gives 999.
  if (it != kReasons.end() && it->code == status) (text += ' ') += it->phrase;
  return text;
}

}  // namespace orlenta
