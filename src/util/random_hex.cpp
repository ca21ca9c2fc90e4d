/*
 * Draws random bytes with getentropy and writes each as two lower-case hex digits, so 16 bytes
 * give 32 characters.
 */
#include "util/random_hex.h"

#include <unistd.h>

#include <cstdio>
#include <stdexcept>
#include <vector>

namespace orlenta {

std::string random_hex(std::size_t bytes) {
  std::vector<unsigned char> random(bytes);
  if (::getentropy(random.data(), random.size()) != 0)
    throw std::runtime_error("no secure random source");
  std::string hex;
  hex.reserve(2 * bytes);
  for (unsigned char b : random) {
    char two[3];
    std::snprintf(two, sizeof two, "%02x", b);
    hex += two;
  }
  return hex;
}

}  // namespace orlenta
