#include "archive/archive_commands.h"

#include <stdexcept>

#include "archive/archive_capture.h"
#include "archive/archive_read.h"
#include "commands/args.h"
#include "commands/caller_rules.h"
#include "core/account_label.h"
#include "core/app.h"
#include "settings/settings.h"

namespace orlenta {
namespace {

// The archive commands run on the blocking-work pool (the keyring and the archive lock can
// keep them long), so the database work runs here rather than in a second task that this
// one would have to wait for. A failure other than a command's own answer is reported in
// words instead of escaping the pool.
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
  const std::string account_id = account_id_of_label(call.caller.label);
  return run_work([&] {
    return capture_message(app, account_id, record, settings.archive_retention_days);
  });
}

CommandAnswer archive_list(App& app, const Call& call) {
  const std::uint32_t limit = arg_u32(call, "limit");
  const bool request_access = arg_optional_bool(call, "requestAccess").value_or(false);
  refuse_account_windows(call);
  return run_work(
      [&] { return CommandAnswer::written(list_archive(app, limit, request_access)); });
}

CommandAnswer archive_status_command(App& app, const Call& call) {
  refuse_account_windows(call);
  return run_work([&] { return archive_status(app); });
}

CommandAnswer archive_clear(App& app, const Call& call) {
  refuse_account_windows(call);
  return run_work([&] { return clear_archive(app); });
}

}  // namespace

void register_archive_commands(CommandTable& table) {
  table.add("archive_capture", CommandMode::Blocking, archive_capture);
  table.add("archive_list", CommandMode::Blocking, archive_list);
  table.add("archive_status", CommandMode::Blocking, archive_status_command);
  table.add("archive_clear", CommandMode::Blocking, archive_clear);
}

}  // namespace orlenta
