/*
 * Tests the archive commands and ArchiveState against fixtures with a ready store. The list tests
 * cover ordering, row shape, limit clamping, skipped unreadable rows and the exact bytes of the
 * answer text. Other tests cover refusal of account windows, locked answers, the interactive
 * access request, clear, and the state becoming unavailable. Rows are either captured through the
 * fixture or written straight into the database through RawDb with the fixture's key, so damaged
 * rows can be placed between good ones by captured_at. Skipped rows are checked through the log
 * text and its count.
 */
#include <gtest/gtest.h>

#include "archive_fixture.h"
#include "commands/sent_command.h"
#include "escape_texts.h"
#include "lock/lock_state.h"

using namespace orlenta;
using namespace orlenta::test;

namespace {

// Wall time of the fixture's first capture: a row captured before the clock moves has captured_at
// equal to kStart.
constexpr std::int64_t kStart = 1'700'000'000;

// Lists each row's body, with "?" for a row that has no body field.
std::vector<std::string> bodies(const Json& rows) {
  std::vector<std::string> out;
  for (const auto& r : rows) out.push_back(r.value("body", "?"));
  return out;
}

}  // namespace

// Rows come newest captured_at first, and rows captured in the same second come higher row id
// first. A limit of 0 still answers one row. A negative limit is refused with an error starting
// "invalid args `limit`". A null requestAccess is accepted, while a string is refused.
TEST(ArchiveList, NewestFirstWithTheRowShapeAndLimitClamps) {
  ArchiveFixture f;
  f.ready();
  ArchiveCapture mine = sample_capture("1", "first");
  mine.outgoing = true;
  ASSERT_TRUE(f.capture(mine).ok);
  ASSERT_TRUE(f.capture(sample_capture("2", "same second, higher id")).ok);
  f.fake.clock.advance(std::chrono::seconds(5));
  ASSERT_TRUE(f.capture(sample_capture("3", "newest")).ok);

  Answer all = f.list();
  ASSERT_TRUE(all.ok) << all.error;
  EXPECT_EQ(bodies(all.value), (std::vector<std::string>{"newest", "same second, higher id", "first"}));
  const Json& row = all.value[2];
  std::vector<std::string> keys;
  for (auto& [k, v] : row.items()) keys.push_back(k);
  // The row's keys must come out in exactly this order, not only as this set.
  EXPECT_EQ(keys, (std::vector<std::string>{"row_id", "account_id", "source", "captured_at", "deleted_at",
                                            "chat", "sender", "body", "timestamp", "outgoing"}));
  EXPECT_EQ(row["account_id"], "default");
  EXPECT_TRUE(row["deleted_at"].is_null());
  EXPECT_EQ(row["outgoing"], true);
  EXPECT_EQ(row["captured_at"], kStart);

  EXPECT_EQ(f.list(Json{{"limit", 0}}).value.size(), 1u);
  EXPECT_EQ(f.list(Json{{"limit", 2}}).value.size(), 2u);
  EXPECT_EQ(f.list(Json{{"limit", 1}, {"requestAccess", nullptr}}).value.size(), 1u);
  EXPECT_EQ(f.list(Json{{"limit", -1}}).error.rfind("invalid args `limit`", 0), 0u);
  EXPECT_EQ(f.list(Json{{"limit", 1}, {"requestAccess", "yes"}}).error.rfind("invalid args", 0), 0u);
}

// 1001 rows are written straight into the database, and a limit of 5000 is cut to 1000.
TEST(ArchiveList, AnswersAtMostOneThousandRows) {
  ArchiveFixture f;
  f.ready();
  {
    RawDb db(f.database_path());
    // All 1001 inserts commit once, as one transaction.
    db.exec("BEGIN");
    for (int i = 0; i < 1001; ++i)
      db.insert_sealed(f.key(), std::string("k").append(std::to_string(i)), kStart - i, payload_of("b"));
    db.exec("COMMIT");
  }
  Answer a = f.list(Json{{"limit", 5000}});
  ASSERT_TRUE(a.ok) << a.error;
  EXPECT_EQ(a.value.size(), 1000u);
}

// The list writes its answer as text; the page must receive the very bytes the JSON writer
// would dump for the same rows, around skipped rows too.
TEST(ArchiveList, AnswerTextIsWhatTheJsonWriterWouldDump) {
  ArchiveFixture f;
  f.ready();
  // run_sent_command returns the raw answer text rather than parsed JSON, so byte-level
  // differences show up.
  auto listed_text = [&] { return run_sent_command(f.app, "archive", "archive_list", R"({"limit":1000})"); };
  EXPECT_EQ(listed_text(), "[]");

  const std::vector<std::string>& texts = escape_texts();
  {
    RawDb db(f.database_path());
    // This row and the one added after index 2 hold payloads the reader refuses. Both are skipped,
    // so the remaining rows line up with texts by index and the log counts 2.
    db.insert_sealed(f.key(), "unreadable newest", kStart + 100, "{not json");
    for (std::size_t i = 0; i < texts.size(); ++i) {
      const std::string payload = Json{{"chat", texts[i]}, {"sender", texts[i]}, {"body", texts[i]},
                                       {"timestamp", texts[i]}, {"outgoing", i % 2 == 1}}.dump();
      auto sealed = *archive_crypto::seal(f.key(), payload);
      // The account column holds the text too (up to a NUL, as the raw insert binds it).
      db.insert(texts[i], "k" + std::to_string(i), kStart - static_cast<std::int64_t>(i), sealed.nonce,
                sealed.ciphertext);
      if (i == 2) db.insert_sealed(f.key(), "unreadable between", kStart - 2, "[]");
    }
    // A negative deleted_at on row 1, and a source with quotes and a backslash on row 3, check
    // number and string escaping in the written text.
    db.exec("UPDATE archived_messages SET deleted_at = -7 WHERE message_key = 'k1'");
    db.exec("UPDATE archived_messages SET source = 'a \"quoted\" \\ source' WHERE message_key = 'k3'");
  }

  const std::string text = listed_text();
  const Json rows = Json::parse(text);
  // Dumping the parsed answer must reproduce the text byte for byte.
  EXPECT_EQ(rows.dump(), text);
  ASSERT_EQ(rows.size(), texts.size());
  for (std::size_t i = 0; i < texts.size(); ++i) {
    SCOPED_TRACE(i);
    // c_str() cuts the expected account at the first NUL, matching what the raw insert stored.
    EXPECT_EQ(rows[i]["account_id"], std::string(texts[i].c_str()));
    for (const char* key : {"chat", "sender", "body", "timestamp"}) EXPECT_EQ(rows[i][key], texts[i]) << key;
    EXPECT_EQ(rows[i]["outgoing"], i % 2 == 1);
    EXPECT_EQ(rows[i]["captured_at"], kStart - static_cast<std::int64_t>(i));
  }
  EXPECT_EQ(rows[1]["deleted_at"], -7);
  EXPECT_TRUE(rows[0]["deleted_at"].is_null());
  EXPECT_EQ(rows[3]["source"], "a \"quoted\" \\ source");
  EXPECT_NE(f.log_text().find("archive: skipped 2 unreadable records"), std::string::npos);
}

// Each case inserts one bad row between a newer and an older good row. The list must return just
// the two good bodies, dump without throwing, and log a skip count of 1.
TEST(ArchiveList, DamagedRowsAreSkippedAndCounted) {
  struct Damage {
    const char* name;
    std::function<void(RawDb&, const archive_crypto::Key&)> insert;
  };
  auto sealed_of = [](const archive_crypto::Key& k, const std::string& text) {
    return *archive_crypto::seal(k, text);
  };
  const Damage cases[] = {
      {"one flipped ciphertext byte",
       [&](RawDb& db, const auto& k) {
         auto s = sealed_of(k, payload_of("x"));
         // Changing one ciphertext byte makes the sealed record fail to open with the key.
         s.ciphertext[3] ^= 0x01;
         db.insert("default", "bad", kStart - 1, s.nonce, s.ciphertext);
       }},
      {"flipped tag byte",
       [&](RawDb& db, const auto& k) {
         auto s = sealed_of(k, payload_of("x"));
         s.ciphertext.back() ^= 0x80;
         db.insert("default", "bad", kStart - 1, s.nonce, s.ciphertext);
       }},
      {"ciphertext shorter than a tag",
       [&](RawDb& db, const auto&) { db.insert("default", "bad", kStart - 1, std::string(12, 'n'), "short"); }},
      {"nonce of eleven bytes",
       [&](RawDb& db, const auto& k) {
         auto s = sealed_of(k, payload_of("x"));
         db.insert("default", "bad", kStart - 1, s.nonce.substr(0, 11), s.ciphertext);
       }},
      {"payload that is not JSON",
       [&](RawDb& db, const auto& k) { db.insert_sealed(k, "bad", kStart - 1, "{not json"); }},
      {"payload without outgoing",
       [&](RawDb& db, const auto& k) {
         db.insert_sealed(k, "bad", kStart - 1, R"({"chat":"c","sender":"s","body":"b","timestamp":"t"})");
       }},
      {"payload with a duplicated key",
       [&](RawDb& db, const auto& k) {
         db.insert_sealed(k, "bad", kStart - 1,
                          R"({"chat":"c","sender":"s","body":"b","body":"c","timestamp":"t","outgoing":false})");
       }},
      {"payload with trailing data",
       [&](RawDb& db, const auto& k) { db.insert_sealed(k, "bad", kStart - 1, payload_of("b") + " x"); }},
      {"payload with a number for a text",
       [&](RawDb& db, const auto& k) {
         db.insert_sealed(k, "bad", kStart - 1, R"({"chat":1,"sender":"s","body":"b","timestamp":"t","outgoing":false})");
       }},
      {"payload nested a million deep",
       [&](RawDb& db, const auto& k) {
         // A million brackets probe the nesting bound far past its limit.
         db.insert_sealed(k, "bad", kStart - 1, R"({"chat":)" + std::string(1'000'000, '[') +
                                                    std::string(1'000'000, ']') + "}");
       }},
      {"account column that is not UTF-8",
       [&](RawDb& db, const auto& k) {
         db.insert_sealed(k, "bad", kStart - 1, payload_of("x"));
         // A blob literal cast to TEXT stores those bytes unchanged in the account column.
         db.exec("UPDATE archived_messages SET account_id = CAST(X'64FF' AS TEXT) WHERE message_key = 'bad'");
       }},
      {"source column that is not UTF-8",
       [&](RawDb& db, const auto& k) {
         db.insert_sealed(k, "bad", kStart - 1, payload_of("x"));
         db.exec("UPDATE archived_messages SET source = CAST(X'C0AF' AS TEXT) WHERE message_key = 'bad'");
       }},
      {"another key's ciphertext",
       [&](RawDb& db, const auto&) {
         // Sealed under a key other than the fixture's, so it cannot be opened.
         archive_crypto::Key other{};
         other.fill(7);
         db.insert_sealed(other, "bad", kStart - 1, payload_of("x"));
       }},
      {"nonce stored as text",
       [&](RawDb& db, const auto& k) {
         auto s = sealed_of(k, payload_of("x"));
         db.insert("default", "bad", kStart - 1, s.nonce, s.ciphertext);
         // The nonce becomes a 12-character text value, so its column type is text rather than a
         // blob.
         db.exec("UPDATE archived_messages SET nonce = 'abcdefghijkl' WHERE message_key = 'bad'");
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ArchiveFixture f;
    f.ready();
    {
      RawDb db(f.database_path());
      db.insert_sealed(f.key(), "newer", kStart, payload_of("newer"));
      c.insert(db, f.key());
      db.insert_sealed(f.key(), "older", kStart - 2, payload_of("older"));
    }
    Answer a = f.list();
    ASSERT_TRUE(a.ok) << a.error;
    EXPECT_EQ(bodies(a.value), (std::vector<std::string>{"newer", "older"}));
    EXPECT_NO_THROW(a.value.dump());  // as it goes to the page
    EXPECT_NE(f.log_text().find("archive: skipped 1 unreadable records"), std::string::npos);
  }
}

// bad1 has a 12-byte nonce with 40 bytes of junk, and bad2 a 3-byte nonce. With limit 2 the answer
// is "a" and "b", because skipped rows are not counted toward the limit. With limit 1 the list
// stops after "a", so it never reaches a bad row and logs nothing.
TEST(ArchiveList, SkippedRowsDoNotUseUpTheLimit) {
  ArchiveFixture f;
  f.ready();
  {
    RawDb db(f.database_path());
    db.insert_sealed(f.key(), "a", kStart, payload_of("a"));
    db.insert("default", "bad1", kStart - 1, std::string(12, 'n'), std::string(40, 'c'));
    db.insert("default", "bad2", kStart - 2, std::string(3, 'n'), std::string(40, 'c'));
    db.insert_sealed(f.key(), "b", kStart - 3, payload_of("b"));
    db.insert_sealed(f.key(), "c", kStart - 4, payload_of("c"));
  }
  Answer a = f.list(Json{{"limit", 2}});
  ASSERT_TRUE(a.ok) << a.error;
  EXPECT_EQ(bodies(a.value), (std::vector<std::string>{"a", "b"}));
  EXPECT_NE(f.log_text().find("archive: skipped 2 unreadable records"), std::string::npos);

  // Clears the log, so the next check sees only the second list.
  reset_log();
  EXPECT_EQ(f.list(Json{{"limit", 1}}).value.size(), 1u);
  EXPECT_EQ(f.log_text().find("skipped"), std::string::npos);  // no bad row was reached
}

// Sources starting "wa-" get "forbidden" for every archive command, under the same lock state that
// the next test answers "locked" with. Nothing touches the keyring.
TEST(ArchiveCommands, AccountWindowsAreRefusedBeforeAnythingElse) {
  ArchiveFixture f;
  f.app.lock = std::make_unique<LockState>(false);
  EXPECT_EQ(f.run("wa-default", "archive_list", Json{{"limit", 1}}).error, "forbidden");
  EXPECT_EQ(f.run("wa-default", "archive_status").error, "forbidden");
  EXPECT_EQ(f.run("wa-acct-1", "archive_clear").error, "forbidden");
  EXPECT_TRUE(f.fake.keyring.finds.empty());
}

TEST(ArchiveCommands, LockedApplicationAnswersLocked) {
  ArchiveFixture f;
  f.ready();
  f.app.lock = std::make_unique<LockState>(false);
  EXPECT_EQ(f.list().error, "locked");
  EXPECT_EQ(f.status().error, "locked");
  EXPECT_EQ(f.clear().error, "locked");
  // The settings window is not an account window, so it gets "locked" rather than "forbidden".
  EXPECT_EQ(f.run("settings", "archive_status").error, "locked");
}

// A keyring whose prompt is answered while the application locks itself meanwhile.
struct LockingKeyring : FakeKeyring {
  // Set after the App is built; find dereferences it, so it must be set before any list runs.
  App* app = nullptr;
  // Locks the application and then returns the fake result, so the key is found only after the
  // lock has engaged.
  platform::KeyringResult find(const std::string& s, const std::string& a, bool interactive) override {
    app->lock->lock({});
    return FakeKeyring::find(s, a, interactive);
  }
};

// Builds an App by hand so that its keyring is the locking one. A list with requestAccess true
// must then answer "locked" even though the key was found.
TEST(ArchiveCommands, AListThatEndsAfterTheLockEngagedAnswersLocked) {
  TempHome home;
  FakePlatform fake;
  LockingKeyring keyring;
  // Every part of the Platform is the fake's except the keyring, which is the locking one.
  platform::Platform p{fake.main_thread, fake.windows,   fake.tray,       fake.notifier,
                       fake.shortcut,    fake.autostart, keyring,         fake.biometrics,
                       fake.idle_clock,  fake.workspace, fake.application, fake.clock};
  Runtime runtime(1);
  BlockingPool blocking;
  App app(p, runtime, blocking);
  keyring.app = &app;
  app.archive = std::make_unique<ArchiveState>(fake.clock.monotonic());
  app.lock = std::make_unique<LockState>(true);
  register_archive_commands(app.commands);
  AppFixture helper;
  const Answer answer = run_handler(
      app, helper.call_from("archive", "archive_list", Json{{"limit", 1}, {"requestAccess", true}}));
  EXPECT_FALSE(answer.ok) << "answered rows";
  EXPECT_EQ(answer.error, "locked");
}

// The status reports zero rows and needs_access true without prompting. list and clear without
// requestAccess each refuse with their own text and do not ask the keyring. One list with
// requestAccess true makes a single interactive find, after which a capture raises the count to 1
// and needs_access becomes false.
TEST(ArchiveCommands, AccessRequestOpensInteractivelyAndStatusFollows) {
  ArchiveFixture f;
  f.write_settings(true);
  Answer s = f.status();
  ASSERT_TRUE(s.ok) << s.error;
  EXPECT_EQ(s.value.dump(),
            R"({"count":0,"encrypted":true,"key_store":"system keyring","needs_access":true})");
  EXPECT_EQ(f.list().error, "Keyring access is needed to open the archive.");
  EXPECT_EQ(f.clear().error, "Keyring access is needed to clear the archive.");
  EXPECT_TRUE(f.fake.keyring.finds.empty());  // none of these may prompt

  Answer granted = f.list(Json{{"limit", 1}, {"requestAccess", true}});
  ASSERT_TRUE(granted.ok) << granted.error;
  ASSERT_EQ(f.fake.keyring.finds.size(), 1u);
  EXPECT_TRUE(f.fake.keyring.finds[0].interactive);
  ASSERT_TRUE(f.capture(sample_capture()).ok);
  EXPECT_EQ(f.status().value.dump(),
            R"({"count":1,"encrypted":true,"key_store":"system keyring","needs_access":false})");
}

// clear answers null and empties the archive, later captures are stored and listed again, and the
// marker file is left in place.
TEST(ArchiveCommands, ClearEmptiesTheArchiveAndCapturesGoOn) {
  ArchiveFixture f;
  f.ready();
  ASSERT_TRUE(f.capture(sample_capture("1", "one")).ok);
  ASSERT_TRUE(f.capture(sample_capture("2", "two")).ok);
  Answer cleared = f.clear();
  ASSERT_TRUE(cleared.ok) << cleared.error;
  EXPECT_TRUE(cleared.value.is_null());
  EXPECT_EQ(f.status().value["count"], 0);
  ASSERT_TRUE(f.capture(sample_capture("3", "three")).ok);
  EXPECT_EQ(bodies(f.list().value), std::vector<std::string>{"three"});
  EXPECT_TRUE(std::filesystem::exists(f.marker_path()));
}

// with_lock rethrows whatever the callback throws. A CommandError leaves the state usable, but
// std::bad_alloc leaves both status and capture answering "archive state is unavailable".
TEST(ArchiveState, AnUnexpectedFailureInsideTheLockDisablesTheArchive) {
  ArchiveFixture f;
  f.ready();
  EXPECT_THROW(f.app.archive->with_lock([](ArchiveFields&) -> int { throw CommandError("ordinary"); }),
               CommandError);
  EXPECT_TRUE(f.status().ok);  // an ordinary answer leaves the state usable
  EXPECT_THROW(f.app.archive->with_lock([](ArchiveFields&) -> int { throw std::bad_alloc(); }),
               std::bad_alloc);
  EXPECT_EQ(f.status().error, "archive state is unavailable");
  EXPECT_EQ(f.capture(sample_capture()).error, "archive state is unavailable");
}

// Resetting app.archive leaves commands with no state, and they answer with the same unavailable
// text.
TEST(ArchiveState, CommandsBeforeTheStateIsRegisteredAnswerUnavailable) {
  ArchiveFixture f;
  f.ready();
  f.app.archive.reset();
  EXPECT_EQ(f.status().error, "archive state is unavailable");
  EXPECT_EQ(f.capture(sample_capture()).error, "archive state is unavailable");
}
