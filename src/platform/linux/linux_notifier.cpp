#include "platform/linux/linux_notifier.h"

#include <libnotify/notify.h>

#include <mutex>

namespace orlenta::linux_platform {
namespace {

bool init_once() {
  static std::once_flag once;
  static bool ok = false;
  std::call_once(once, [] { ok = notify_init("Orlenta Archive"); });
  return ok;
}

// Whether the server reads bodies as markup; the summary is plain text either way.
bool server_reads_body_markup() {
  GList* caps = notify_get_server_caps();
  bool markup = false;
  for (GList* cap = caps; cap; cap = cap->next)
    if (g_strcmp0(static_cast<const char*>(cap->data), "body-markup") == 0) markup = true;
  g_list_free_full(caps, g_free);
  return markup;
}

// The body as the server will show it: text stays text, even where the server reads markup.
std::string shown_body(const std::string& body) {
  if (!server_reads_body_markup()) return body;
  gchar* escaped = g_markup_escape_text(body.c_str(), -1);
  std::string out = escaped;
  g_free(escaped);
  return out;
}

}  // namespace

LinuxNotifier::LinuxNotifier() { init_once(); }

std::optional<std::string> LinuxNotifier::show(const std::string& title, const std::string& body) {
  if (!init_once()) return "the notification library could not be initialised";
  // Worker threads post notices too; the library's shared connection state is not
  // guarded for concurrent first use.
  static std::mutex mutex;
  std::lock_guard lock(mutex);
  NotifyNotification* note = notify_notification_new(title.c_str(), shown_body(body).c_str(), nullptr);
  GError* error = nullptr;
  std::optional<std::string> failure;
  if (!notify_notification_show(note, &error))
    failure = error ? error->message : "the notification could not be shown";
  g_clear_error(&error);
  g_object_unref(note);
  return failure;
}

bool LinuxNotifier::authorized() {
  if (!init_once()) return false;
  char *name = nullptr, *vendor = nullptr, *version = nullptr, *spec_version = nullptr;
  const bool answered = notify_get_server_info(&name, &vendor, &version, &spec_version);
  g_free(name);
  g_free(vendor);
  g_free(version);
  g_free(spec_version);
  return answered;
}

}  // namespace orlenta::linux_platform
