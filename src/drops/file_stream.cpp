#include "drops/file_stream.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <future>
#include <optional>
#include <vector>

#include "drops/drop_feed.h"
#include "drops/drop_limits.h"
#include "util/base64.h"

namespace orlenta::drops {
namespace {

struct Fd {
  int fd = -1;
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
};

// Reads what is there, retrying interrupted reads; -1 with errno on failure.
ssize_t read_some(int fd, char* into, std::size_t room) {
  for (;;) {
    const ssize_t n = ::read(fd, into, room);
    if (n >= 0 || errno != EINTR) return n;
  }
}

StreamResult failed(StreamOutcome outcome, std::string error = {}) { return {outcome, false, std::move(error)}; }

// Posts a file's messages one after another: the next goes out only once the page has run
// the last, and the caller reads on while the page works.
class FileSender {
 public:
  FileSender(std::uint64_t drop, std::size_t index, const PageSend& send, const PageWaits& waits)
      : drop_(drop), index_(index), send_(send), waits_(waits) {}

  std::string error;  // why the page refused a message, or that it did not answer

  // False when the page failed the message before it.
  bool post(std::string script, std::chrono::milliseconds bound) {
    if (!settle()) return false;
    outstanding_ = send_(std::move(script));
    bound_ = bound;
    return true;
  }
  // Waits for the page to run the last message posted; false when it failed it or did not
  // answer in time.
  bool settle() {
    if (!outstanding_.valid()) return true;
    std::optional<PageReply> reply = await_reply(outstanding_, bound_);
    outstanding_ = {};
    if (!reply) error = no_reply_text(bound_);
    else if (!reply->ok) error = std::move(reply->text);
    return reply && reply->ok;
  }
  // Its answer is awaited with the first chunk, while the file is read.
  void begin(const DroppedFile& file) {
    (void)post(begin_message(drop_, index_, file.name, file.type, file.size), waits_.message);
  }
  bool end() { return post(end_message(drop_, index_), waits_.message) && settle(); }
  // The page's answer to an abort does not matter, only that it has run before what follows.
  void abort() {
    if (post(abort_message(drop_, index_), waits_.message)) (void)settle();
  }
  // Encodes a part; a chunk message goes out once two are ready, or with the last one.
  bool add_part(std::string_view bytes, bool last = false) {
    parts_.push_back(encode_base64(bytes));
    if (parts_.size() < kPartsPerChunk && !last) return true;
    // The script is made only once the page has taken the one before it.
    if (!settle()) return false;
    std::string script = chunk_message(drop_, index_, parts_);
    parts_.clear();
    return post(std::move(script), waits_.chunk);
  }

 private:
  std::uint64_t drop_;
  std::size_t index_;
  const PageSend& send_;
  const PageWaits& waits_;
  std::vector<std::string> parts_;
  std::future<PageReply> outstanding_;
  std::chrono::milliseconds bound_{0};
};

}  // namespace

StreamResult stream_file(std::uint64_t drop, std::size_t index, const DroppedFile& file, const PageSend& send,
                         const PageWaits& waits) {
  // Without blocking: a pipe or device put in the file's place after vetting must not
  // hold the worker; the status of what was opened decides.
  Fd in{::open(file.path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY)};
  if (in.fd < 0) return failed(StreamOutcome::Unreadable, std::strerror(errno));
  struct stat st {};
  if (::fstat(in.fd, &st) != 0) return failed(StreamOutcome::Unreadable, std::strerror(errno));
  if (!S_ISREG(st.st_mode)) return failed(StreamOutcome::NotRegular);
  const auto size = static_cast<std::uint64_t>(st.st_size);
  if (size > kFileSizeLimit || size != file.size) return failed(StreamOutcome::Changed);

  FileSender out(drop, index, send, waits);
  out.begin(file);

  // A page that failed a message before this one takes precedence: the drop is over.
  auto abort = [&](StreamOutcome outcome, std::string error) {
    if (outcome == StreamOutcome::EvalFailed || !out.settle())
      return StreamResult{StreamOutcome::EvalFailed, true, out.error};
    out.abort();
    return StreamResult{outcome, true, std::move(error)};
  };

  std::string pending;
  pending.reserve(std::min<std::uint64_t>(file.size, kPartSize));
  std::uint64_t remaining = file.size;
  while (remaining > 0) {
    const std::size_t room = static_cast<std::size_t>(std::min<std::uint64_t>(kReadSize, remaining));
    const std::size_t held = pending.size();
    pending.resize(held + room);
    const ssize_t n = read_some(in.fd, pending.data() + held, room);
    if (n < 0) return abort(StreamOutcome::Unreadable, std::strerror(errno));
    if (n == 0) return abort(StreamOutcome::Changed, {});  // shrank
    pending.resize(held + static_cast<std::size_t>(n));
    remaining -= static_cast<std::uint64_t>(n);
    if (pending.size() > kPartSize) {
      const bool sent = out.add_part(std::string_view(pending).substr(0, kPartSize));
      pending.erase(0, kPartSize);
      if (!sent) return abort(StreamOutcome::EvalFailed, out.error);
    }
  }
  char extra;
  const ssize_t grown = read_some(in.fd, &extra, 1);
  if (grown < 0) return abort(StreamOutcome::Unreadable, std::strerror(errno));
  if (grown > 0) return abort(StreamOutcome::Changed, {});

  // The rest is the last part: at least one byte, or none for an empty file.
  const bool sent = out.add_part(pending, true);
  std::string().swap(pending);
  if (!sent || !out.end()) return abort(StreamOutcome::EvalFailed, out.error);
  return {StreamOutcome::Streamed, true, {}};
}

}  // namespace orlenta::drops
