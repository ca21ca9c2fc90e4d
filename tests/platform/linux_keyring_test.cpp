/*
 * Tests the Secret Service keyring wrapper against real gnome-keyring-daemon instances on a
 * private session bus, against a service that never answers, and against a bus with no service at
 * all. The fixture helpers bypass the wrapper and use libsecret directly to lock and inspect the
 * default collection, so the wrapper's own answers can be checked against the daemon's real state.
 * Other tests pin the readable status texts and the bounded waits, which must tell a late answer
 * apart from a call that was cut off.
 */
#include "linux/linux_keyring.h"

#include <gtest/gtest.h>
#include <libsecret/secret.h>

#include <filesystem>

#include "session_services.h"

namespace orlenta::linux_platform {
namespace {

using platform::KeyringStatus;
using test::ChildProcess;

// Each test gets its own gnome-keyring-daemon in a throwaway home.
class LinuxKeyringTest : public ::testing::Test {
 protected:
  // Runs once per suite, so every test in it shares one private session bus while each still gets
  // its own daemon.
  static void SetUpTestSuite() { test::use_private_session_bus(); }

  void SetUp() override { daemon_ = std::make_unique<test::KeyringDaemon>(); }

  void TearDown() override {
    secret_service_disconnect();  // the next test talks to a new daemon
    daemon_.reset();
  }

  // Resolves the default alias to a collection with errors ignored; the result is null when the
  // lookup fails, and the caller owns the returned reference and must unref it.
  static SecretCollection* default_collection() {
    SecretService* service = secret_service_get_sync(SECRET_SERVICE_NONE, nullptr, nullptr);
    SecretCollection* collection = secret_collection_for_alias_sync(
        service, SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE, nullptr, nullptr);
    g_object_unref(service);
    return collection;
  }

  // Locks the collection through the service, as a user locking the keyring would; an ASSERT here
  // only leaves this helper, so callers check default_collection_locked afterwards.
  static void lock_default_collection() {
    SecretService* service = secret_service_get_sync(SECRET_SERVICE_NONE, nullptr, nullptr);
    SecretCollection* collection = default_collection();
    ASSERT_NE(collection, nullptr);
    GList* objects = g_list_append(nullptr, collection);
    secret_service_lock_sync(service, objects, nullptr, nullptr, nullptr);
    g_list_free(objects);
    g_object_unref(collection);
    g_object_unref(service);
  }

  // A missing collection reads as unlocked; refresh is asked for before the locked flag is read.
  static bool default_collection_locked() {
    SecretCollection* collection = default_collection();
    if (!collection) return false;
    secret_collection_refresh(collection);
    const bool locked = secret_collection_get_locked(collection);
    g_object_unref(collection);
    return locked;
  }

  // keyring_ is declared before daemon_, so it is built before the daemon and destroyed after it.
  LinuxKeyring keyring_;
  std::unique_ptr<test::KeyringDaemon> daemon_;
};

TEST_F(LinuxKeyringTest, StoresAndFindsABinarySecret) {
  // Sixteen bytes with embedded zeros and 0xff; the length argument keeps everything after the
  // first zero byte, which a plain C-string constructor would drop.
  const std::string key("\x00\x01\xff\x7f secret\x00tail", 16);
  ASSERT_EQ(key.size(), 16u);
  // The last argument says whether a prompt is allowed; this add and the find below run without
  // one.
  const auto added = keyring_.add("com.tovan.orlentaarchive", "message-archive-aes256-key", key, false);
  ASSERT_EQ(added.status, KeyringStatus::Success) << added.message;

  const auto found = keyring_.find("com.tovan.orlentaarchive", "message-archive-aes256-key", false);
  ASSERT_EQ(found.status, KeyringStatus::Success) << found.message;
  EXPECT_EQ(found.secret, key);

  // Another account of the same service is a different item; adding again replaces.
  EXPECT_EQ(keyring_.find("com.tovan.orlentaarchive", "other", false).status, KeyringStatus::NotFound);
  // Adding under the same service and account replaces the stored secret, so the next find reads
  // "second".
  ASSERT_EQ(keyring_.add("com.tovan.orlentaarchive", "message-archive-aes256-key", "second", true).status,
            KeyringStatus::Success);
  EXPECT_EQ(keyring_.find("com.tovan.orlentaarchive", "message-archive-aes256-key", true).secret, "second");
}

TEST_F(LinuxKeyringTest, MissingItemIsNotFound) {
  // An absent item is NotFound whether or not prompting is allowed.
  for (bool interactive : {false, true}) {
    const auto found = keyring_.find("com.tovan.orlentaarchive", "absent", interactive);
    EXPECT_EQ(found.status, KeyringStatus::NotFound) << interactive;
    EXPECT_EQ(keyring_.status_text(found), "the item could not be found in the keyring");
  }
}

TEST_F(LinuxKeyringTest, LockedCollectionWithoutInteractionIsNeverUnlocked) {
  ASSERT_EQ(keyring_.add("com.tovan.orlentaarchive", "message-archive-aes256-key", "k", false).status,
            KeyringStatus::Success);
  // The item is added first, so the locked collection really holds it.
  lock_default_collection();
  ASSERT_TRUE(default_collection_locked());

  const auto found = keyring_.find("com.tovan.orlentaarchive", "message-archive-aes256-key", false);
  EXPECT_EQ(found.status, KeyringStatus::InteractionNotAllowed);
  EXPECT_TRUE(found.secret.empty());
  EXPECT_EQ(keyring_.status_text(found), "the keyring is locked and user interaction is not allowed");
  // An item the search cannot see in the locked collection must not read as missing.
  EXPECT_EQ(keyring_.find("com.tovan.orlentaarchive", "absent", false).status,
            KeyringStatus::InteractionNotAllowed);
  // Adding into the locked collection is refused the same way, and the collection is still locked
  // afterwards.
  EXPECT_EQ(keyring_.add("com.tovan.orlentaarchive", "another", "k2", false).status,
            KeyringStatus::InteractionNotAllowed);
  EXPECT_TRUE(default_collection_locked());
}

TEST_F(LinuxKeyringTest, StatusTextsAreReadable) {
  using platform::KeyringResult;
  // The fields are status, secret and message. Other shows the message as it is, or "keyring
  // error" when the message is empty; AuthFailed prefixes it.
  EXPECT_EQ(keyring_.status_text({KeyringStatus::UserCanceled, {}, {}}),
            "the keyring request was canceled by the user");
  EXPECT_EQ(keyring_.status_text({KeyringStatus::Other, {}, "The name is not activatable"}),
            "The name is not activatable");
  EXPECT_EQ(keyring_.status_text({KeyringStatus::Other, {}, {}}), "keyring error");
  EXPECT_EQ(keyring_.status_text({KeyringStatus::AuthFailed, {}, "denied"}),
            "the keyring refused access: denied");
}

// A keyring that takes every call and never answers: each operation ends at its wait,
// without interaction as no access, with it as a failure whose text says so; once a keyring
// answers again, the same object works (nothing of the silent one is kept).
TEST(SilentKeyring, EachOperationEndsAtItsWaitAndALaterOneWorksOnceTheKeyringAnswers) {
  using namespace std::chrono_literals;
  test::use_private_session_bus();
  // The two waits are the bounds for calls without and with a prompt: 1 s and 2 s in the cases
  // below.
  LinuxKeyring keyring(KeyringWaits{1s, 2s});
  auto silent = std::make_unique<test::SilentSecretService>();
  struct Case {
    const char* what;
    bool add;
    bool interactive;
    KeyringStatus status;
    std::chrono::seconds wait;
  };
  const Case cases[] = {
      {"find without interaction", false, false, KeyringStatus::InteractionNotAllowed, 1s},
      {"add without interaction", true, false, KeyringStatus::InteractionNotAllowed, 1s},
      {"find with a prompt", false, true, KeyringStatus::Other, 2s},
      {"add with a prompt", true, true, KeyringStatus::Other, 2s},
  };
  for (const auto& c : cases) {
    const auto start = std::chrono::steady_clock::now();
    const auto result = c.add ? keyring.add("com.tovan.orlentaarchive", "key", "secret", c.interactive)
                              : keyring.find("com.tovan.orlentaarchive", "key", c.interactive);
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(result.status, c.status) << c.what << ": " << result.message;
    // The call has to last at least its bound and end within 2 s after it, so it neither gives up
    // early nor hangs.
    EXPECT_GE(took, c.wait) << c.what;
    EXPECT_LT(took, c.wait + 2s) << c.what;
    if (c.interactive) {
      EXPECT_EQ(keyring.status_text(result),
                "the keyring did not answer within " + std::to_string(c.wait.count()) + " seconds");
    }
  }
  // A non-empty end() is taken as proof that the calls reached the silent service and did not fail
  // before the bus.
  EXPECT_FALSE(silent->end().empty()) << "the operations reached the silent keyring";
  // The silent service is torn down before a real daemon takes the bus.
  silent.reset();

  {
    // The same keyring object now works against the answering daemon.
    test::KeyringDaemon answering;
    ASSERT_EQ(keyring.add("com.tovan.orlentaarchive", "key", "secret", false).status, KeyringStatus::Success);
    const auto found = keyring.find("com.tovan.orlentaarchive", "key", false);
    EXPECT_EQ(found.status, KeyringStatus::Success) << found.message;
    EXPECT_EQ(found.secret, "secret");
  }
  // Drops libsecret's cached service, so later tests do not talk to the daemon that is now gone.
  secret_service_disconnect();
}

// An operation's own answer is taken, also one that came in just as the bound passed (the
// deadline had fired, but the call was done); only a call that the bound cut off, ending
// cancelled, counts as a keyring that did not answer.
TEST(KeyringDeadline, AnAnswerAtTheBoundIsTakenAndOnlyACutOffCallIsSilence) {
  using namespace std::chrono_literals;
  using platform::KeyringResult;
  // Builds a call that spins until its cancellable fires and then returns its answer anyway: an
  // operation that finishes exactly as the bound passes.
  auto at_the_bound = [](KeyringResult answer) {
    return [answer](GCancellable* cancellable) {
      while (!g_cancellable_is_cancelled(cancellable)) g_usleep(1000);
      return answer;
    };
  };
  // This object is only used for status_text.
  LinuxKeyring keyring;
  // With a 50 ms bound, the Success answer that came back after the cancel is still taken, secret
  // included.
  const auto taken = bounded_keyring_call(50ms, false, at_the_bound({KeyringStatus::Success, "key", {}}));
  EXPECT_EQ(taken.status, KeyringStatus::Success);
  EXPECT_EQ(taken.secret, "key");
  const auto refused = bounded_keyring_call(50ms, false, at_the_bound({KeyringStatus::AuthFailed, {}, "no"}));
  EXPECT_EQ(refused.status, KeyringStatus::AuthFailed);
  // A cancelled result is read as silence and shown as the bound passing, here 1 second.
  const auto cut_off = bounded_keyring_call(
      1s, true, at_the_bound({KeyringStatus::UserCanceled, {}, "Operation was cancelled"}));
  EXPECT_EQ(keyring.status_text(cut_off), "the keyring did not answer within 1 seconds");
}

// Without any Secret Service on the bus the failure says so in words.
TEST(NoKeyringService, IsNamedInWords) {
  test::use_private_session_bus();
  // Clears any service cached from an earlier bus, so the lookup sees this empty bus.
  secret_service_disconnect();
  LinuxKeyring keyring;
  for (const bool interactive : {false, true}) {
    const auto found = keyring.find("com.tovan.orlentaarchive", "message-archive-aes256-key", interactive);
    EXPECT_EQ(keyring.status_text(found),
              "no keyring service is running (nothing on the session bus offers the Secret Service)")
        << found.message;
  }
}

}  // namespace
}  // namespace orlenta::linux_platform
