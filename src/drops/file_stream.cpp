#include "drops/file_stream.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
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

class FileSender {
 public:
  FileSender(std::uint64_t drop, std::size_t index, const PageSend& send) : drop_(drop), index_(index), send_(send) {}

  std::string error;  // why the page refused a message

  // False when the page refused the message.
  bool send(std::string script) {
    PageReply reply = send_(std::move(script));
    if (!reply.ok) error = std::move(reply.text);
    return reply.ok;
  }
  // Encodes a part; a chunk message goes out once two are ready, or with the last one.
  bool add_part(std::string_view bytes, bool last = false) {
    parts_.push_back(encode_base64(bytes));
    return (parts_.size() < kPartsPerChunk && !last) || flush();
  }

 private:
  bool flush() {
    std::string script = chunk_message(drop_, index_, parts_);
    parts_.clear();
    return send(std::move(script));
  }

  std::uint64_t drop_;
  std::size_t index_;
  const PageSend& send_;
  std::vector<std::string> parts_;
};

}  // namespace

StreamResult stream_file(std::uint64_t drop, std::size_t index, const DroppedFile& file, const PageSend& send) {
  // Without blocking: a pipe or device put in the file's place after vetting must not
  // hold the worker; the status of what was opened decides.
  Fd in{::open(file.path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY)};
  if (in.fd < 0) return failed(StreamOutcome::Unreadable, std::strerror(errno));
  struct stat st {};
  if (::fstat(in.fd, &st) != 0) return failed(StreamOutcome::Unreadable, std::strerror(errno));
  if (!S_ISREG(st.st_mode)) return failed(StreamOutcome::NotRegular);
  const auto size = static_cast<std::uint64_t>(st.st_size);
  if (size > kFileSizeLimit || size != file.size) return failed(StreamOutcome::Changed);

  FileSender out(drop, index, send);
  if (!out.send(begin_message(drop, index, file.name, file.type, file.size)))
    return {StreamOutcome::EvalFailed, false, out.error};

  auto abort = [&](StreamOutcome outcome, std::string error) {
    if (outcome != StreamOutcome::EvalFailed) (void)send(abort_message(drop, index));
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
  if (!sent || !out.send(end_message(drop, index))) return abort(StreamOutcome::EvalFailed, out.error);
  return {StreamOutcome::Streamed, true, {}};
}

}  // namespace orlenta::drops
