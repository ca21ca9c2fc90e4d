#pragma once
// The daily limits of an open archive: rows older than the retention period go, and only
// the newest rows up to the cap stay.
#include <cstdint>

#include "archive/archive_store.h"

namespace orlenta {

inline constexpr std::int64_t kArchiveRowCap = 50000;
inline constexpr std::int64_t kSecondsPerDay = 86400;

// Runs both deletions when `capture_time` falls on a new UTC day for the store, and then
// remembers the day. Throws CommandError; a failed pass is tried again next time.
void apply_daily_limits(ArchiveStore& store, std::int64_t capture_time, std::uint32_t retention_days);

}  // namespace orlenta
