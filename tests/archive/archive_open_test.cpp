#include <sys/stat.h>

#include <gtest/gtest.h>

#include <ostream>

#include "archive/crypto.h"
#include "archive_fixture.h"

using namespace orlenta;
using namespace orlenta::test;
using platform::KeyringStatus;

namespace {

// What the test writes as the marker before the open: nothing, the current build digest, that
// digest with its first byte changed, or the digest with one byte appended.
enum class Marker { None, Current, Stale, TooLong };
// Which keyring item exists before the open: none, 32 bytes, or 31 bytes; the Store branch
// requires a 32-byte item afterwards, so the Short item can never lead to Store.
enum class Item { None, Good, Short };
// Store expects a non-null store; NoAccess expects null with no exception and last_denied_open
// set; Error expects a CommandError whose text equals the row's error.
enum class Outcome { Store, NoAccess, Error };

// One table row; find_status and add_status are copied onto the fake keyring before
// ensure_store_open runs.
struct OpenCase {
  const char* name;
  bool interactive;
  Marker marker;
  Item item;
  KeyringStatus find_status;
  KeyringStatus add_status;
  Outcome outcome;
  const char* error;   // with Outcome::Error
  bool keyring_asked;  // whether the keyring was consulted at all
};

// Short aliases that keep each table row on one line.
constexpr auto OK = KeyringStatus::Success;
constexpr auto NO_UI = KeyringStatus::InteractionNotAllowed;

// In background mode, every keyring failure and the wrong-length key end as NoAccess with an empty
// error. In interactive mode the same failures end as Error with a text. For example, "background,
// add fails" and "interactive add fails" differ only in the interactive flag. Background rows
// whose marker is not Current expect the keyring never to be asked, while interactive rows ask it
// whatever the marker holds.
const OpenCase kOpenCases[] = {
    {"background without marker", false, Marker::None, Item::Good, OK, OK, Outcome::NoAccess, "", false},
    {"background with stale marker", false, Marker::Stale, Item::Good, OK, OK, Outcome::NoAccess, "", false},
    {"background with overlong marker", false, Marker::TooLong, Item::Good, OK, OK, Outcome::NoAccess, "", false},
    {"background approved, key found", false, Marker::Current, Item::Good, OK, OK, Outcome::Store, "", true},
    {"background approved, key made", false, Marker::Current, Item::None, OK, OK, Outcome::Store, "", true},
    {"background, keyring locked", false, Marker::Current, Item::Good, NO_UI, OK, Outcome::NoAccess, "", true},
    {"background, auth failed", false, Marker::Current, Item::Good, KeyringStatus::AuthFailed, OK, Outcome::NoAccess, "", true},
    {"background, user cancelled", false, Marker::Current, Item::Good, KeyringStatus::UserCanceled, OK, Outcome::NoAccess, "", true},
    // Without interaction every keyring failure is no access, so the back-off spares it.
    {"background, read fails", false, Marker::Current, Item::Good, KeyringStatus::Other, OK, Outcome::NoAccess, "", true},
    {"background, add refused", false, Marker::Current, Item::None, OK, NO_UI, Outcome::NoAccess, "", true},
    {"background, add fails", false, Marker::Current, Item::None, OK, KeyringStatus::Other, Outcome::NoAccess, "", true},
    {"background, key of wrong length", false, Marker::Current, Item::Short, OK, OK, Outcome::NoAccess, "", true},
    {"interactive, key of wrong length", true, Marker::Current, Item::Short, OK, OK, Outcome::Error,
     "the archive key in the system keyring has an invalid length", true},
    {"interactive read fails", true, Marker::Current, Item::Good, KeyringStatus::Other, OK, Outcome::Error,
     "could not read the archive key from the system keyring: find failed", true},
    {"interactive add fails", true, Marker::Current, Item::None, OK, KeyringStatus::Other, Outcome::Error,
     "could not add the archive key in the system keyring: add failed", true},
    {"interactive ignores the marker", true, Marker::None, Item::Good, OK, OK, Outcome::Store, "", true},
    {"interactive makes the key", true, Marker::Stale, Item::None, OK, OK, Outcome::Store, "", true},
    {"interactive refusal is an error", true, Marker::Current, Item::Good, NO_UI, OK, Outcome::Error,
     "could not read the archive key from the system keyring: find failed", true},
    {"interactive cancel on add is an error", true, Marker::None, Item::None, OK, KeyringStatus::UserCanceled,
     Outcome::Error, "could not add the archive key in the system keyring: add failed", true},
};

// A failing case is named by its row, not dumped as bytes.
void PrintTo(const OpenCase& c, std::ostream* os) { *os << '"' << c.name << '"'; }

// Empty parameterised fixture; all setup happens inside the test body, so each row starts from its
// own ArchiveFixture.
class OpenModes : public ::testing::TestWithParam<OpenCase> {};

}  // namespace

TEST_P(OpenModes, KeyringStatusesAndMarkerStates) {
  const OpenCase& c = GetParam();
  ArchiveFixture f;
  std::filesystem::create_directories(f.data_dir());
  // The marker content is the raw bytes of the build fingerprint digest; std::get throws if the
  // fingerprint came back as error text, which fails the test.
  const auto& digest = std::get<archive_crypto::Digest>(compute_build_fingerprint());
  std::string marker(reinterpret_cast<const char*>(digest.data()), digest.size());
  // Flipping the low bit of the first byte keeps the length but changes the content, so the marker
  // no longer matches the build.
  if (c.marker == Marker::Stale) marker[0] ^= 1;
  if (c.marker == Marker::TooLong) marker += "x";
  // The temporary ofstream writes and closes at the end of this statement, so the file is complete
  // before the open reads it.
  if (c.marker != Marker::None) std::ofstream(f.marker_path(), std::ios::binary) << marker;
  // The fake keyring holds items in a map keyed by the service and account pair.
  const std::pair<std::string, std::string> id{kKeyringService, kKeyringAccount};
  if (c.item == Item::Good) f.fake.keyring.items[id] = std::string(32, 'k');
  if (c.item == Item::Short) f.fake.keyring.items[id] = std::string(31, 'k');
  f.fake.keyring.find_status = c.find_status;
  f.fake.keyring.add_status = c.add_status;

  ArchiveFields fields;
  fields.capture_window_start = f.fake.clock.monotonic();
  ArchiveStore* store = nullptr;
  std::string error;
  // Only CommandError is caught; any other exception escapes and fails the test.
  try {
    store = ensure_store_open(fields, f.app, c.interactive);
  } catch (const CommandError& e) {
    error = e.what();
  }

  switch (c.outcome) {
    case Outcome::Store:
      ASSERT_NE(store, nullptr);
      EXPECT_EQ(f.fake.keyring.items.at(id).size(), 32u);
      // The store's key must equal the 32 bytes kept in the keyring, so a newly made key is the
      // same one that was added to the keyring.
      EXPECT_EQ(std::memcmp(store->key().data(), f.fake.keyring.items.at(id).data(), 32), 0);
      EXPECT_FALSE(fields.last_denied_open);
      EXPECT_EQ(store->last_retention_day, -1);
      break;
    case Outcome::NoAccess:
      EXPECT_EQ(store, nullptr);
      EXPECT_EQ(error, "");
      EXPECT_TRUE(fields.last_denied_open);
      // A denied background open must not create the database file.
      EXPECT_FALSE(std::filesystem::exists(f.database_path()));
      break;
    case Outcome::Error:
      EXPECT_EQ(error, c.error);
      EXPECT_FALSE(fields.last_denied_open);
      EXPECT_FALSE(fields.store);
      break;
  }
  // The keyring counts as asked when any find was recorded; each recorded find must carry the
  // call's interactive flag and the fixed service and account names.
  EXPECT_EQ(!f.fake.keyring.finds.empty(), c.keyring_asked);
  for (const auto& find : f.fake.keyring.finds) {
    EXPECT_EQ(find.interactive, c.interactive);
    EXPECT_EQ(find.service, "com.tovan.orlentaarchive");
    EXPECT_EQ(find.account, "message-archive-aes256-key");
  }
  // Only a successful interactive open records this build's approval.
  EXPECT_EQ(marker_approves(f.marker_path(), digest),
            c.marker == Marker::Current || (c.interactive && c.outcome == Outcome::Store));
}

// Test names come from row names with every non-alphanumeric character turned into '_'; for
// example "background, add fails" becomes "background__add_fails".
INSTANTIATE_TEST_SUITE_P(Archive, OpenModes, ::testing::ValuesIn(kOpenCases),
                         [](const auto& info) {
                           std::string n = info.param.name;
                           for (char& ch : n)
                             if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                           return n;
                         });

// The first background open fails because there is no marker yet, and this starts the back-off.
// Approving the build and storing a key then does not help at 59 seconds: the open still returns
// null and the keyring is not asked. At 60 seconds the open succeeds and clears last_denied_open.
TEST(ArchiveOpen, BackOffAfterDenialLastsSixtySecondsForBackgroundOpensOnly) {
  ArchiveFixture f;
  ArchiveFields fields;
  EXPECT_EQ(ensure_store_open(fields, f.app, false), nullptr);  // no marker yet
  f.approve_build();
  f.fake.keyring.items[{kKeyringService, kKeyringAccount}] = std::string(32, 'k');

  f.fake.clock.advance(std::chrono::seconds(59));
  EXPECT_EQ(ensure_store_open(fields, f.app, false), nullptr);  // within the back-off
  EXPECT_TRUE(f.fake.keyring.finds.empty());

  f.fake.clock.advance(std::chrono::seconds(1));
  ASSERT_NE(ensure_store_open(fields, f.app, false), nullptr);
  EXPECT_FALSE(fields.last_denied_open);
}

// An interactive open goes ahead right after a background denial. Removing the marker afterwards
// shows that an open store needs neither the marker nor the keyring again.
TEST(ArchiveOpen, InteractiveOpenIgnoresTheBackOffAndAnOpenStoreIsKept) {
  ArchiveFixture f;
  ArchiveFields fields;
  EXPECT_EQ(ensure_store_open(fields, f.app, false), nullptr);
  ArchiveStore* store = ensure_store_open(fields, f.app, true);
  ASSERT_NE(store, nullptr);
  const auto finds = f.fake.keyring.finds.size();
  // Later calls of either mode use the same store without the keyring or the marker.
  std::filesystem::remove(f.marker_path());
  EXPECT_EQ(ensure_store_open(fields, f.app, false), store);
  EXPECT_EQ(ensure_store_open(fields, f.app, true), store);
  EXPECT_EQ(f.fake.keyring.finds.size(), finds);
  // Reusing the open store does not write the marker back.
  EXPECT_FALSE(std::filesystem::exists(f.marker_path()));
}

// A keyring that fails every call is asked once a minute, not at every capture.
TEST(ArchiveOpen, AFailingKeyringIsAskedAgainOnlyAfterTheBackOff) {
  ArchiveFixture f;
  f.approve_build();
  // With the build approved, a find that fails with Other in background mode still counts as no
  // access, so it starts the same back-off as a missing marker.
  f.fake.keyring.find_status = KeyringStatus::Other;
  ArchiveFields fields;
  EXPECT_EQ(ensure_store_open(fields, f.app, false), nullptr);
  EXPECT_TRUE(fields.last_denied_open);
  f.fake.keyring.find_status = KeyringStatus::Success;
  f.fake.clock.advance(std::chrono::seconds(59));
  EXPECT_EQ(ensure_store_open(fields, f.app, false), nullptr);
  // Still a single find: the open at 59 seconds returned null without asking the keyring, although
  // the keyring would now succeed.
  EXPECT_EQ(f.fake.keyring.finds.size(), 1u);
  f.fake.clock.advance(std::chrono::seconds(1));
  EXPECT_NE(ensure_store_open(fields, f.app, false), nullptr);
}

// After an interactive open, the folder must be 0700 and the database file 0600. A raw connection
// then checks that secure_delete is on and that a schema object named
// archived_messages_captured_at exists.
TEST(ArchiveOpen, FolderAndDatabaseArePrivate) {
  ArchiveFixture f;
  ArchiveFields fields;
  ASSERT_NE(ensure_store_open(fields, f.app, true), nullptr);
  struct stat st{};
  ASSERT_EQ(::stat(f.data_dir().c_str(), &st), 0);
  // Masking with 0777 keeps only the permission bits and drops the file-type bits.
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  ASSERT_EQ(::stat(f.database_path().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  RawDb db(f.database_path());
  EXPECT_EQ(db.integer("PRAGMA secure_delete"), 1);
  EXPECT_EQ(db.integer("SELECT COUNT(*) FROM sqlite_master WHERE name = 'archived_messages_captured_at'"), 1);
}

// Each case damages the database path before an interactive open. The error text names the step
// that failed, followed by SQLite's own message, and neither fields.store nor the denial flag is
// left set.
TEST(ArchiveOpen, DatabaseFailuresNameTheStep) {
  struct Case {
    const char* name;
    std::function<void(const std::filesystem::path&)> damage;
    const char* error;
  };
  // A file of 4096 'x' bytes gets past the open but fails initialisation, while a directory at the
  // path fails the open itself.
  const Case cases[] = {
      {"not a database",
       [](const auto& db) { std::ofstream(db) << std::string(4096, 'x'); },
       "could not initialize the encrypted archive: file is not a database"},
      {"a folder in its place", [](const auto& db) { std::filesystem::create_directories(db); },
       "could not open the encrypted archive: unable to open database file"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ArchiveFixture f;
    std::filesystem::create_directories(f.data_dir());
    c.damage(f.database_path());
    ArchiveFields fields;
    try {
      ensure_store_open(fields, f.app, true);
      // Reached only if the open returned without throwing.
      ADD_FAILURE() << "opened";
    } catch (const CommandError& e) {
      EXPECT_STREQ(e.what(), c.error);
    }
    EXPECT_FALSE(fields.store);
    EXPECT_FALSE(fields.last_denied_open);
  }
}

TEST(ArchiveOpen, UnwritableMarkerIsLoggedAndTheOpenStillSucceeds) {
  ArchiveFixture f;
  // Making the marker path a directory means the marker cannot be written as a file there.
  std::filesystem::create_directories(f.marker_path() / "blocker");
  ArchiveFields fields;
  // The open still returns a store, and the failure to write the marker only shows up in the log.
  EXPECT_NE(ensure_store_open(fields, f.app, true), nullptr);
  EXPECT_NE(f.log_text().find("archive: could not remember this build's Keychain approval"),
            std::string::npos);
}

// The fingerprint must be the SHA-256 of the bytes of /proc/self/exe. Equal addresses show that a
// second call returns the same cached object rather than a new result.
TEST(BuildFingerprint, IsTheDigestOfTheRunningExecutableAndIsCached) {
  const auto& first = compute_build_fingerprint();
  ASSERT_TRUE(std::holds_alternative<archive_crypto::Digest>(first));
  std::ifstream exe("/proc/self/exe", std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(exe)), std::istreambuf_iterator<char>());
  EXPECT_EQ(std::get<archive_crypto::Digest>(first), archive_crypto::sha256(bytes));
  EXPECT_EQ(&compute_build_fingerprint(), &first);
}

// For an unreadable path the variant holds the system's error text instead of a digest: a missing
// path gives the no-such-file text and a directory gives the is-a-directory text.
TEST(BuildFingerprint, AnUnreadableFileGivesTheSystemText) {
  auto missing = fingerprint_of_file("/nonexistent/orlenta");
  ASSERT_TRUE(std::holds_alternative<std::string>(missing));
  EXPECT_EQ(std::get<std::string>(missing), "No such file or directory");
  auto folder = fingerprint_of_file("/tmp");
  ASSERT_TRUE(std::holds_alternative<std::string>(folder));
  EXPECT_EQ(std::get<std::string>(folder), "Is a directory");
}
