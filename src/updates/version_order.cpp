/*
 * Orders semantic versions. Major, minor and patch compare as numbers, then the pre-release text
 * is split on dots and compared identifier by identifier.
 */
#include "updates/version_order.h"

#include <algorithm>
#include <ranges>
#include <string_view>
#include <vector>

namespace orlenta {
namespace {

std::vector<std::string_view> identifiers(std::string_view text) {
  std::vector<std::string_view> out;
  // Empty pieces, as in "1..2", are kept as empty views.
  for (const auto part : std::views::split(text, '.')) out.emplace_back(part.begin(), part.end());
  return out;
}

// An empty identifier is not numeric, so it sorts among the alphanumeric ones.
bool numeric(std::string_view id) {
  return !id.empty() && std::ranges::all_of(id, [](char c) { return c >= '0' && c <= '9'; });
}

// Numeric identifiers by value (no leading zeros, so length first), below alphanumeric ones,
// which compare in ASCII order.
int compare_identifier(std::string_view a, std::string_view b) {
  const bool na = numeric(a), nb = numeric(b);
  if (na && nb) {
    // Length decides first: "10" beats "9" by having more digits, which holds only without leading
    // zeros.
    if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
    return a.compare(b);
  }
  // Numeric sorts before alphanumeric: "alpha.1" comes before "alpha.beta".
  if (na != nb) return na ? -1 : 1;
  return a.compare(b);
}

int compare_pre_release(std::string_view a, std::string_view b) {
  // Having no pre-release ranks higher: with a empty and b "alpha", the result is 1, so 1.0.0
  // sorts after 1.0.0-alpha.
  if (a.empty() || b.empty()) return a.empty() == b.empty() ? 0 : (a.empty() ? 1 : -1);
  const auto ia = identifiers(a), ib = identifiers(b);
  for (std::size_t i = 0; i < std::min(ia.size(), ib.size()); ++i)
    if (const int c = compare_identifier(ia[i], ib[i]); c != 0) return c;
  // When the shared identifiers tie, the longer list wins: "alpha" comes before "alpha.1".
  return ia.size() == ib.size() ? 0 : (ia.size() < ib.size() ? -1 : 1);
}

}  // namespace

int compare_versions(const SemanticVersion& a, const SemanticVersion& b) {
  if (a.major != b.major) return a.major < b.major ? -1 : 1;
  if (a.minor != b.minor) return a.minor < b.minor ? -1 : 1;
  if (a.patch != b.patch) return a.patch < b.patch ? -1 : 1;
  const int c = compare_pre_release(a.pre_release, b.pre_release);
  // String compare can return any magnitude, so the result is clamped to -1, 0 or 1.
  return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

}  // namespace orlenta
