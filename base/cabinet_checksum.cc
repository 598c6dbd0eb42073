/*
 * Folds the bytes into the seed word by word, building each word with shifts, so neither the
 * host's byte order nor the buffer's alignment matters.
 */
#include "base/cabinet_checksum.h"

std::uint32_t CabinetChecksum(const unsigned char* bytes, std::size_t size, std::uint32_t seed) {
  std::uint32_t sum = seed;
  std::size_t words = size / 4;
  for (std::size_t i = 0; i < words; ++i, bytes += 4)
    sum ^= static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8 |
           static_cast<std::uint32_t>(bytes[2]) << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
  // The last one to three bytes, the first of them highest.
  std::uint32_t last = 0;
  // Three bytes left over, 01 02 03, fall through all cases to 0x010203; none leaves `last` zero.
  switch (size % 4) {
    case 3:
      last |= static_cast<std::uint32_t>(*bytes++) << 16;
      [[fallthrough]];
    case 2:
      last |= static_cast<std::uint32_t>(*bytes++) << 8;
      [[fallthrough]];
    case 1:
      last |= *bytes;
      break;
    default:
      break;
  }
  return sum ^ last;
}
