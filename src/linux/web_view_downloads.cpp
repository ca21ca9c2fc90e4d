/*
 * Attaches a Tracked record to a WebKit download and forwards the download's signals to the
 * caller's DownloadEvents, each under a process-wide id. The download owns the record through
 * object data and frees it with itself, and every signal handler receives the record as user data.
 * Each event callback is optional and skipped when empty.
 */
#include "linux/web_view_downloads.h"

#include <atomic>
#include <string>

namespace orlenta::linux_platform {
namespace {

struct Tracked {
  std::shared_ptr<platform::DownloadEvents> events;
  std::uint64_t id;
  bool failed = false;
};

std::uint64_t next_download_id() {
  static std::atomic<std::uint64_t> next{1};
  // Ids start at 1, and the atomic increment keeps them unique across threads.
  return next++;
}

std::string destination_path(WebKitDownload* download) {
  const char* uri = webkit_download_get_destination(download);
  if (!uri) return {};
  gchar* file = g_filename_from_uri(uri, nullptr, nullptr);
  // When the URI cannot be turned into a local file name, the raw URI is reported instead.
  std::string out = file ? file : uri;
  g_free(file);
  return out;
}

}  // namespace

void track_download(WebKitDownload* download, std::shared_ptr<platform::DownloadEvents> events,
                    const std::string& url, platform::DownloadStart how) {
  auto* t = new Tracked{std::move(events), next_download_id()};
  g_object_set_data_full(G_OBJECT(download), "orlenta-download", t,
                         [](gpointer p) { delete static_cast<Tracked*>(p); });
  // started runs before any signal is connected, so it precedes every other event for this id.
  if (t->events->started) t->events->started(t->id, url, how);
  g_signal_connect(download, "decide-destination",
                   G_CALLBACK(+[](WebKitDownload* d, gchar* suggested, Tracked* t) -> gboolean {
                     // Returning FALSE leaves the destination to WebKit; TRUE means it was decided
                     // here.
                     if (!t->events->destination) return FALSE;  // WebKit's own choice
                     auto path = t->events->destination(t->id, suggested ? suggested : "");
                     if (!path) {
                       // No path from the destination callback means the user declined, so the
                       // download is cancelled.
                       webkit_download_cancel(d);
                       return TRUE;
                     }
                     // A download left without a destination would wait for one forever.
                     gchar* uri = g_filename_to_uri(path->c_str(), nullptr, nullptr);
                     if (uri) webkit_download_set_destination(d, uri);
                     else webkit_download_cancel(d);
                     g_free(uri);
                     return TRUE;
                   }),
                   t);
  g_signal_connect(download, "received-data",
                   G_CALLBACK(+[](WebKitDownload* d, guint64, Tracked* t) {
                     if (!t->events->progress) return;
                     WebKitURIResponse* r = webkit_download_get_response(d);
                     // Without a response the total is reported as 0.
                     guint64 total = r ? webkit_uri_response_get_content_length(r) : 0;
                     t->events->progress(t->id, webkit_download_get_received_data_length(d), total);
                   }),
                   t);
  g_signal_connect(download, "failed",
                   G_CALLBACK(+[](WebKitDownload*, GError* error, Tracked* t) {
                     // The flag keeps the "finished" handler that follows from reporting this
                     // download as a success.
                     t->failed = true;
                     if (t->events->failed) t->events->failed(t->id, error ? error->message : "failed");
                   }),
                   t);
  // WebKit emits "finished" after "failed" too; only a success is reported as finished.
  g_signal_connect(download, "finished", G_CALLBACK(+[](WebKitDownload* d, Tracked* t) {
                     if (!t->failed && t->events->finished) t->events->finished(t->id, destination_path(d));
                   }),
                   t);
}

}  // namespace orlenta::linux_platform
