/*
 * Stores and looks up secrets in the Secret Service through libsecret, under a fixed schema keyed
 * by service and account. find and add each run one blocking operation under a CallDeadline, whose
 * cancellable is passed down to every libsecret call. Each operation opens the service and then
 * searches or stores in the default collection, unlocking through the service's prompt only when
 * interactive. D-Bus and libsecret errors are mapped onto KeyringStatus values in from_error,
 * which also frees them.
 */
#include "linux/linux_keyring.h"

#include <libsecret/secret.h>

#include <memory>
#include <string>

#include "linux/call_deadline.h"

namespace orlenta::linux_platform {
namespace {

using platform::KeyringResult;
using platform::KeyringStatus;

const SecretSchema* schema() {
  // DONT_MATCH_NAME makes lookups match on the service and account attributes alone, not on the
  // schema name.
  static const SecretSchema kSchema = {
      "com.tovan.orlentaarchive.Password",
      SECRET_SCHEMA_DONT_MATCH_NAME,
      {{"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
       {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
       {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
      0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
  return &kSchema;
}

template <typename T>
struct GObjectFree {
  void operator()(T* p) const { if (p) g_object_unref(p); }
};
template <typename T>
using Ref = std::unique_ptr<T, GObjectFree<T>>;

struct HashFree {
  void operator()(GHashTable* t) const { if (t) g_hash_table_unref(t); }
};
using Attributes = std::unique_ptr<GHashTable, HashFree>;

KeyringResult result(KeyringStatus status, std::string message = {}) {
  return KeyringResult{status, {}, std::move(message)};
}

// Nothing on the session bus offers the Secret Service (none runs, none can be started).
bool no_keyring_service(const GError* error) {
  // Each of these codes means the bus has no owner for the Secret Service name or could not start
  // one.
  static constexpr GDBusError kMissing[] = {
      G_DBUS_ERROR_SERVICE_UNKNOWN,       G_DBUS_ERROR_NAME_HAS_NO_OWNER,
      G_DBUS_ERROR_SPAWN_SERVICE_NOT_FOUND, G_DBUS_ERROR_SPAWN_SERVICE_INVALID,
      G_DBUS_ERROR_SPAWN_EXEC_FAILED,     G_DBUS_ERROR_SPAWN_FAILED,
      G_DBUS_ERROR_SPAWN_CHILD_EXITED,    G_DBUS_ERROR_SPAWN_CHILD_SIGNALED};
  for (const auto code : kMissing)
    if (g_error_matches(error, G_DBUS_ERROR, code)) return true;
  return false;
}

// Maps a libsecret or D-Bus failure onto the statuses the archive distinguishes.
KeyringResult from_error(GError* error, bool interactive) {
  std::string message = error ? error->message : "unknown keyring error";
  KeyringStatus status = KeyringStatus::Other;
  // With no error the status stays Other and the message stays the generic text.
  if (!error) {
  } else if (no_keyring_service(error)) {
    // Said in words: the bus's own text names interfaces, not what is missing.
    message = kNoKeyringService;
  } else if (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED)) {
    status = KeyringStatus::UserCanceled;
  } else if (g_error_matches(error, SECRET_ERROR, SECRET_ERROR_IS_LOCKED)) {
    // In an interactive call, a locked keyring means the prompt ended without unlocking, so it
    // counts as a cancel. Without interaction, it means a prompt would have been needed.
    status = interactive ? KeyringStatus::UserCanceled : KeyringStatus::InteractionNotAllowed;
  } else if (g_error_matches(error, SECRET_ERROR, SECRET_ERROR_NO_SUCH_OBJECT)) {
    status = KeyringStatus::NotFound;
  } else if (g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_ACCESS_DENIED) ||
             g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_AUTH_FAILED)) {
    status = KeyringStatus::AuthFailed;
  }
  // from_error owns the error it is given and frees it, so callers hand the error over and do not
  // free it themselves.
  g_clear_error(&error);
  return result(status, std::move(message));
}

Attributes attributes_for(const std::string& service, const std::string& account) {
  return Attributes(secret_attributes_build(schema(), "service", service.c_str(), "account",
                                            account.c_str(), nullptr));
}

// The service proxy, or the failure as a result.
Ref<SecretService> connect(KeyringResult& failure, GCancellable* cancellable) {
  GError* error = nullptr;
  // OPEN_SESSION also sets up the transfer session that reading secrets needs.
  Ref<SecretService> service(secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, cancellable, &error));
  if (!service) failure = from_error(error, false);
  return service;
}

// The default collection, or null when there is none (the failure is left in `failure`
// only for errors other than a missing collection).
Ref<SecretCollection> default_collection(SecretService* service, KeyringResult& failure,
                                         GCancellable* cancellable) {
  GError* error = nullptr;
  Ref<SecretCollection> collection(secret_collection_for_alias_sync(
      service, SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE, cancellable, &error));
  // Only an error sets `failure`. A null collection without an error leaves the message empty,
  // which callers use to tell "no default collection" apart from a failure.
  if (error) failure = from_error(error, false);
  return collection;
}

// Reads an unlocked item's secret bytes.
KeyringResult read_secret(SecretItem* item, GCancellable* cancellable) {
  // The search's LOAD_SECRETS flag may already have loaded the secret; otherwise it is fetched
  // here once.
  SecretValue* value = secret_item_get_secret(item);
  if (!value) {
    GError* error = nullptr;
    if (!secret_item_load_secret_sync(item, cancellable, &error)) return from_error(error, false);
    value = secret_item_get_secret(item);
    if (!value) return result(KeyringStatus::Other, "the keyring item holds no secret");
  }
  gsize length = 0;
  const gchar* bytes = secret_value_get(value, &length);
  KeyringResult found = result(KeyringStatus::Success);
  found.secret.assign(bytes, length);
  // secret_item_get_secret returns a new reference, which is dropped once the bytes are copied.
  secret_value_unref(value);
  return found;
}

// Searches without unlocking anything; locked items are reported, not opened.
KeyringResult search(SecretService* service, GHashTable* attributes, SecretSearchFlags flags,
                     bool interactive, GCancellable* cancellable) {
  GError* error = nullptr;
  GList* items =
      secret_service_search_sync(service, schema(), attributes, flags, cancellable, &error);
  if (error) return from_error(error, interactive);
  KeyringResult outcome = result(KeyringStatus::NotFound);
  for (GList* it = items; it; it = it->next) {
    auto* item = static_cast<SecretItem*>(it->data);
    // A locked match is noted and the loop goes on, so an unlocked match later in the list still
    // wins.
    if (secret_item_get_locked(item)) {
      outcome = result(interactive ? KeyringStatus::UserCanceled
                                   : KeyringStatus::InteractionNotAllowed);
      continue;
    }
    outcome = read_secret(item, cancellable);
    break;
  }
  g_list_free_full(items, g_object_unref);
  return outcome;
}

// Unlocks a collection through the service's prompt.
KeyringResult unlock(SecretService* service, SecretCollection* collection,
                     GCancellable* cancellable) {
  GList* objects = g_list_append(nullptr, collection);
  GError* error = nullptr;
  // The return value counts the objects unlocked. Zero without an error means the prompt was
  // dismissed.
  const gint unlocked = secret_service_unlock_sync(service, objects, cancellable, nullptr, &error);
  g_list_free(objects);
  if (error) return from_error(error, true);
  if (unlocked == 0) return result(KeyringStatus::UserCanceled);
  return result(KeyringStatus::Success);
}

KeyringResult find_item(const std::string& service_name, const std::string& account,
                        bool interactive, GCancellable* cancellable) {
  KeyringResult failure = result(KeyringStatus::Other);
  auto service = connect(failure, cancellable);
  if (!service) return failure;
  auto attributes = attributes_for(service_name, account);
  // SEARCH_ALL returns locked matches too, so they are seen. UNLOCK is added only when interaction
  // is allowed.
  const auto flags = static_cast<SecretSearchFlags>(
      SECRET_SEARCH_ALL | SECRET_SEARCH_LOAD_SECRETS | (interactive ? SECRET_SEARCH_UNLOCK : 0));
  KeyringResult found = search(service.get(), attributes.get(), flags, interactive, cancellable);
  if (found.status != KeyringStatus::NotFound) return found;

  // A locked collection may hide its items from a search: never answer "not found" for
  // it, or the caller would add a second, different secret.
  failure = result(KeyringStatus::Other);
  auto collection = default_collection(service.get(), failure, cancellable);
  // With no default collection and no error, the search's NotFound stands.
  if (!collection) return failure.message.empty() ? found : failure;
  if (!secret_collection_get_locked(collection.get())) return found;
  if (!interactive) return result(KeyringStatus::InteractionNotAllowed);

  if (auto unlocked = unlock(service.get(), collection.get(), cancellable);
      unlocked.status != KeyringStatus::Success)
    return unlocked;
  // After the unlock, the search is repeated as an interactive one.
  return search(service.get(), attributes.get(), flags, true, cancellable);
}

KeyringResult add_item(const std::string& service_name, const std::string& account,
                       const std::string& secret, bool interactive, GCancellable* cancellable) {
  KeyringResult failure = result(KeyringStatus::Other);
  auto service = connect(failure, cancellable);
  if (!service) return failure;
  auto collection = default_collection(service.get(), failure, cancellable);
  // A lookup error ends the call here. A missing collection without an error is handled below.
  if (!collection && !failure.message.empty()) return failure;
  if (!interactive) {
    // Creating a missing collection or unlocking one would prompt.
    if (!collection || secret_collection_get_locked(collection.get()))
      return result(KeyringStatus::InteractionNotAllowed);
  } else if (!collection) {
    GError* error = nullptr;
    // Creating the default collection may prompt. A null result without an error is taken as a
    // dismissed prompt.
    collection.reset(secret_collection_create_sync(service.get(), "Login", SECRET_COLLECTION_DEFAULT,
                                                   SECRET_COLLECTION_CREATE_NONE, cancellable, &error));
    if (!collection) return error ? from_error(error, true) : result(KeyringStatus::UserCanceled);
  } else if (secret_collection_get_locked(collection.get())) {
    if (auto unlocked = unlock(service.get(), collection.get(), cancellable);
        unlocked.status != KeyringStatus::Success)
      return unlocked;
  }
  auto attributes = attributes_for(service_name, account);
  // The secret is passed with its length, so embedded NUL bytes are kept.
  SecretValue* value = secret_value_new(secret.data(), static_cast<gssize>(secret.size()),
                                        "application/octet-stream");
  // For example, service "archive" and account "main" give the label "archive (main)".
  const std::string label = service_name + " (" + account + ")";
  GError* error = nullptr;
  const bool stored = secret_service_store_sync(service.get(), schema(), attributes.get(),
                                                SECRET_COLLECTION_DEFAULT, label.c_str(), value,
                                                cancellable, &error);
  secret_value_unref(value);
  if (!stored) {
    // A failed store that reports no error is taken as a dismissed prompt.
    if (!error) return result(KeyringStatus::UserCanceled);
    return from_error(error, interactive);
  }
  return result(KeyringStatus::Success);
}

// A keyring that did not answer in time: without interaction that is no access (the
// archive then backs off); with it, a failure whose text says so.
KeyringResult unanswered(bool interactive, std::chrono::milliseconds limit) {
  // The text truncates to whole seconds, so 2500 ms reads as 2.
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(limit).count();
  return result(interactive ? KeyringStatus::Other : KeyringStatus::InteractionNotAllowed,
                "the keyring did not answer within " + std::to_string(seconds) + " seconds");
}

}  // namespace

KeyringResult bounded_keyring_call(std::chrono::milliseconds limit, bool interactive,
                                   const std::function<KeyringResult(GCancellable*)>& operation) {
  CallDeadline deadline(limit);
  // The operation runs on this thread and blocks until it finishes or the deadline cancels it.
  KeyringResult answer = operation(deadline.cancellable());
  // Cancelled calls end as UserCanceled; any other ending is the keyring's own answer.
  if (answer.status == KeyringStatus::UserCanceled && deadline.expired())
    return unanswered(interactive, limit);
  return answer;
}

LinuxKeyring::LinuxKeyring(KeyringWaits waits) : waits_(waits) {}

KeyringResult LinuxKeyring::find(const std::string& service, const std::string& account,
                                 bool interactive) {
  // Capturing by reference holds here, because bounded_keyring_call runs the lambda before it
  // returns.
  return bounded_keyring_call(limit_for(interactive), interactive, [&](GCancellable* cancellable) {
    return find_item(service, account, interactive, cancellable);
  });
}

KeyringResult LinuxKeyring::add(const std::string& service, const std::string& account,
                                const std::string& secret, bool interactive) {
  return bounded_keyring_call(limit_for(interactive), interactive, [&](GCancellable* cancellable) {
    return add_item(service, account, secret, interactive, cancellable);
  });
}

std::string LinuxKeyring::status_text(const KeyringResult& result) {
  switch (result.status) {
    case KeyringStatus::Success:
      return "success";
    case KeyringStatus::NotFound:
      return "the item could not be found in the keyring";
    case KeyringStatus::InteractionNotAllowed:
      return "the keyring is locked and user interaction is not allowed";
    case KeyringStatus::AuthFailed:
      // The mapped message, when present, is appended after a colon.
      return "the keyring refused access"
             + (result.message.empty() ? std::string() : ": " + result.message);
    case KeyringStatus::UserCanceled:
      return "the keyring request was canceled by the user";
    case KeyringStatus::Other:
      break;
  }
  // Other returns the message from_error kept, such as kNoKeyringService, or "keyring error" when
  // it is empty.
  return result.message.empty() ? "keyring error" : result.message;
}

}  // namespace orlenta::linux_platform
