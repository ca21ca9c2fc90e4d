/*
 * Opens the encrypted archive: finds the data folder, computes this build's fingerprint, gets or
 * creates the archive key in the keyring, then opens the database and sets up its schema. A
 * non-interactive open never prompts: it needs an approval marker that matches the fingerprint,
 * and it treats every keyring failure as no access (null). An interactive open throws the
 * keyring's own text instead and, once it succeeds, records the build's approval.
 * ensure_store_open keeps the store in the state's fields and backs off after a background denial.
 */
#include "archive/archive_open.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "core/app.h"
#include "core/texts.h"
#include "archive/archive_text.h"
#include "archive/build_approval.h"
#include "log/diagnostic_log.h"
#include "util/paths.h"

namespace orlenta {
namespace fs = std::filesystem;
using platform::KeyringStatus;
using archive_text::with_cause;

namespace {

// The archive key from the keyring, made and stored the first time; none for "no access".
// Without interaction every failure of the keyring is no access (an error, a reply that
// makes no sense, silence): the caller backs off instead of asking again at each capture.
// With it, the keyring's text reaches the page inside our own sentence.
std::optional<archive_crypto::Key> obtain_key(platform::Keyring& keyring, bool interactive) {
  // The interactive flag alone decides whether the keyring may prompt the user.
  auto found = keyring.find(kKeyringService, kKeyringAccount, interactive);
  archive_crypto::Key key{};
  if (found.status == KeyringStatus::Success) {
    // A stored secret of the wrong size is never replaced here; in the background it just counts
    // as no access.
    if (found.secret.size() != key.size()) {
      if (!interactive) return std::nullopt;
      throw CommandError(texts::kKeyInvalidLength);
    }
    std::memcpy(key.data(), found.secret.data(), key.size());
    return key;
  }
  if (found.status == KeyringStatus::NotFound) {
    // The random source failing is not a keyring answer, so it throws even without interaction.
    if (!archive_crypto::secure_random(key.data(), key.size()))
      throw CommandError(with_cause(texts::kKeyAddFailed, std::strerror(errno)));
    std::string secret(reinterpret_cast<const char*>(key.data()), key.size());
    auto added = keyring.add(kKeyringService, kKeyringAccount, secret, interactive);
    if (added.status == KeyringStatus::Success) return key;
    if (!interactive) return std::nullopt;
    throw CommandError(with_cause(texts::kKeyAddFailed, keyring.status_text(added)));
  }
  // Any other status, such as a denial or an error.
  if (!interactive) return std::nullopt;
  throw CommandError(with_cause(texts::kKeyReadFailed, keyring.status_text(found)));
}

}  // namespace

ArchiveState& archive_state(App& app) {
  if (!app.archive) throw CommandError(kArchiveStateUnavailable);
  return *app.archive;
}

std::unique_ptr<ArchiveStore> open_archive_store(App& app, bool interactive) {
  auto dir = app_data_dir();
  if (!dir)
    throw CommandError("could not find the application data folder: no home folder is set");
  const fs::path marker = *dir / kApprovedBuildMarker;

  const auto& fingerprint = compute_build_fingerprint();
  // The fingerprint is either an error text or a digest.
  if (const auto* error = std::get_if<std::string>(&fingerprint)) throw CommandError(*error);
  const auto& digest = std::get<archive_crypto::Digest>(fingerprint);

  // A background open touches the keyring only for a build the user has approved.
  if (!interactive && !marker_approves(marker, digest)) return nullptr;

  auto key = obtain_key(app.platform.keyring, interactive);
  if (!key) return nullptr;

  std::error_code ec;
  // The folder is made private before the database file is created inside it.
  ensure_private_dir(*dir, ec);
  if (ec) throw CommandError(with_cause("could not create the archive folder: {}", ec.message()));

  const fs::path database = *dir / kArchiveDatabaseFile;
  sqlite::Connection connection;
  try {
    connection = sqlite::Connection::open(database.string());
  } catch (const sqlite::Error& e) {
    throw CommandError(with_cause("could not open the encrypted archive: {}", e.what()));
  }
  // The database file is limited to owner read and write, replacing any other permission bits.
  fs::permissions(database, fs::perms::owner_read | fs::perms::owner_write,
                  fs::perm_options::replace, ec);

  std::unique_ptr<ArchiveStore> store;
  try {
    store = std::make_unique<ArchiveStore>(init_archive_schema(std::move(connection), *key));
  } catch (const sqlite::Error& e) {
    throw CommandError(with_cause("could not initialize the encrypted archive: {}", e.what()));
  }

  if (interactive) {
    try {
      // The approval is written only after an interactive open succeeds, so later background opens
      // of this build may reach the keyring; a failed write is only logged.
      write_build_approval(marker, digest);
    } catch (const std::exception&) {
      append_log_line("archive: could not remember this build's Keychain approval");
    }
  }
  return store;
}

ArchiveStore* ensure_store_open(ArchiveFields& fields, App& app, bool interactive) {
  if (fields.store) return fields.store.get();
  const auto now = app.platform.clock.monotonic();
  // For example, after a background denial at 100 s, a call at 130 s returns null at once (30 <
  // 60), while a call at 170 s tries again. Interactive calls skip this check.
  if (!interactive && fields.last_denied_open && now - *fields.last_denied_open < kDeniedOpenBackOff)
    return nullptr;
  auto store = open_archive_store(app, interactive);
  if (!store) {
    // Every null result records the time, including an interactive one. A thrown CommandError
    // passes through without setting it.
    fields.last_denied_open = app.platform.clock.monotonic();
    return nullptr;
  }
  fields.store = std::move(store);
  // A success clears the denial, so a later background open is not delayed.
  fields.last_denied_open.reset();
  return fields.store.get();
}

}  // namespace orlenta
