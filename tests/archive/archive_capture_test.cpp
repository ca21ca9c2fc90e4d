/*
 * Tests the archive_capture command end to end through ArchiveFixture. The cases cover field
 * limits and the order of checks, caller and argument checks, and what happens with archiving off
 * or the build unapproved. They also cover the fixed-minute rate limit, how repeated captures and
 * deletion marks update a row, digest row keys, sealed content, daily retention, the row cap,
 * locking and concurrent writers. HeldQueue occupies the archive's queue so later captures must
 * wait, LaterAnswers counts answers that arrive after the handler returned, and met_at_once
 * reports only what the handler answers immediately. Each test builds its own fixture, so rate
 * counters, back-off and stored rows never carry over between tests.
 */
#include <atomic>
#include <condition_variable>
#include <future>
#include <mutex>
#include <thread>

#include <gtest/gtest.h>

#include "archive_fixture.h"
#include "commands/sent_command.h"
#include "lock/lock_state.h"

using namespace orlenta;
using namespace orlenta::test;

namespace {

// Builds n copies of unit, so a body's character count and byte count can differ: 16384 copies of
// a two-byte character is 32768 bytes but 16384 characters.
std::string repeat(const std::string& unit, std::size_t n) {
  std::string out;
  for (std::size_t i = 0; i < n; ++i) out += unit;
  return out;
}

// Resumes the search one past each match, so overlapping matches count: "aa" occurs twice in
// "aaa". Tests use it to prove a log line was written exactly once.
std::size_t occurrences(const std::string& text, const std::string& part) {
  std::size_t n = 0;
  for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

// Expected captured_at, deleted_at and retention cutoffs are computed as offsets from it, e.g.
// kStart + 10 after a ten-second advance.
constexpr std::int64_t kStart = 1'700'000'000;  // the fake wall clock's start

// The archive's queue held by work that waits on a peer, which answers only when told.
class HeldQueue {
 public:
  // Posts a task that signals it has started and then blocks until answer(). Waiting for that
  // signal before returning guarantees the task already occupies the queue, so captures posted
  // afterwards line up behind it instead of racing it.
  explicit HeldQueue(App& app) {
    auto started = std::make_shared<std::promise<void>>();
    auto running = started->get_future();
    // The peer's future is turned into a shared_future because that is copyable, which lets the
    // lambda be copied.
    app.archive->queue().post(app.blocking, [started, answered = peer_.get_future().share()] {
      started->set_value();
      answered.wait();
    });
    running.wait();
  }
  // Releases the task even when a test ends early, so the queue's worker is not left blocked at
  // teardown.
  ~HeldQueue() { answer(); }
  // A promise's value can be set only once (a second set_value throws), so the flag makes repeated
  // calls harmless; tests call answer() and the destructor calls it again.
  void answer() {
    if (!answered_) peer_.set_value();
    answered_ = true;
  }

 private:
  std::promise<void> peer_;
  bool answered_ = false;
};

// Answers that arrive after the command has returned.
struct LaterAnswers {
  // Responders may run on the queue's thread, so the count is changed under the mutex and every
  // waiter is woken.
  void add() {
    std::lock_guard lock(mutex);
    ++count;
    arrived.notify_all();
  }
  // Returns false after ten seconds if fewer than n answers came, so a stuck queue fails the test
  // instead of hanging it.
  bool wait_for(int n) {
    std::unique_lock lock(mutex);
    return arrived.wait_for(lock, std::chrono::seconds(10), [&] { return count >= n; });
  }
  std::mutex mutex;
  std::condition_variable arrived;
  int count = 0;
};

// What the capture command answers before it returns: the value or the error text, or
// "waits for its turn" when the call is left to the archive's queue.
std::string met_at_once(ArchiveFixture& f, const ArchiveCapture& r, LaterAnswers* later = nullptr) {
  // Calls the handler directly rather than through run_handler, so a deferred capture is not
  // awaited. The responder only counts late answers into later, if one is given, and ignores their
  // content.
  Call call = f.call_from("wa-default", "archive_capture", Json{{"message", capture_json(r)}});
  call.responder = Responder([later](bool, const std::string&) {
    if (later) later->add();
  });
  try {
    CommandAnswer answer = f.app.commands.find("archive_capture")->handler(f.app, call);
    return answer.is_deferred() ? "waits for its turn" : std::move(answer).text();
  } catch (const CommandError& e) {
    return e.what();
  }
}

}  // namespace

// An empty error means the record must be stored and answer true. Length limits are tested right
// at their edges. A body is measured in characters: 16384 two-byte characters (32768 bytes) pass,
// 16385 do not. Blank checks also treat no-break, ideographic and em spaces as blank, and a
// deletion may have an empty body.
TEST(ArchiveCapture, ValidationTable) {
  struct Case {
    const char* name;
    std::function<void(ArchiveCapture&, std::string& account)> change;
    const char* error;  // empty: stored
  };
  const std::string cyrillic = "ж";  // two UTF-8 bytes, one character
  const Case cases[] = {
      {"plain record", [](auto&, auto&) {}, ""},
      {"id at 512", [](auto& r, auto&) { r.message_id = std::string(512, 'i'); }, ""},
      {"id at 513", [](auto& r, auto&) { r.message_id = std::string(513, 'i'); }, "message id is too long"},
      {"chat at 257", [](auto& r, auto&) { r.chat = std::string(257, 'c'); }, "chat is too long"},
      {"sender at 257", [](auto& r, auto&) { r.sender = std::string(257, 's'); }, "sender is too long"},
      {"body of 16384 two-byte characters", [&](auto& r, auto&) { r.body = repeat(cyrillic, 16384); }, ""},
      {"body of 16385 characters", [&](auto& r, auto&) { r.body = repeat(cyrillic, 16385); },
       "message body is too long"},
      {"timestamp at 129", [](auto& r, auto&) { r.timestamp = std::string(129, 't'); }, "timestamp is too long"},
      {"source in capitals", [](auto& r, auto&) { r.source = "DOM"; }, "unsupported archive source"},
      {"notification source", [](auto& r, auto&) { r.source = "notification"; }, ""},
      {"lengths come before the source",
       [](auto& r, auto&) { r.source = "DOM"; r.sender = std::string(300, 's'); }, "sender is too long"},
      {"blank id", [](auto& r, auto&) { r.message_id = " \t\u00a0\u3000"; }, "message id is required"},
      {"blank body", [](auto& r, auto&) { r.body = "\n\u2003 "; }, "empty messages are not archived"},
      {"blank body of a deletion", [](auto& r, auto&) { r.body = ""; r.deleted = true; }, ""},
      {"account id at 129", [](auto&, auto& account) { account = std::string(129, 'a'); },
       "account id is too long"},
      {"account id at 128", [](auto&, auto& account) { account = std::string(128, 'a'); }, ""},
  };
  // A fresh fixture per case keeps the rate counter and any stored row from one case from
  // affecting the next.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ArchiveFixture f;
    f.ready();
    ArchiveCapture r = sample_capture();
    std::string account = "default";
    c.change(r, account);
    // The account id is the label after "wa-", so 128 'a' characters here give a 128-character
    // account id.
    Answer a = f.capture(r, "wa-" + account);
    // Tests the first character, so an empty error string selects the stored-record branch.
    if (*c.error) {
      EXPECT_FALSE(a.ok);
      EXPECT_EQ(a.error, c.error);
    } else {
      EXPECT_TRUE(a.ok) << a.error;
      EXPECT_EQ(a.value, true);
    }
  }
}

// Only "wa-" windows may capture. Argument decoding errors start with the prefix checked here,
// where rfind from position 0 is a starts-with test.
TEST(ArchiveCapture, CallerSettingsAndArgumentsComeFirst) {
  ArchiveFixture f;
  f.ready();
  EXPECT_EQ(f.capture(sample_capture(), "settings").error, "forbidden");
  EXPECT_EQ(f.capture(sample_capture(), "archive").error, "forbidden");

  Json missing = capture_json(sample_capture());
  // Dropping "deleted" tests a missing field, and setting "outgoing" to a string tests a wrong
  // type.
  missing.erase("deleted");
  Answer a = f.run("wa-default", "archive_capture", Json{{"message", missing}});
  EXPECT_EQ(a.error.rfind("invalid args `message` for command `archive_capture`: ", 0), 0u) << a.error;
  Json wrong = capture_json(sample_capture());
  wrong["outgoing"] = "yes";
  EXPECT_EQ(f.run("wa-default", "archive_capture", Json{{"message", wrong}}).error.rfind("invalid args", 0), 0u);

  // As sent by the page, a repeated key is refused rather than read as the last one.
  std::string sent = Json{{"message", capture_json(sample_capture())}}.dump();
  // A Json object cannot hold a key twice, so the duplicate "body" is spliced into the dumped text
  // before the real one and sent through the raw command path.
  sent.insert(sent.find("\"body\""), R"("body":"first",)");
  EXPECT_EQ(test::run_sent_command(f.app, "wa-default", "archive_capture", sent),
            "invalid args `message` for command `archive_capture`: duplicate field `body`");
  // None of the refused calls above wrote a row.
  EXPECT_EQ(RawDb(f.database_path()).integer("SELECT COUNT(*) FROM archived_messages"), 0);

  // Archiving off: false, even for a record that would fail validation; nothing counted.
  f.write_settings(false);
  ArchiveCapture bad = sample_capture();
  bad.source = "DOM";
  Answer off = f.capture(bad);
  EXPECT_TRUE(off.ok);
  EXPECT_EQ(off.value, false);
  EXPECT_EQ(RawDb(f.database_path()).integer("SELECT COUNT(*) FROM archived_messages"), 0);
}

// Without an approved build, the capture answers false without validating; an empty body would
// otherwise be refused. After approval, a capture 59 seconds after the first failed check still
// answers false without a keyring lookup. At 60 seconds the store opens and the capture is stored.
TEST(ArchiveCapture, WithoutApprovalAnswersFalseQuietlyAndBacksOff) {
  ArchiveFixture f;
  f.write_settings(true);
  ArchiveCapture bad = sample_capture();
  bad.body = "";  // dropped unchecked
  Answer a = f.capture(bad);
  EXPECT_TRUE(a.ok);
  EXPECT_EQ(a.value, false);
  f.approve_build();
  f.fake.clock.advance(std::chrono::seconds(59));
  EXPECT_EQ(f.capture(sample_capture()).value, false);
  EXPECT_TRUE(f.fake.keyring.finds.empty());
  f.fake.clock.advance(std::chrono::seconds(1));
  EXPECT_EQ(f.capture(sample_capture()).value, true);
}

// The first capture starts a window at kStart, and 600 captures fit in it. Captures at +59 s are
// refused, and refused ones do not extend the window. At +60 s the accepted capture opens a new
// window, where 599 more fit before the 601st is refused.
TEST(ArchiveCapture, RateLimitIsSixHundredPerFixedMinute) {
  ArchiveFixture f;
  f.write_settings(true);  // no approval: every capture is counted and answers false
  for (int i = 0; i < 600; ++i) {
    Answer a = f.capture(sample_capture());
    // ASSERT stops at the first failure and names which capture it was.
    ASSERT_TRUE(a.ok) << "capture " << i + 1 << ": " << a.error;
  }
  f.fake.clock.advance(std::chrono::seconds(59));
  EXPECT_EQ(f.capture(sample_capture()).error, "archive capture rate limit exceeded");
  EXPECT_EQ(f.capture(sample_capture()).error, "archive capture rate limit exceeded");
  f.fake.clock.advance(std::chrono::seconds(1));
  EXPECT_TRUE(f.capture(sample_capture()).ok);  // a new window starting at 1
  for (int i = 1; i < 600; ++i) ASSERT_TRUE(f.capture(sample_capture()).ok);
  EXPECT_EQ(f.capture(sample_capture()).error, "archive capture rate limit exceeded");
}

// The same id "m" maps to one row: body and source come from the later capture, while captured_at
// stays at kStart although the update came 100 seconds later.
TEST(ArchiveCapture, UpdateReplacesTheTextAndKeepsTheFirstCaptureTime) {
  ArchiveFixture f;
  f.ready();
  ASSERT_TRUE(f.capture(sample_capture("m", "first")).ok);
  f.fake.clock.advance(std::chrono::seconds(100));
  ArchiveCapture second = sample_capture("m", "second");
  second.source = "notification";
  ASSERT_TRUE(f.capture(second).ok);

  Answer rows = f.list();
  ASSERT_EQ(rows.value.size(), 1u);
  EXPECT_EQ(rows.value[0]["body"], "second");
  EXPECT_EQ(rows.value[0]["source"], "notification");
  EXPECT_EQ(rows.value[0]["captured_at"], kStart);
}

// A deletion for an id never stored answers true and creates no row. Two deletions of "m" at +10 s
// and +20 s keep deleted_at at kStart + 10. Their empty bodies leave the stored text as
// "original".
TEST(ArchiveCapture, DeletionMarksKeepTheTextAndTheFirstDeletionTime) {
  ArchiveFixture f;
  f.ready();
  ArchiveCapture gone = sample_capture("never-seen", "");
  gone.deleted = true;
  EXPECT_EQ(f.capture(gone).value, true);  // nothing to mark, still true
  RawDb db(f.database_path());
  EXPECT_EQ(db.integer("SELECT COUNT(*) FROM archived_messages"), 0);

  ASSERT_TRUE(f.capture(sample_capture("m", "original")).ok);
  ArchiveCapture deletion = sample_capture("m", "");
  deletion.deleted = true;
  f.fake.clock.advance(std::chrono::seconds(10));
  ASSERT_EQ(f.capture(deletion).value, true);
  f.fake.clock.advance(std::chrono::seconds(10));
  ASSERT_EQ(f.capture(deletion).value, true);
  EXPECT_EQ(db.integer("SELECT deleted_at FROM archived_messages"), kStart + 10);

  Answer rows = f.list();
  ASSERT_EQ(rows.value.size(), 1u);
  EXPECT_EQ(rows.value[0]["body"], "original");
  EXPECT_EQ(rows.value[0]["deleted_at"], kStart + 10);

  // A later ordinary capture replaces the text and keeps the mark.
  ASSERT_TRUE(f.capture(sample_capture("m", "restored")).ok);
  rows = f.list();
  EXPECT_EQ(rows.value[0]["body"], "restored");
  EXPECT_EQ(rows.value[0]["deleted_at"], kStart + 10);
}

// Four captures give three rows. "a" and " a" differ because the id is not trimmed, acct-2 has its
// own "a", and repeating that capture updates rather than adds.
TEST(ArchiveCapture, RowIdentityIsAccountPlusUntrimmedId) {
  ArchiveFixture f;
  f.ready();
  ASSERT_TRUE(f.capture(sample_capture("a")).ok);
  ASSERT_TRUE(f.capture(sample_capture(" a")).ok);
  ASSERT_TRUE(f.capture(sample_capture("a"), "wa-acct-2").ok);
  ASSERT_TRUE(f.capture(sample_capture("a"), "wa-acct-2").ok);
  RawDb db(f.database_path());
  EXPECT_EQ(db.integer("SELECT COUNT(*) FROM archived_messages"), 3);
  EXPECT_EQ(db.integer("SELECT COUNT(*) FROM archived_messages WHERE account_id = 'acct-2'"), 1);
  // The key is a digest under the archive key; the id itself is not stored.
  const std::string expected = archive_message_key(f.key(), "default", "a");
  // The stored key is a 64-character digest computed from the archive key, account and id.
  EXPECT_EQ(expected.size(), 64u);
  EXPECT_EQ(db.integer("SELECT COUNT(*) FROM archived_messages WHERE message_key = '" + expected + "'"), 1);
}

// Two captures of the same record must use different 12-byte nonces. The ciphertext must not
// contain the plaintext. Opening it gives only chat, sender, body, timestamp and outgoing; id,
// source and deletion state are not inside.
TEST(ArchiveCapture, StoredContentIsEncryptedWithAFreshNonceEachTime) {
  ArchiveFixture f;
  f.ready();
  ArchiveCapture r = sample_capture("m", "a secret word");
  ASSERT_TRUE(f.capture(r).ok);
  RawDb db(f.database_path());
  const std::string nonce1 = db.blob("SELECT nonce FROM archived_messages");
  const std::string sealed1 = db.blob("SELECT ciphertext FROM archived_messages");
  ASSERT_TRUE(f.capture(r).ok);
  const std::string nonce2 = db.blob("SELECT nonce FROM archived_messages");
  EXPECT_EQ(nonce1.size(), 12u);
  EXPECT_NE(nonce1, nonce2);
  EXPECT_EQ(sealed1.find("secret"), std::string::npos);
  EXPECT_EQ(archive_crypto::open(f.key(), nonce1, sealed1),
            R"({"chat":"Family","sender":"Ana","body":"a secret word","timestamp":"[10:01, 3/4/2026] Ana:","outgoing":false})");
}

// With 30 days, the cutoff is kStart − 2,592,000. A row exactly at the cutoff is kept and one a
// second older is removed on the first capture. A later capture the same UTC day removes nothing,
// and the pass runs again once the clock crosses midnight UTC.
TEST(ArchiveCapture, RetentionRunsOncePerDayAtItsBoundary) {
  ArchiveFixture f;
  f.approve_build();
  f.write_settings(true, 30);
  // Status opens the store, creating the schema and the key, before rows are inserted directly.
  ASSERT_TRUE(f.status().ok);  // opens the store, creates the schema
  const std::int64_t cutoff = kStart - 30 * 86400;
  {
    RawDb db(f.database_path());
    db.insert_sealed(f.key(), "at-cutoff", cutoff, payload_of("kept"));
    db.insert_sealed(f.key(), "before-cutoff", cutoff - 1, payload_of("gone"));
  }
  ASSERT_TRUE(f.capture(sample_capture("today")).ok);
  RawDb db(f.database_path());
  EXPECT_EQ(db.integer("SELECT COUNT(*) FROM archived_messages WHERE message_key = 'at-cutoff'"), 1);
  EXPECT_EQ(db.integer("SELECT COUNT(*) FROM archived_messages WHERE message_key = 'before-cutoff'"), 0);

  // Same day: no second pass.
  db.insert_sealed(f.key(), "old-again", cutoff - 100, payload_of("x"));
  ASSERT_TRUE(f.capture(sample_capture("later today")).ok);
  EXPECT_EQ(db.integer("SELECT COUNT(*) FROM archived_messages WHERE message_key = 'old-again'"), 1);

  // Next UTC day: the pass runs again.
  const std::int64_t next_day = (kStart / 86400 + 1) * 86400;
  f.fake.clock.advance(std::chrono::seconds(next_day - kStart));
  ASSERT_TRUE(f.capture(sample_capture("tomorrow")).ok);
  EXPECT_EQ(db.integer("SELECT COUNT(*) FROM archived_messages WHERE message_key = 'old-again'"), 0);
}

// 2 + 49,999 = 50,001 rows are inserted, all within the 3650-day retention. The first capture
// removes exactly one: of the two rows tied at the oldest time, the one with the lower id. The new
// row brings the count back to 50,001.
TEST(ArchiveCapture, RowCapKeepsTheNewestFiftyThousandWithTiesToTheHigherId) {
  ArchiveFixture f;
  f.approve_build();
  f.write_settings(true, 3650);
  ASSERT_TRUE(f.status().ok);
  {
    RawDb db(f.database_path());
    // One transaction for about fifty thousand inserts avoids a commit per row.
    db.exec("BEGIN");
    // Two rows share the oldest time; the one with the higher id must survive.
    db.insert("default", "oldest-low-id", kStart - 1000, std::string(12, 'n'), std::string(20, 'c'));
    db.insert("default", "oldest-high-id", kStart - 1000, std::string(12, 'n'), std::string(20, 'c'));
    for (int i = 0; i < 49'999; ++i)
      db.insert("default", std::string("k").append(std::to_string(i)), kStart - 999 + i % 500, std::string(12, 'n'),
                std::string(20, 'c'));
    db.exec("COMMIT");
  }
  ASSERT_TRUE(f.capture(sample_capture("new")).ok);  // first capture after the open
  RawDb db(f.database_path());
  EXPECT_EQ(db.integer("SELECT COUNT(*) FROM archived_messages"), 50'001);  // 50,000 + the new row
  EXPECT_EQ(db.integer("SELECT COUNT(*) FROM archived_messages WHERE message_key = 'oldest-low-id'"), 0);
  EXPECT_EQ(db.integer("SELECT COUNT(*) FROM archived_messages WHERE message_key = 'oldest-high-id'"), 1);
}

// With the lock state constructed as false, status refuses with "locked" while capture still
// stores.
TEST(ArchiveCapture, GoesOnWhileTheApplicationIsLocked) {
  ArchiveFixture f;
  f.ready();
  f.app.lock = std::make_unique<LockState>(false);
  EXPECT_EQ(f.capture(sample_capture()).value, true);
  EXPECT_EQ(f.status().error, "locked");
}

// Four threads each capture ids 0–49 under their own account, so equal ids do not collide and all
// 200 rows must exist.
TEST(ArchiveCapture, CapturesFromSeveralWindowsAtOnceAllLand) {
  ArchiveFixture f;
  f.ready();
  std::vector<std::thread> windows;
  std::atomic<int> failures{0};
  for (int w = 0; w < 4; ++w)
    windows.emplace_back([&, w] {
      for (int i = 0; i < 50; ++i)
        if (!f.capture(sample_capture(std::to_string(i), "text " + std::to_string(i)),
                       "wa-acct-" + std::to_string(w)).ok)
          ++failures;
    });
  for (auto& t : windows) t.join();
  EXPECT_EQ(failures, 0);
  EXPECT_EQ(RawDb(f.database_path()).integer("SELECT COUNT(*) FROM archived_messages"), 200);
  EXPECT_EQ(f.status().value["count"], 200);
}

// Archiving is on but the build is unapproved. Length checks still refuse immediately, without
// queuing, while a record within the limits is deferred. The cases fix the check order: the id
// before every other field, and the body before the timestamp.
TEST(ArchiveCapture, OverLongCapturesAreRefusedBeforeTheyWait) {
  ArchiveFixture f;
  f.write_settings(true);
  HeldQueue held(f.app);
  LaterAnswers later;
  EXPECT_EQ(met_at_once(f, sample_capture(), &later), "waits for its turn");
  struct Case {
    const char* name;
    std::function<void(ArchiveCapture&)> change;
    const char* error;
  };
  const Case cases[] = {
      {"id at 513", [](auto& r) { r.message_id = std::string(513, 'i'); }, "message id is too long"},
      {"chat at 257", [](auto& r) { r.chat = std::string(257, 'c'); }, "chat is too long"},
      {"sender at 257", [](auto& r) { r.sender = std::string(257, 's'); }, "sender is too long"},
      {"body of 8 MiB", [](auto& r) { r.body = std::string(8 << 20, 'b'); }, "message body is too long"},
      {"timestamp at 129", [](auto& r) { r.timestamp = std::string(129, 't'); }, "timestamp is too long"},
      {"body and timestamp: the body first",
       [](auto& r) { r.timestamp = std::string(129, 't'); r.body = std::string(16385, 'b'); },
       "message body is too long"},
      {"every field: the id first",
       [](auto& r) {
         r.message_id = std::string(513, 'i');
         r.chat = r.sender = r.timestamp = r.body = std::string(16385, 'x');
       },
       "message id is too long"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ArchiveCapture r = sample_capture();
    c.change(r);
    EXPECT_EQ(met_at_once(f, r), c.error);
  }
  // Exactly one task waiting proves none of the refused captures was queued.
  EXPECT_EQ(f.app.archive->queue().waiting(), 1u) << "only the capture within the limits waits";

  // Archiving off still answers false first.
  f.write_settings(false);
  ArchiveCapture long_body = sample_capture();
  long_body.body = std::string(16385, 'b');
  // Archiving off answers "false" immediately, before the over-long body is checked.
  EXPECT_EQ(met_at_once(f, long_body), "false");
  // Releasing the held task lets the one deferred capture run and send its late answer.
  held.answer();
  EXPECT_TRUE(later.wait_for(1));
}

// ArchiveState is built with a callback that counts each time the queue gives its memory back.
// Each of 300 maximal captures either waits or is answered "false" immediately once the byte bound
// is reached. The tests then check the bound, a single "full" log line, release of held bytes
// after draining, exactly one memory return, and a log line giving the number dropped.
TEST(ArchiveCapture, TheBacklogIsBoundedInBytesUntilWhatWaitsHasRunAndItsMemoryGoesBackOnceItDrained) {
  std::atomic<int> memory_returned{0};
  ArchiveFixture f;
  // Replaced before settings are written and before HeldQueue posts, so the queue being held and
  // measured is this state's.
  f.app.archive = std::make_unique<ArchiveState>(f.fake.clock.monotonic(), [&] { ++memory_returned; });
  f.write_settings(true);  // no approval: each capture that runs answers false
  HeldQueue held(f.app);
  // The longest body the limit allows, in four-byte characters: 64 KiB each.
  const ArchiveCapture longest = sample_capture("msg", repeat("\U0001D11E", 16384));
  LaterAnswers later;
  int waiting = 0, dropped = 0;
  for (int i = 0; i < 300; ++i) {
    const std::string met = met_at_once(f, longest, &later);
    if (met == "waits for its turn") ++waiting;
    else if (met == "false") ++dropped;
    else ADD_FAILURE() << met;
  }
  // Far fewer than the count bound: each waiting capture counts its 64 KiB body and little more.
  const SerialQueue& queue = f.app.archive->queue();
  // Each waiting capture counts between 64 KiB and 66 KiB, so the count of waiting captures must
  // fall between the two quotients.
  EXPECT_GE(waiting, static_cast<int>(kCaptureBacklog.bytes / (66 << 10)));
  EXPECT_LE(waiting, static_cast<int>(kCaptureBacklog.bytes / (64 << 10)));
  EXPECT_EQ(waiting + dropped, 300);
  EXPECT_LE(queue.held_bytes(), kCaptureBacklog.bytes);
  // Only the first drop is logged here, however many followed it.
  EXPECT_EQ(occurrences(f.log_text(), "archive: the capture backlog is full"), 1u);

  // Once the queued captures have run, their bytes no longer count: the next one waits its
  // (short) turn again.
  held.answer();
  // Every queued capture must answer before its bytes can be expected to be released.
  ASSERT_TRUE(later.wait_for(waiting));
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  // Held bytes may still be counted just after the last answer, so this polls for up to ten
  // seconds.
  while (queue.held_bytes() > 0 && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_EQ(queue.held_bytes(), 0u);
  // The drained backlog held far more than kReturnMemoryAfterBacklog: its memory goes back,
  // once (the queue tells of its draining right after the last capture's bytes stop counting).
  while (memory_returned == 0 && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_EQ(memory_returned, 1);
  // With the backlog drained, a maximal capture waits again instead of being dropped.
  EXPECT_EQ(met_at_once(f, longest, &later), "waits for its turn");
  ASSERT_TRUE(later.wait_for(waiting + 1));
  // The count of dropped captures is logged once, and its number must match what this test
  // counted.
  EXPECT_EQ(occurrences(f.log_text(), "archive: " + std::to_string(dropped) +
                                          " captures were dropped while the backlog was full"),
            1u);
}
