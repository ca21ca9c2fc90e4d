#include "downloads/download_commands.h"

#include <filesystem>
#include <mutex>

#include "core/app.h"
#include "commands/args.h"
#include "commands/dispatcher.h"
#include "downloads/downloads_state.h"
#include "downloads/receipts.h"
#include "lock/lock_guard.h"

namespace orlenta {
namespace {

std::filesystem::path saved_file_of(App& app, std::int64_t id, const std::string& label) {
  if (!app.downloads) throw CommandError("unavailable");
  std::lock_guard lock(app.downloads->mutex);
  std::optional<Receipt> receipt;
  try {
    receipt = find_receipt(app.downloads->db, id, label);
  } catch (const std::exception&) {
    throw CommandError("unavailable");
  }
  if (!receipt) throw CommandError("unavailable");
  // Deleted, moved, or another file now under the same name.
  if (regular_file_identity(receipt->path) != receipt->identity) throw CommandError("missing");
  return receipt->path;
}

CommandAnswer reveal_download(App& app, const Call& call) {
  const std::int64_t id = arg_i64(call, "id");
  ensure_unlocked(app);
  const auto path = saved_file_of(app, id, call.caller.label);
  if (!path.is_absolute()) throw CommandError("unavailable");
  // The file manager's D-Bus call, or the folder's handler, can take seconds: they run off
  // the main thread, one at a time, and the page hears once they are done whether the file
  // was shown, so its notice can say so when nothing could show it.
  const auto posted = app.downloads->reveals.post(
      app.blocking,
      [&app, path, responder = call.responder, command = call.command] {
        settle_call(responder, command, [&] {
          if (!app.platform.workspace.reveal_file(path)) throw CommandError("not shown");
          return CommandAnswer(nullptr);
        });
      },
      {.tasks = kRevealBacklog});
  if (posted == SerialQueue::Posted::Full) throw CommandError("unavailable");
  if (posted == SerialQueue::Posted::NoThread) throw CommandError(kNoWorkerThread);
  return CommandAnswer::deferred();
}

}  // namespace

void register_download_commands(CommandTable& table) {
  table.add("reveal_download", CommandMode::Sync, reveal_download);
}

}  // namespace orlenta
