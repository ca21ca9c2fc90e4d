#include "archive/archive_commands.h"

#include <stdexcept>

#include "archive/archive_capture.h"
#include "archive/archive_open.h"
#include "archive/archive_state.h"
#include "archive/archive_read.h"
#include "commands/args.h"
#include "commands/caller_rules.h"
#include "core/account_label.h"
#include "core/app.h"
#include "log/diagnostic_log.h"
#include "settings/settings.h"

namespace orlenta {
namespace {

// A failure other than a command's own answer is reported in words instead of escaping.
template <class Work>
CommandAnswer run_work(Work&& work) {
  try {
    return work();
  } catch (const CommandError&) {
    throw;
  } catch (const std::exception& e) {
    throw CommandError(std::string("archive work failed: ") + e.what());
  }
}

// The commands check their caller on the runtime; the work (the keyring, the lock, the
// database) waits in the archive's own queue, which answers the call when it has run.
// Answers whether the work was queued (false: the backlog was full; nothing was done).
// `bytes`: what the work holds while it waits, counted against `backlog`.
bool answer_in_turn(App& app, const Call& call, std::function<CommandAnswer()> work,
                    BacklogBound backlog = {}, std::size_t bytes = 0) {
  auto posted = archive_state(app).queue().post(
      app.blocking,
      [work = std::move(work), responder = call.responder, command = call.command] {
        settle_call(responder, command, [&] { return run_work(work); });
      },
      backlog, bytes);
  if (posted == SerialQueue::Posted::NoThread) throw CommandError(kNoWorkerThread);
  return posted == SerialQueue::Posted::Queued;
}

// Logs the first capture dropped while the backlog is full, and how many were dropped once
// a capture gets in again.
void account_for_drops(ArchiveState& state, bool dropped) {
  if (dropped) {
    if (state.dropped_captures()++ == 0)
      append_log_line("archive: the capture backlog is full; captures are dropped until it drains");
  } else if (const auto n = state.dropped_captures().exchange(0); n > 0) {
    append_log_line("archive: " + std::to_string(n) + " captures were dropped while the backlog was full");
  }
}

CommandAnswer archive_capture(App& app, const Call& call) {
  ArchiveCapture record;
  try {
    record = decode_archive_capture(arg_value(call, "message"));
  } catch (const std::invalid_argument& e) {
    throw_invalid_arg(call, "message", e.what());
  }
  if (!is_account_label(call.caller.label)) throw CommandError("forbidden");
  const Settings settings = load_settings();
  if (!settings.archive_enabled) return false;
  // Before the capture waits: an over-long one never holds its texts in the backlog.
  check_capture_lengths(record);
  const std::string account_id = account_id_of_label(call.caller.label);
  const std::size_t bytes = held_bytes(record) + account_id.size();
  const bool queued = answer_in_turn(
      app, call,
      [&app, account_id, record = std::move(record), days = settings.archive_retention_days] {
        return CommandAnswer(capture_message(app, account_id, record, days));
      },
      kCaptureBacklog, bytes);
  account_for_drops(archive_state(app), !queued);
  if (!queued) return false;
  return CommandAnswer::deferred();
}

CommandAnswer archive_list(App& app, const Call& call) {
  const std::uint32_t limit = arg_u32(call, "limit");
  const bool request_access = arg_optional_bool(call, "requestAccess").value_or(false);
  refuse_account_windows(call);
  answer_in_turn(app, call, [&app, limit, request_access] {
    return CommandAnswer::written(list_archive(app, limit, request_access));
  });
  return CommandAnswer::deferred();
}

CommandAnswer archive_status_command(App& app, const Call& call) {
  refuse_account_windows(call);
  answer_in_turn(app, call, [&app] { return CommandAnswer(archive_status(app)); });
  return CommandAnswer::deferred();
}

CommandAnswer archive_clear(App& app, const Call& call) {
  refuse_account_windows(call);
  answer_in_turn(app, call, [&app] { return CommandAnswer(clear_archive(app)); });
  return CommandAnswer::deferred();
}

}  // namespace

void register_archive_commands(CommandTable& table) {
  table.add("archive_capture", CommandMode::Async, archive_capture);
  table.add("archive_list", CommandMode::Async, archive_list);
  table.add("archive_status", CommandMode::Async, archive_status_command);
  table.add("archive_clear", CommandMode::Async, archive_clear);
}

}  // namespace orlenta
