#include <gtest/gtest.h>

#include <latch>
#include <set>
#include <thread>

#include "archive_fixture.h"

using namespace orlenta;
using namespace orlenta::test;

namespace {

constexpr std::int64_t kStart = 1'700'000'000;  // the fake wall clock's start

std::vector<std::string> bodies(const Json& rows) {
  std::vector<std::string> out;
  for (const auto& r : rows) out.push_back(r.value("body", "?"));
  return out;
}

}  // namespace

// The open archive keeps its statements prepared; each use must still see the file as it
// is now and must leave nothing open that would hold other writers back.
TEST(ArchiveStatements, AKeptStatementSeesRowsWrittenBetweenCalls) {
  ArchiveFixture f;
  f.ready();
  ASSERT_TRUE(f.capture(sample_capture("1", "one")).ok);
  EXPECT_EQ(bodies(f.list().value), std::vector<std::string>{"one"});
  EXPECT_EQ(f.status().value["count"], 1);

  RawDb db(f.database_path());
  db.insert_sealed(f.key(), "from-elsewhere", kStart + 10, payload_of("two"));
  EXPECT_EQ(bodies(f.list().value), (std::vector<std::string>{"two", "one"}));
  EXPECT_EQ(f.status().value["count"], 2);

  // A list that stops before the last row must not keep the file locked.
  EXPECT_EQ(bodies(f.list(Json{{"limit", 1}}).value), std::vector<std::string>{"two"});
  db.exec("PRAGMA busy_timeout = 0");
  db.insert_sealed(f.key(), "while-idle", kStart + 20, payload_of("three"));
  ASSERT_TRUE(f.capture(sample_capture("1", "one, edited")).ok);
  EXPECT_EQ(bodies(f.list().value), (std::vector<std::string>{"three", "two", "one, edited"}));

  // Clearing rebuilds the file, which SQLite refuses while any statement is still running.
  EXPECT_EQ(f.list(Json{{"limit", 1}}).value.size(), 1u);
  Answer cleared = f.clear();
  ASSERT_TRUE(cleared.ok) << cleared.error;
  EXPECT_EQ(f.status().value["count"], 0);
  ASSERT_TRUE(f.capture(sample_capture("4", "four")).ok);
  EXPECT_EQ(bodies(f.list().value), std::vector<std::string>{"four"});
}

TEST(ArchiveCipher, TwoThreadsCapturingAtOnceUseContextsOfTheirOwn) {
  ArchiveFixture f;
  f.ready();
  constexpr int kEach = 150;
  std::latch start(2);
  const void* context[2] = {};
  bool stable[2] = {true, true};
  int failures[2] = {};
  auto work = [&](int t) {
    // Each thread also seals and opens under a key of its own between captures, so a
    // context shared with the other thread would mix the two keys' states.
    archive_crypto::Key own{};
    own.fill(static_cast<std::uint8_t>(t + 1));
    start.arrive_and_wait();
    context[t] = archive_crypto::this_thread_cipher_context();
    for (int i = 0; i < kEach; ++i) {
      const std::string body = "thread " + std::to_string(t) + " message " + std::to_string(i);
      if (!f.capture(sample_capture(std::to_string(t) + "-" + std::to_string(i), body)).ok) ++failures[t];
      auto sealed = archive_crypto::seal(own, body);
      if (!sealed || archive_crypto::open(own, sealed->nonce, sealed->ciphertext) != body) ++failures[t];
      stable[t] = stable[t] && archive_crypto::this_thread_cipher_context() == context[t];
    }
  };
  std::thread first(work, 0), second(work, 1);
  first.join();
  second.join();

  EXPECT_EQ(failures[0], 0);
  EXPECT_EQ(failures[1], 0);
  ASSERT_NE(context[0], nullptr);
  EXPECT_NE(context[0], context[1]);
  EXPECT_NE(context[0], archive_crypto::this_thread_cipher_context());
  EXPECT_TRUE(stable[0]);
  EXPECT_TRUE(stable[1]);
  Json rows = f.list().value;
  ASSERT_EQ(rows.size(), 2u * kEach);
  std::set<std::string> seen;
  for (const auto& body : bodies(rows)) seen.insert(body);
  EXPECT_EQ(seen.size(), 2u * kEach);
  EXPECT_TRUE(seen.count("thread 1 message 149"));
}
