// Archive throughput against bare SQLite, measured in the same run and folder:
//  1. capture (rate-limit step, validation, message key, payload, AES-256-GCM, upsert; one
//     transaction per capture) against a plain upsert of rows of the same sizes;
//  2. listing the newest 1,000 of 10,000 rows with decryption against a plain select of them.
// Usage: archive_bench [folder...]; without folders, $TMPDIR (else /tmp) and /dev/shm.
// Rounds of the archive and of its floor alternate, so drift hits both alike.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <linux/magic.h>
#include <sqlite3.h>
#include <string>
#include <sys/vfs.h>
#include <vector>

#include "core/app.h"
#include "archive/archive_capture.h"
#include "archive/archive_open.h"
#include "archive/archive_read.h"
#include "archive/archive_state.h"
#include "archive/build_approval.h"
#include "support/fake_platform.h"
#include "support/temp_home.h"

using namespace orlenta;
using Clock = std::chrono::steady_clock;

namespace {

// Nine rounds is odd, so the median that spread_of takes (index size / 2 of the sorted values,
// here index 4) is the single middle round.
constexpr int kRounds = 9;
// The list part tops the archive file up to this many rows, starting from the index after the last
// capture, so the captured rows count towards the total.
constexpr int kListRows = 10000;
// Twenty-one list rounds, again odd: the median is index 10 of the sorted times.
constexpr int kListRounds = 21;

// As the archive opens its file: one user at a time, so without SQLite's own mutex.
constexpr int kOpenFlags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX;
// The archive's own table and settings.
constexpr const char* kTable =
    "PRAGMA secure_delete=ON; PRAGMA foreign_keys=ON;"
    "CREATE TABLE archived_messages (id INTEGER PRIMARY KEY, account_id TEXT NOT NULL, "
    "message_key TEXT NOT NULL, source TEXT NOT NULL, captured_at INTEGER NOT NULL, "
    "deleted_at INTEGER, nonce BLOB NOT NULL, ciphertext BLOB NOT NULL, "
    "UNIQUE(account_id, message_key));"
    "CREATE INDEX archived_messages_captured_at ON archived_messages(captured_at DESC);";
// On a repeated (account_id, message_key) only source, nonce and ciphertext are replaced, so the
// row keeps its id and captured_at and does not move in the list's order.
constexpr const char* kUpsert =
    "INSERT INTO archived_messages (account_id, message_key, source, captured_at, deleted_at, "
    "nonce, ciphertext) VALUES (?1, ?2, ?3, ?4, NULL, ?5, ?6) "
    "ON CONFLICT(account_id, message_key) DO UPDATE SET source = excluded.source, "
    "nonce = excluded.nonce, ciphertext = excluded.ciphertext";
// id DESC orders rows that share a captured_at; ?1 is the row limit bound by plain_select_micros.
constexpr const char* kSelect =
    "SELECT id, account_id, source, captured_at, deleted_at, nonce, ciphertext "
    "FROM archived_messages ORDER BY captured_at DESC, id DESC LIMIT ?1";

double micros_since(Clock::time_point start) {
  return std::chrono::duration<double, std::micro>(Clock::now() - start).count();
}

struct Spread {
  double min, median, max;
};

// Takes the vector by value, so sorting never reorders the caller's series, which print_ratio
// pairs by index. For even sizes the median is the upper of the two middle values. An empty vector
// is never passed here.
Spread spread_of(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return {values.front(), values[values.size() / 2], values.back()};
}

// The rate is the inverse of the median time: a median of 250 us prints 4000/s.
void print_line(const char* name, const std::vector<double>& micros, const char* unit) {
  Spread s = spread_of(micros);
  std::printf("  %-30s %9.1f %9.1f %9.1f %s   (%.0f/s at the median)\n", name, s.min, s.median,
              s.max, unit, 1e6 / s.median);
}

// Each ratio pairs a round of the archive with the floor round of the same loop pass, so drift
// between passes cancels. The last figure divides the two medians taken apart, which can differ
// from the median of the ratios. floor must be at least as long as archive.
void print_ratio(const char* name, const std::vector<double>& archive, const std::vector<double>& floor) {
  std::vector<double> per_round;
  for (std::size_t i = 0; i < archive.size(); ++i) per_round.push_back(archive[i] / floor[i]);
  Spread r = spread_of(per_round);
  std::printf("  %-30s %9.2f %9.2f %9.2f   (median / median %.2f)\n", name, r.min, r.median, r.max,
              spread_of(archive).median / spread_of(floor).median);
}

// std::exit does not unwind the stack, so local objects such as the temporary home and open
// databases are not destroyed on this path.
[[noreturn]] void fail(const std::string& what) {
  std::fprintf(stderr, "%s\n", what.c_str());
  std::exit(1);
}

void exec(sqlite3* db, const char* sql) {
  if (sqlite3_exec(db, sql, nullptr, nullptr, nullptr) != SQLITE_OK) fail(sqlite3_errmsg(db));
}

// Each i gives its own message_id and a body whose length grows with the digits of i.
ArchiveCapture message(int i) {
  ArchiveCapture r;
  r.message_id = "false_4917612345678@c.us_3EB0" + std::to_string(i);
  r.chat = "Family";
  r.sender = "Ana";
  r.body = "Shall we meet at the station at half past six? Message number " + std::to_string(i);
  r.timestamp = "[18:02, 12/12/2026] Ana: ";
  r.source = "dom";
  return r;
}

// A row as the archive would store it, made before the clock starts.
struct BareRow {
  std::string message_key;
  archive_crypto::Sealed sealed;
};

// Builds the message key and the sealed payload from the same account name, payload encoder and
// key as a capture, so the floor stores rows of the same sizes. The sealed result is taken as
// present.
BareRow bare_row(const archive_crypto::Key& key, int i) {
  ArchiveCapture r = message(i);
  return {archive_message_key(key, "default", r.message_id),
          *archive_crypto::seal(key, archive_payload_json(r))};
}

// The floor: the same upsert on the same table, one transaction per row, nothing else.
class BareTable {
 public:
  explicit BareTable(const std::filesystem::path& file) {
    if (sqlite3_open_v2(file.c_str(), &db_, kOpenFlags, nullptr) != SQLITE_OK)
      fail("cannot open " + file.string());
    exec(db_, kTable);
    sqlite3_prepare_v2(db_, kUpsert, -1, &upsert_, nullptr);
  }
  // The statement is finalized before the connection closes; sqlite3_close refuses a connection
  // with statements still open.
  ~BareTable() {
    sqlite3_finalize(upsert_);
    sqlite3_close(db_);
  }
  // SQLITE_STATIC makes SQLite use the row's bytes without copying them, so the row must stay
  // alive until the step. bare_round keeps all rows in a vector for this. `at` becomes
  // captured_at.
  void upsert(const BareRow& row, std::int64_t at) {
    sqlite3_bind_text(upsert_, 1, "default", -1, SQLITE_STATIC);
    sqlite3_bind_text(upsert_, 2, row.message_key.data(), row.message_key.size(), SQLITE_STATIC);
    sqlite3_bind_text(upsert_, 3, "dom", -1, SQLITE_STATIC);
    sqlite3_bind_int64(upsert_, 4, at);
    sqlite3_bind_blob(upsert_, 5, row.sealed.nonce.data(), row.sealed.nonce.size(), SQLITE_STATIC);
    sqlite3_bind_blob(upsert_, 6, row.sealed.ciphertext.data(), row.sealed.ciphertext.size(),
                      SQLITE_STATIC);
    // No BEGIN was issued, so each step commits on its own: one transaction per row, as with a
    // capture.
    if (sqlite3_step(upsert_) != SQLITE_DONE) fail(sqlite3_errmsg(db_));
    sqlite3_reset(upsert_);
  }

 private:
  sqlite3* db_ = nullptr;
  sqlite3_stmt* upsert_ = nullptr;
};

// The floor of a list: the same select, every column fetched in place, nothing decoded.
double plain_select_micros(sqlite3* db, sqlite3_stmt* select, int limit) {
  // Sums the integer columns and the presence and length of each text or blob column, so every
  // fetched value is used. Blob is read before bytes, the order SQLite asks for.
  auto start = Clock::now();
  std::size_t bytes = 0;
  sqlite3_bind_int(select, 1, limit);
  while (sqlite3_step(select) == SQLITE_ROW) {
    bytes += sqlite3_column_int64(select, 0) + sqlite3_column_int64(select, 3) +
             sqlite3_column_int64(select, 4);
    for (int column : {1, 2, 5, 6}) {
      bytes += sqlite3_column_blob(select, column) != nullptr;
      bytes += sqlite3_column_bytes(select, column);
    }
  }
  sqlite3_reset(select);
  double took = micros_since(start);
  // Checked after the clock stops. Zero means no row was read, and the program exits with SQLite's
  // last message.
  if (bytes == 0) fail(sqlite3_errmsg(db));
  return took;
}

// Only tmpfs counts as memory; any other filesystem type is reported as disk.
const char* kind_of(const std::filesystem::path& folder) {
  struct statfs fs {};
  if (::statfs(folder.c_str(), &fs) != 0) fail("cannot reach " + folder.string());
  return fs.f_type == TMPFS_MAGIC ? "tmpfs" : "disk";
}

void run_in(const std::filesystem::path& folder) {
  const char* kind = kind_of(folder);
  const bool memory = std::string(kind) == "tmpfs";
  // Memory-backed folders get 500 captures per round and disks 50; the warm-up below is a fifth of
  // that (100 or 10).
  const int per_round = memory ? 500 : 50;

  // The temporary home lies inside `folder`, so the archive file sits on the filesystem being
  // measured.
  test::TempHome home(folder);
  test::FakePlatform fake;
  Runtime runtime(1);
  BlockingPool blocking;
  App app(fake.bundle(), runtime, blocking);
  app.archive = std::make_unique<ArchiveState>(fake.clock.monotonic());
  // The user approved this build; the first open makes the key.
  std::filesystem::create_directories(home.data_dir());
  write_build_approval(home.data_dir() / kApprovedBuildMarker,
                       std::get<archive_crypto::Digest>(compute_build_fingerprint()));

  // next numbers every capture across all rounds and is where the list fill later starts. On tmpfs
  // it ends at 1 + 100 + 9 × 500 = 4601.
  int next = 0;
  auto capture_round = [&](int count) {
    auto start = Clock::now();
    for (int i = 0; i < count; ++i, ++next) {
      // This runs before every capture, including the first (next 0). The fake clock therefore
      // moves 60 s at captures 0, kCaptureRateLimit, 2 × kCaptureRateLimit and so on.
      if (next % kCaptureRateLimit == 0) fake.clock.advance(std::chrono::seconds(60));  // next window
      const ArchiveCapture record = message(next);
      check_capture_lengths(record);  // on the runtime before the capture waits
      // Anything but an exact true is treated as a lost capture and ends the run.
      if (capture_message(app, "default", record, 30) != true)
        fail("capture " + std::to_string(next) + " was not stored");
    }
    // The per-capture time also includes building the record and checking its lengths.
    return micros_since(start) / count;
  };
  // The time of this first capture is discarded.
  capture_round(1);  // opens the archive and runs the daily pass
  // The store's key is read under the state's lock, so the floor's rows are sealed under the
  // archive's own key.
  const auto key = app.archive->with_lock([](ArchiveFields& f) { return f.store->key(); });

  BareTable bare(home.root() / "bare.sqlite3");
  int bare_next = 1'000'000;
  auto bare_round = [&](int count) {
    std::vector<BareRow> rows;
    // Rows are built and sealed before the clock starts. They use indexes bare_next to bare_next +
    // count - 1, the same values the upsert loop consumes with bare_next++. The first row's
    // captured_at is 1,701,000,000.
    for (int i = 0; i < count; ++i) rows.push_back(bare_row(key, bare_next + i));
    auto start = Clock::now();
    for (const auto& row : rows) bare.upsert(row, 1'700'000'000 + bare_next++);
    return micros_since(start) / count;
  };

  capture_round(per_round / 5);  // warm-up
  bare_round(per_round / 5);
  std::vector<double> capture_us, bare_us;
  // Even rounds time the archive first and odd rounds the floor first: with nine rounds that is
  // five and four.
  for (int round = 0; round < kRounds; ++round) {
    if (round % 2 == 0) {
      capture_us.push_back(capture_round(per_round));
      bare_us.push_back(bare_round(per_round));
    } else {
      bare_us.push_back(bare_round(per_round));
      capture_us.push_back(capture_round(per_round));
    }
  }

  std::printf("\n%s (%s): capture, one transaction each, %d rounds of %d\n", folder.c_str(), kind,
              kRounds, per_round);
  std::printf("  %-30s %9s %9s %9s\n", "", "min", "median", "max");
  print_line("archive capture", capture_us, "us");
  print_line("bare upsert", bare_us, "us");
  print_ratio("ratio capture / upsert", capture_us, bare_us);

  // Fill up to kListRows older rows in one transaction, then list the newest 1,000.
  sqlite3* db = nullptr;
  // A second connection to the archive's own file. The busy timeout waits up to 5 s for a lock
  // held by the application's store instead of failing at once.
  sqlite3_open_v2((home.data_dir() / kArchiveDatabaseFile).c_str(), &db, kOpenFlags, nullptr);
  sqlite3_busy_timeout(db, 5000);
  {
    // One transaction for the whole fill costs one commit instead of one per row.
    exec(db, "BEGIN");
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(db, kUpsert, -1, &insert, nullptr);
    // Indexes continue from next, so they never repeat a captured message. On a disk run next is
    // 461 and 9,539 rows are added. Their captured_at is 1,600,000,000 + i.
    for (int i = next; i < kListRows; ++i) {
      BareRow row = bare_row(key, i);
      sqlite3_bind_text(insert, 1, "default", -1, SQLITE_STATIC);
      sqlite3_bind_text(insert, 2, row.message_key.data(), row.message_key.size(), SQLITE_STATIC);
      sqlite3_bind_text(insert, 3, "dom", -1, SQLITE_STATIC);
      sqlite3_bind_int64(insert, 4, 1'600'000'000 + i);
      sqlite3_bind_blob(insert, 5, row.sealed.nonce.data(), row.sealed.nonce.size(), SQLITE_STATIC);
      sqlite3_bind_blob(insert, 6, row.sealed.ciphertext.data(), row.sealed.ciphertext.size(),
                        SQLITE_STATIC);
      if (sqlite3_step(insert) != SQLITE_DONE) fail(sqlite3_errmsg(db));
      sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    exec(db, "COMMIT");
  }
  sqlite3_stmt* select = nullptr;
  sqlite3_prepare_v2(db, kSelect, -1, &select, nullptr);

  // Warm-up; the rows are counted outside the clock.
  const std::size_t listed = Json::parse(list_archive(app, kArchiveListMax, false)).size();
  plain_select_micros(db, select, kArchiveListMax);
  std::vector<double> list_us, select_us;
  // Unlike the capture rounds, each list round always runs the archive before the plain select.
  for (int round = 0; round < kListRounds; ++round) {
    auto start = Clock::now();
    // Only the time counts; the answer is kept just long enough to be produced.
    const std::string answer = list_archive(app, kArchiveListMax, false);
    list_us.push_back(micros_since(start));
    select_us.push_back(plain_select_micros(db, select, kArchiveListMax));
  }
  sqlite3_finalize(select);
  sqlite3_close(db);

  std::printf("%s (%s): list of the newest %zu of %d rows, %d rounds\n", folder.c_str(), kind,
              listed, kListRows, kListRounds);
  std::printf("  %-30s %9s %9s %9s\n", "", "min", "median", "max");
  print_line("archive list with decryption", list_us, "us");
  print_line("plain select", select_us, "us");
  print_ratio("ratio list / select", list_us, select_us);
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::filesystem::path> folders(argv + 1, argv + argc);
  if (folders.empty()) {
    const char* tmp = std::getenv("TMPDIR");
    // An empty TMPDIR is treated as unset.
    folders = {tmp && *tmp ? tmp : "/tmp", "/dev/shm"};
  }
  // Folders are measured one after another; each gets its own home, application and databases.
  for (const auto& folder : folders) run_in(folder);
  return 0;
}
