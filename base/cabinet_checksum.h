// The cabinet format's checksum of a data block: the cabinet maker writes
// it into every block's header and the package check compares it, so that
// a block damaged on its way is seen before the installer reads it.
#pragma once

#include <cstddef>
#include <cstdint>

// The checksum of `size` bytes from `seed`: the bytes XORed as
// little-endian 32-bit words, the last one to three bytes as one more word,
// the first of them highest. A block's checksum is that of its data from 0,
// then of its two sizes (and reserved bytes) from the data's checksum.
std::uint32_t CabinetChecksum(const unsigned char* bytes, std::size_t size, std::uint32_t seed);
