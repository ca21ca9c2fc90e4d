#include "downloads/download_events.h"

#include <map>
#include <memory>
#include <vector>

#include "core/app.h"
#include "core/web_client_origin.h"
#include "downloads/data_file.h"
#include "downloads/download_name.h"
#include "downloads/download_notice.h"
#include "downloads/download_requester.h"
#include "downloads/downloads_state.h"
#include "downloads/held_download_notice.h"
#include "downloads/receipts.h"
#include "lock/lock_guard.h"
#include "log/diagnostic_log.h"
#include "notifications/notifications.h"
#include "platform/downloads.h"
#include "util/ignoring_errors.h"
#include "util/url_scheme.h"

namespace orlenta {
namespace fs = std::filesystem;
namespace {

std::string page_call(const std::string& hook, const Json& argument) {
  return "if(location.origin==='" + std::string(kWebClientOrigin) + "') window." + hook + "?.(" +
         argument.dump(-1, ' ', false, Json::error_handler_t::replace) + ")";
}

// A Downloads folder that does not exist yet is made, so the first download can land.
void ensure_folder(const fs::path& folder) {
  std::error_code ec;
  if (folder.empty() || fs::exists(folder, ec)) return;
  if (fs::create_directories(folder, ec)) fs::permissions(folder, fs::perms::owner_all, ec);
}

void choose_destination(App& app, const std::string& label, DownloadEvent& event) {
  const fs::path downloads_dir = app.platform.workspace.downloads_dir();
  fs::path dest = proposed_destination(event.destination.string(), downloads_dir);
  ensure_folder(dest.parent_path());
  if (app.downloads) {
    std::lock_guard lock(app.downloads->mutex);
    auto& pending = app.downloads->pending;
    dest = free_destination(dest, [&](const fs::path& candidate) {
      for (const auto& [key, entry] : pending)
        for (const auto& given : entry.candidates)
          if (given == candidate) return true;
      return false;
    });
    pending[{label, event.url}].candidates.push_back(dest);
  } else {
    dest = free_destination(dest, [](const fs::path&) { return false; });
  }
  event.destination = dest;
  append_log_line("download: requested scheme=" + url_scheme(event.url) +
                  " dest_abs=" + (dest.native().starts_with('/') ? "true" : "false"));
}

Json receipt_record(std::int64_t id, const fs::path& path, const std::string& url) {
  Json record = {{"id", id}, {"name", path.filename().string()}};
  const std::string blob_prefix = "blob:" + std::string(kWebClientOrigin) + "/";
  if (url.starts_with(blob_prefix)) record["source"] = url;
  return record;
}

// Counts the finish and, once every download of the URL has ended, writes the receipts.
// Which file belongs to which success cannot be told when their numbers differ: then none.
std::vector<Json> record_finish(Downloads& downloads, const std::string& label,
                                const DownloadEvent& event) {
  std::lock_guard lock(downloads.mutex);
  auto it = downloads.pending.find({label, event.url});
  if (it == downloads.pending.end()) return {};
  auto& entry = it->second;
  ++entry.finished;
  if (event.success) ++entry.successes;
  if (entry.finished < entry.candidates.size()) return {};
  const PendingDownload done = std::move(entry);
  downloads.pending.erase(it);
  if (done.successes == 0) return {};

  std::vector<std::pair<fs::path, FileIdentity>> files;
  for (const auto& candidate : done.candidates)
    if (auto identity = regular_file_identity(candidate)) files.emplace_back(candidate, *identity);
  if (files.size() != done.successes) return {};

  std::vector<Json> records;
  for (const auto& [path, identity] : files) {
    if (path.filename().empty()) continue;
    try {
      const auto id = insert_receipt(downloads.db, label, path, identity);
      records.push_back(receipt_record(id, path, event.url));
    } catch (const std::exception&) {
      append_log_line("downloads: could not record a completed file");
    }
  }
  return records;
}

void finish(App& app, const std::string& label, const DownloadEvent& event) {
  auto& windows = app.platform.windows;
  if (!event.success && url_scheme(event.url) == "blob")
    ignoring_errors([&] { windows.eval(label, page_call("__orlentaDownloadFailed", event.url)); });

  std::vector<Json> records;
  if (app.downloads && event.requested) records = record_finish(*app.downloads, label, event);
  for (const auto& record : records)
    ignoring_errors([&] { windows.eval(label, page_call("__orlentaDownloaded", record)); });

  append_log_line(std::string("download: finished success=") + (event.success ? "true" : "false") +
                  " path_known=" + (event.path ? "true" : "false"));

  const std::string name = event.path ? event.path->filename().string() : "";
  // Nothing shows while locked, a file's name least of all: the page's notices are held too.
  // The notice waits for the unlock.
  if (!is_unlocked(app)) {
    append_log_line("download: no notice while locked");
    hold_download_notice(app, event.success, name);
    return;
  }
  const DownloadNotice notice = event.success ? saved_notice(name) : failed_notice();
  show_notification(app, notice.title, notice.body);
}

// A blob: or data: address is a file the page made itself: the web client's own frame
// never shows one in its place.
bool is_page_made_file(const std::string& url) {
  const std::string scheme = url_scheme(url);
  return scheme == "blob" || scheme == "data";
}

}  // namespace

bool on_download_event(App& app, const std::string& label, DownloadEvent& event) {
  if (event.kind == DownloadEvent::Kind::Requested) choose_destination(app, label, event);
  else finish(app, label, event);
  return true;
}

void set_on_download(App& app, platform::WindowSpec& spec) {
  struct Running {
    std::string url;  // a short stand-in for a long address (url_key)
    std::size_t url_size = 0;
    bool data = false;
    bool another_site = false;  // a document of another site asked for it (a frame)
    platform::DownloadStart how;
    AddressEnds address;  // data: where the engine may read a name in it
    bool requested = false;
    bool refused = false;  // a file not taken: nothing more is said of it
  };
  // The engine numbers downloads; the handler speaks of URLs.
  auto running = std::make_shared<std::map<std::uint64_t, Running>>();
  auto events = std::make_shared<platform::DownloadEvents>();
  const std::string label = spec.label;

  events->started = [running](std::uint64_t id, const std::string& url, platform::DownloadStart how) {
    auto& download = (*running)[id];
    download.url = url_key(url);
    download.url_size = url.size();
    download.data = url_scheme(url) == "data";
    download.how = how;
    download.another_site = asked_by_another_site(url, how.frame);
    if (download.data) download.address = address_ends(url);
  };
  events->destination = [&app, label, running](std::uint64_t id, const std::string& suggested)
      -> std::optional<fs::path> {
    auto& download = (*running)[id];
    std::string name = suggested;
    // A file the web client's own page is not known to have asked for (a data: file names no
    // maker; another site's frame names its own) is the user's only when their own click or
    // key in it brought it, once, and never while locked; otherwise it is refused.
    if ((download.another_site || download.data) && (!download.how.by_person || !is_unlocked(app))) {
      append_log_line(!download.another_site
                          ? std::string("download: a data: file that no click of the user brought was refused")
                          : std::string("download: a file a frame of another site asked for was refused: ") +
                                (is_unlocked(app) ? "no click of the user brought it" : "the app is locked"));
      download.refused = true;
      return std::nullopt;
    }
    if (download.data) {
      if (download.url_size > kMaxDataFileAddressBytes) {
        refuse_large_data_file(app);
        download.refused = true;
        return std::nullopt;
      }
      name = data_file_name(download.url, suggested, download.how.saved_document, download.address);
    }
    download.requested = true;
    DownloadEvent event{DownloadEvent::Kind::Requested, download.url, name, std::nullopt};
    on_download_event(app, label, event);
    return event.destination;
  };
  auto end = [&app, label, running](std::uint64_t id, std::optional<fs::path> path, bool success) {
    const auto it = running->find(id);
    if (it == running->end()) return;
    if (it->second.refused) {
      running->erase(it);
      return;
    }
    DownloadEvent event{DownloadEvent::Kind::Finished, it->second.url, {}, std::move(path), success,
                        it->second.requested};
    running->erase(it);
    on_download_event(app, label, event);
  };
  events->finished = [end](std::uint64_t id, const fs::path& path) {
    end(id, path.empty() ? std::nullopt : std::optional<fs::path>(path), true);
  };
  events->failed = [end](std::uint64_t id, const std::string&) { end(id, std::nullopt, false); };
  events->save_instead_of_showing = [](const std::string& url) { return is_page_made_file(url); };
  spec.downloads = std::move(events);
}

}  // namespace orlenta
