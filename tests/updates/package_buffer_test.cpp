// The package buffer hashes the bytes on its own threads as they arrive.
#include <gtest/gtest.h>

#include <random>

#include "updates/minisign.h"
#include "updates/package_buffer.h"

namespace orlenta {
namespace {

std::string blake2b512_of(std::string_view bytes) {
  Blake2b512 hash;
  hash.update(bytes);
  return hash.finish();
}

TEST(PackageBuffer, HashesEveryByteInOrderWhetherOrNotItsSizeWasAnnounced) {
  std::mt19937 random(7);
  std::string package(9 * 1024 * 1024 + 123, '\0');
  for (auto& c : package) c = static_cast<char>(random());
  const std::string expected = blake2b512_of(package);

  // Announced: the buffer never moves. Not announced, or announced too small: it moves while
  // the hashing thread follows.
  for (const std::optional<std::size_t> announced : {std::optional<std::size_t>(package.size()),
                                                     std::optional<std::size_t>(), std::optional<std::size_t>(1000)}) {
    PackageBuffer buffer;
    if (announced) buffer.reserve(*announced);
    for (std::size_t at = 0; at < package.size();) {
      const std::size_t n = std::min<std::size_t>(package.size() - at, 1 + random() % 70'000);
      buffer.append(std::string_view(package).substr(at, n));
      at += n;
    }
    EXPECT_EQ(buffer.hash(), expected) << announced.value_or(0);
    EXPECT_EQ(buffer.take(), package);
  }

  PackageBuffer empty;
  EXPECT_EQ(empty.hash(), blake2b512_of(""));
}

}  // namespace
}  // namespace orlenta
