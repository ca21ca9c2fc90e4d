// Freed memory goes back to the system: a burst of large blocks leaves none of them in the
// allocator's arenas.
#include "util/freed_memory.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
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
#endif

}  // namespace
}  // namespace orlenta
