#pragma once
// The package as a download receives it, in one buffer. Two threads of its own keep work off
// the receiving thread, which is busy with TLS: one faults the buffer's pages in ahead of the
// bytes, the other computes the BLAKE2b-512 hash that the signature check needs right behind
// them, so that no pass over the whole package is left for after the last byte.
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include "updates/minisign.h"

namespace orlenta {

class PackageBuffer {
 public:
  PackageBuffer();
  ~PackageBuffer();  // stops at once
  PackageBuffer(const PackageBuffer&) = delete;
  PackageBuffer& operator=(const PackageBuffer&) = delete;

  // Room for `size` bytes (the announced size), faulted in ahead of them.
  void reserve(std::size_t size);
  void append(std::string_view bytes);
  std::size_t size() const { return bytes_.size(); }

  // After the last byte: the BLAKE2b-512 hash of the bytes; once. Throws UpdateError.
  std::string hash();
  std::string_view bytes() const { return bytes_; }
  std::string take();  // the bytes, once the threads have stopped

 private:
  void hash_received();
  void fault_in(std::stop_token stop, char* from, char* to);
  void settle();
  void stop();

  std::string bytes_;  // touched by the caller only; the threads read what is published
  Blake2b512 hash_;
  std::mutex mutex_;
  std::condition_variable more_, settled_;
  // Published to the threads: the bytes received so far.
  const char* data_ = nullptr;
  std::size_t size_ = 0, hashed_ = 0;
  bool hashing_ = false;  // the hashing thread is reading the buffer
  bool flush_ = false;    // hash even a short tail now
  bool stop_ = false;
  bool failed_ = false;
  std::jthread faulting_;
  std::thread hashing_thread_;  // last: it starts once the rest is ready
};

}  // namespace orlenta
