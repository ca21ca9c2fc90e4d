/*
 * Prunes an open archive once per UTC day: apply_daily_limits checks the capture's day against the
 * store's last pass, deletes rows older than the retention period, then trims to the newest
 * kArchiveRowCap rows, and records the day only after both deletions succeed. SQLite failures
 * become CommandError.
 */
#include "archive/archive_retention.h"

#include <limits>

#include "archive/archive_text.h"
#include "commands/call.h"

namespace orlenta {
namespace {

constexpr const char* kRetentionSql = "DELETE FROM archived_messages WHERE captured_at < ?1";
// LIMIT -1 OFFSET ?1 skips the newest ?1 rows, with ties broken by id, and selects every older one
// for deletion.
constexpr const char* kRowCapSql = R"(DELETE FROM archived_messages
                 WHERE id IN (
                   SELECT id FROM archived_messages
                   ORDER BY captured_at DESC, id DESC
                   LIMIT -1 OFFSET ?1
                 ))";

void run_with(const ArchiveStore& store, const char* sql, std::int64_t value,
              const char* failure) {
  try {
    auto stmt = store.connection().reuse(sql);
    stmt->bind(1, value);
    stmt->run();
  } catch (const sqlite::Error& e) {
    throw CommandError(archive_text::with_cause(failure, e.what()));
  }
}

}  // namespace

void apply_daily_limits(ArchiveStore& store, std::int64_t capture_time, std::uint32_t retention_days) {
  const std::int64_t day = capture_time / kSecondsPerDay;
  if (day == store.last_retention_day) return;
  std::int64_t cutoff;
  // A period reaching past the smallest time saturates the cutoff, so no row counts as too old.
  if (__builtin_sub_overflow(capture_time, std::int64_t(retention_days) * kSecondsPerDay, &cutoff))
    cutoff = std::numeric_limits<std::int64_t>::min();
  run_with(store, kRetentionSql, cutoff, "could not apply archive retention: {}");
  run_with(store, kRowCapSql, kArchiveRowCap, "could not enforce the archive size limit: {}");
  store.last_retention_day = day;
}

}  // namespace orlenta
