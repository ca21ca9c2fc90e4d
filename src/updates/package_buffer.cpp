#include "updates/package_buffer.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <system_error>

#include "updates/update_error.h"

namespace orlenta {
namespace {

// Waking the hashing thread for every TLS record would cost more than it saves; a batch this
// size is still in the cache when it is hashed.
constexpr std::size_t kHashBatch = 256 * 1024;
// The most either thread does between two looks at whether it should stop.
constexpr std::size_t kStep = 4 * 1024 * 1024;

std::uintptr_t page_size() {
  static const auto size = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
  return size;
}
char* page_up(const char* p) {
  return reinterpret_cast<char*>((reinterpret_cast<std::uintptr_t>(p) + page_size() - 1) & ~(page_size() - 1));
}
char* page_down(const char* p) {
  return reinterpret_cast<char*>(reinterpret_cast<std::uintptr_t>(p) & ~(page_size() - 1));
}

}  // namespace

PackageBuffer::PackageBuffer() : hashing_thread_([this] { hash_received(); }) {}

PackageBuffer::~PackageBuffer() { stop(); }

void PackageBuffer::reserve(std::size_t size) {
  settle();  // the buffer may move
  bytes_.reserve(size);
  {
    std::lock_guard lock(mutex_);
    data_ = bytes_.data();
  }
  // Whole pages inside the buffer only: faulting them in changes no byte.
  char* const from = page_up(bytes_.data() + bytes_.size());
  char* const to = page_down(bytes_.data() + size);
  if (from >= to) return;
  try {
    faulting_ = std::jthread([this, from, to](std::stop_token stop) { fault_in(stop, from, to); });
  } catch (const std::system_error&) {
    // Only a head start: without the thread the receiving thread faults the pages in.
  }
}

void PackageBuffer::append(std::string_view bytes) {
  if (bytes_.size() + bytes.size() > bytes_.capacity()) settle();  // the buffer moves
  bytes_.append(bytes);
  bool wake = false;
  {
    std::lock_guard lock(mutex_);
    data_ = bytes_.data();
    size_ = bytes_.size();
    wake = size_ - hashed_ >= kHashBatch;
  }
  if (wake) more_.notify_one();
}

std::string PackageBuffer::hash() {
  settle();
  stop();
  if (failed_) throw UpdateError("The signature check could not run");
  return hash_.finish();
}

std::string PackageBuffer::take() {
  stop();
  return std::move(bytes_);
}

// Returns once every byte received is hashed and neither thread reads or faults in the
// buffer; what was left to fault in is dropped, as the bytes it was for have arrived or the
// buffer is about to move.
void PackageBuffer::settle() {
  faulting_ = {};  // asks the faulting thread to stop and joins it
  std::unique_lock lock(mutex_);
  flush_ = true;
  more_.notify_one();
  settled_.wait(lock, [&] { return (hashed_ == size_ || failed_) && !hashing_; });
  flush_ = false;
}

void PackageBuffer::stop() {
  faulting_ = {};  // asks the faulting thread to stop and joins it
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
  }
  more_.notify_one();
  if (hashing_thread_.joinable()) hashing_thread_.join();
}

void PackageBuffer::fault_in(std::stop_token stop, char* from, char* to) {
  while (from < to && !stop.stop_requested()) {
    {
      // Pages the bytes have reached already are left alone.
      std::lock_guard lock(mutex_);
      from = std::min(to, std::max(from, page_up(data_ + size_)));
    }
    char* const end = from + std::min<std::size_t>(static_cast<std::size_t>(to - from), kStep);
    if (from < end && ::madvise(from, static_cast<std::size_t>(end - from), MADV_POPULATE_WRITE) != 0) return;
    from = end;
  }
}

void PackageBuffer::hash_received() {
  std::unique_lock lock(mutex_);
  for (;;) {
    const auto waiting = [&] { return failed_ ? 0 : size_ - hashed_; };
    more_.wait(lock, [&] { return stop_ || waiting() >= kHashBatch || (flush_ && waiting() > 0); });
    if (stop_) return;
    hashing_ = true;
    const char* const data = data_;
    const std::size_t from = hashed_, to = std::min(size_, hashed_ + kStep);
    lock.unlock();
    bool ok = true;
    try {
      hash_.update(std::string_view(data + from, to - from));
    } catch (const UpdateError&) {
      ok = false;
    }
    lock.lock();
    hashed_ = to;
    failed_ = failed_ || !ok;
    hashing_ = false;
    settled_.notify_all();
  }
}

}  // namespace orlenta
