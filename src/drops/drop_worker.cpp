/*
 * Runs each window's file drops on a worker thread. DropWorker queues DropJobs under its mutex,
 * and run pops them in order and hands each one to serve_drop. serve_drop waits on the job's
 * TargetReply, which another thread fills through send or ends through close. It then vets the
 * paths, streams each accepted file with stream_file, sends one commit for the streamed files, and
 * gathers every skip into one SkipCounts for a single closing notice. A page failure while
 * streaming or committing ends the drop with its own notice instead. start needs a worker held by
 * a shared_ptr, because the thread keeps the worker alive through shared_from_this.
 */
#include "drops/drop_worker.h"

#include <cstdio>
#include <system_error>
#include <thread>

#include "commands/json_decode.h"
#include "drops/drop_feed.h"
#include "drops/drop_limits.h"
#include "drops/drop_target.h"
#include "drops/drop_vetting.h"
#include "drops/file_stream.h"
#include "log/diagnostic_log.h"
#include "util/utf8.h"

namespace orlenta::drops {
namespace {

// Rounds to whole mebibytes with %.0f, so 1,300,000 bytes (about 1.24 MiB) prints "1".
std::string whole_megabytes(std::uint64_t bytes) {
  // Even the largest uint64 divided by 2^20 has only 14 digits, so 32 chars is ample.
  char text[32];
  std::snprintf(text, sizeof text, "%.0f", static_cast<double>(bytes) / (1024.0 * 1024.0));
  return text;
}

// The count in a "QUEUED:n" reply, or none for any other reply.
std::optional<std::size_t> queued_count(const std::string& reply) {
  try {
    // The reply must be a JSON string, such as "\"QUEUED:3\""; any other JSON value gives no
    // count.
    const Json value = parse_json_strict(reply);
    if (!value.is_string()) return std::nullopt;
    const std::string text = value.get<std::string>();
    constexpr std::string_view kQueued = "QUEUED:";
    // rfind at position 0 tests the prefix, and a bare "QUEUED:" with no digits is rejected.
    if (text.rfind(kQueued, 0) != 0 || text.size() == kQueued.size()) return std::nullopt;
    std::size_t n = 0;
    for (char c : text.substr(kQueued.size())) {
      // Checking n before multiplying keeps n*10+9 far from overflow. A sign, a space or any other
      // non-digit rejects the whole reply; "QUEUED:12" gives 1 and then 12.
      if (c < '0' || c > '9' || n > 1'000'000) return std::nullopt;
      n = n * 10 + static_cast<std::size_t>(c - '0');
    }
    return n;
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

// Reads the page's answer to a commit; files the page streamed but did not keep count as
// not attached.
void take_commit_ack(const DropJob& job, const DropWindow& window, const PageReply& ack, std::size_t streamed,
                     SkipCounts& skipped) {
  const std::string text(trim_unicode_white_space(ack.text));
  append_log_line("dragdrop: drop #" + std::to_string(job.id) + " commit ack: " + text);
  // This is a substring match, so the word anywhere in the ack counts as a refusal, and the kept
  // count below is never read.
  for (const char* refusal : {"NOHANDLER", "EMPTY", "ERR"}) {
    if (text.find(refusal) != std::string::npos) {
      window.notify("Files not attached", "WhatsApp wasn't ready to receive the dropped files. Please try again.");
      return;
    }
  }
  // Only a smaller count adds to not_taken. With 5 streamed and "QUEUED:3", not_taken grows by 2.
  // An equal or larger count, or no count, adds nothing.
  if (auto kept = queued_count(text); kept && *kept < streamed) skipped.not_taken += streamed - *kept;
}

}  // namespace

void TargetReply::send(std::string text) {
  {
    std::lock_guard lock(mutex_);
    // The first text wins; later sends are dropped.
    if (!text_) text_ = std::move(text);
  }
  changed_.notify_all();
}

void TargetReply::close() {
  {
    std::lock_guard lock(mutex_);
    // Closing does not clear a text already sent, so wait_until still returns it.
    closed_ = true;
  }
  changed_.notify_all();
}

std::optional<std::string> TargetReply::wait_until(std::chrono::steady_clock::time_point deadline) {
  std::unique_lock lock(mutex_);
  // The predicate absorbs spurious wakeups. The wait returns on a text, on close, or at the
  // deadline, and text_ is returned as it stands in every case.
  changed_.wait_until(lock, deadline, [this] { return text_ || closed_; });
  return text_;
}

void serve_drop(const DropJob& job, const DropWindow& window) {
  // The deadline is fixed at entry, before any vetting or reading.
  const auto deadline = std::chrono::steady_clock::now() + kTargetReplyWait;
  const std::optional<std::string> reply = job.target_reply->wait_until(deadline);
  // No chat under the pointer, or no answer: the drop is not ours to deliver.
  const std::optional<FileDropTarget> target = reply ? parse_file_drop_target(*reply) : std::nullopt;
  // With no target there is no notice, because nothing was attempted.
  if (!target) return;

  VettedDrop vetted = vet_dropped_paths(job.paths);
  // This is a reference, so skips from streaming and from the commit add to the vetting counts for
  // one summary at the end.
  SkipCounts& skipped = vetted.skipped;
  if (vetted.accepted_bytes > kLargeDropNotice)
    window.notify("Attaching files", "Streaming " + std::to_string(vetted.accepted.size()) + " file(s), " +
                                         whole_megabytes(vetted.accepted_bytes) +
                                         " MB — large videos take a moment. The window stays usable.");

  const std::string drop = "dragdrop: drop #" + std::to_string(job.id);
  std::size_t streamed = 0;
  // k is the file's index within the accepted list and is passed to the page with each file's
  // messages.
  for (std::size_t k = 0; k < vetted.accepted.size(); ++k) {
    const DroppedFile& file = vetted.accepted[k];
    const StreamResult result = stream_file(job.id, k, file, window.send, window.waits);
    const std::string at = drop + " file " + std::to_string(k) + ": ";
    switch (result.outcome) {
      case StreamOutcome::Streamed:
        append_log_line(at + "streamed " + std::to_string(file.size) + " bytes (" + file.type + ")");
        ++streamed;
        break;
      case StreamOutcome::Unreadable:
        append_log_line(at + "read failed: " + result.error);
        ++skipped.unreadable;
        break;
      case StreamOutcome::NotRegular:
        append_log_line(at + "skip, not a regular file");
        ++skipped.special;
        break;
      case StreamOutcome::Changed:
        append_log_line(at + "skip, changed while reading");
        ++skipped.changed;
        break;
      case StreamOutcome::EvalFailed:
        append_log_line(drop + ": eval failed, abandoning drop: " + result.error);
        window.notify("Files not attached", "The dropped files couldn't be handed to WhatsApp. Please try again.");
        // The drop ends here: earlier streamed files are never committed, and no skip summary is
        // shown.
        return;
    }
  }

  if (streamed > 0) {
    // The commit carries only the number of files streamed, not which ones.
    std::future<PageReply> pending = window.send(commit_message(job.id, streamed, *target));
    const std::optional<PageReply> ack = await_reply(pending, window.waits.message);
    if (!ack) {
      // The page may still take the files later; the user cannot count on it.
      append_log_line(drop + ": commit eval failed: " + no_reply_text(window.waits.message));
      window.notify("Files not attached", "The dropped files couldn't be handed to WhatsApp. Please try again.");
      return;
    }
    // A failed commit evaluation is only logged, and the skip summary below still runs.
    if (!ack->ok) {
      append_log_line(drop + ": commit eval failed: " + ack->text);
    } else {
      append_log_line(drop + ": committed " + std::to_string(streamed) + " file(s), awaiting ack");
      take_commit_ack(job, window, *ack, streamed, skipped);
    }
  }
  // The notice appears only when at least one count is non-zero.
  if (auto body = skip_summary(skipped)) window.notify("Some files were not attached", *body);
}

bool DropWorker::start() {
  try {
    // The detached thread holds a shared_ptr, so the worker lives until run returns even if its
    // owner lets go.
    std::thread([self = shared_from_this()] { self->run(); }).detach();
    return true;
  } catch (const std::system_error&) {
    // Closing here makes every later enqueue return false.
    close();
    return false;
  }
}

bool DropWorker::enqueue(DropJob job) {
  {
    std::lock_guard lock(mutex_);
    if (closed_) return false;
    jobs_.push_back(std::move(job));
  }
  // Notifying after the lock is released lets the woken thread take the mutex at once.
  queued_.notify_one();
  return true;
}

void DropWorker::close() {
  {
    std::lock_guard lock(mutex_);
    closed_ = true;
  }
  // This wakes a waiting run so it can see closed_.
  queued_.notify_one();
}

void DropWorker::run() {
  for (;;) {
    DropJob job;
    {
      std::unique_lock lock(mutex_);
      queued_.wait(lock, [this] { return closed_ || !jobs_.empty(); });
      // run returns only when the worker is closed and the queue is empty, so jobs queued before
      // close are still served.
      if (jobs_.empty()) return;
      job = std::move(jobs_.front());
      jobs_.pop_front();
    }
    // A std::exception from one drop is logged, and the loop moves on to the next job.
    try {
      serve_drop(job, window_);
    } catch (const std::exception& e) {
      append_log_line("dragdrop: drop #" + std::to_string(job.id) + ": failed: " + e.what());
    }
  }
}

}  // namespace orlenta::drops
