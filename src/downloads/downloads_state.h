#pragma once
// The downloads of the run: the receipts database, the downloads that were given a
// destination but have not all finished yet and the notice held while locked, behind one
// lock; and the queue of the reveals.
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "downloads/held_download_notice.h"
#include "util/serial_queue.h"
#include "util/sqlite_db.h"

namespace orlenta {

inline constexpr const char* kReceiptsDatabaseFile = "download-receipts.sqlite3";

// Reveals that may wait behind the one the file manager is busy with; a page asking for
// more hears "unavailable" at once.
inline constexpr std::size_t kRevealBacklog = 8;

// Downloads of one URL in one window that are still running.
struct PendingDownload {
  std::vector<std::filesystem::path> candidates;  // destinations given out, in request order
  std::size_t finished = 0;
  std::size_t successes = 0;
};

// (window label, URL text)
using DownloadKey = std::pair<std::string, std::string>;

struct Downloads {
  explicit Downloads(sqlite::Connection connection) : db(std::move(connection)) {}

  std::mutex mutex;
  sqlite::Connection db;
  std::map<DownloadKey, PendingDownload> pending;
  HeldDownloadNotice held_while_locked;
  // The file manager's calls, one at a time: a slow file manager holds one pool thread,
  // however often a page asks.
  SerialQueue reveals;
};

// Prepares the receipts table; throws sqlite::Error (the connection is closed then).
std::unique_ptr<Downloads> init_downloads_store(sqlite::Connection connection);

}  // namespace orlenta
