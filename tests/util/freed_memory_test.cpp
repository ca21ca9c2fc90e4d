// Freed memory goes back to the system: a burst of large blocks leaves none of them in the
// allocator's arenas, and the free pages a backlog of smaller blocks left in them go when asked.
#include "util/freed_memory.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <thread>
#include <vector>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace orlenta {
namespace {

#if defined(__GLIBC__)
TEST(FreedMemory, TheLargeBlocksOfABurstAreNotKeptOnceFreed) {
  return_large_blocks_when_freed();
  constexpr std::size_t kLarge = 8 << 20;
  // On a thread of its own (an arena of its own, as a runtime worker has): large blocks a
  // few at a time, each batch followed by a small block that outlives it, as the smaller
  // things made while long bodies are handled outlive them.
  std::vector<void*> small;
  const std::size_t free_before = mallinfo2().fordblks;  // what earlier tests in this process left
  std::thread burst([&] {
    for (int batch = 0; batch < 8; ++batch) {
      std::vector<void*> large;
      for (int i = 0; i < 4; ++i) {
        large.push_back(std::malloc(kLarge));
        std::memset(large.back(), 'x', kLarge);
      }
      small.push_back(std::malloc(64));
      for (void* block : large) std::free(block);
    }
  });
  burst.join();
  EXPECT_LT(mallinfo2().fordblks, free_before + kLarge) << "freed blocks kept in the arenas";
  for (void* block : small) std::free(block);
}

std::size_t resident_bytes() {
  std::ifstream statm("/proc/self/statm");
  std::size_t size = 0, resident = 0;
  statm >> size >> resident;
  return resident * static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
}

TEST(FreedMemory, TheFreePagesABacklogLeftInTheArenasGoBackWhenAsked) {
  // 64 MiB of blocks small enough for the arenas, made on another thread (as a backlog's
  // records are) and freed here; the last stays, so that the arena cannot shrink from its
  // end on its own and the freed pages stay resident.
  constexpr std::size_t kBlock = 16 * 1024, kBlocks = 4096;
  std::vector<char*> blocks;
  std::thread([&] {
    for (std::size_t i = 0; i < kBlocks; ++i) {
      blocks.push_back(static_cast<char*>(std::malloc(kBlock)));
      std::memset(blocks.back(), 1, kBlock);
    }
  }).join();
  for (std::size_t i = 0; i + 1 < kBlocks; ++i) std::free(blocks[i]);
  const std::size_t before = resident_bytes();
  return_free_memory();
  const std::size_t after = resident_bytes();
  std::free(blocks.back());
  EXPECT_GE(before - std::min(before, after), kBlock * kBlocks / 2)
      << "resident before " << before / 1024 << " KiB, after " << after / 1024 << " KiB";
}
#endif

}  // namespace
}  // namespace orlenta
