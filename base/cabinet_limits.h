// How much a cabinet and a package can hold, and how many cabinets a
// product needs: the build pass plans its cabinets from the files' sizes
// before any is compressed, so it counts every file at the most room it can
// take in a cabinet, were none of its bytes to compress.
//
// The installer and its cabinet reader take a cabinet file, and a package
// that embeds its cabinets, of at most 2 GB (their offsets are signed 32-bit
// numbers, although the cabinet format's own fields are unsigned). A product
// past that is split over several cabinets, and a package that would pass it
// keeps them beside it.
#pragma once

#include <cstddef>
#include <string>

#include "base/result.h"

// The largest cabinet file, and the largest package file, the installer opens.
constexpr unsigned long long kMaxCabinetBytes = 0x7FFFFFFFull;
constexpr unsigned long long kMaxPackageBytes = 0x7FFFFFFFull;

// The most files one cabinet can list (its file count is 16 bits).
constexpr std::size_t kMaxCabinetFiles = 65535;

// A cabinet's own header, before its folders and files.
constexpr unsigned long long kCabinetHeaderBytes = 36;

// The most room a file of `size` bytes, named `nameBytes` long in the
// cabinet, can take in a cabinet: its file entry (16 bytes, the name and its
// zero), a folder entry (8) should it start one, and its bytes with the
// overhead of their data blocks: a block holds 32 KiB and adds at most 15
// bytes (its 8-byte header, MSZIP's "CK" and a stored deflate block's 5),
// plus one block more where the file ends a folder.
constexpr unsigned long long CabinetRoomFor(unsigned long long size, std::size_t nameBytes) {
  constexpr unsigned long long kBlock = 32768, kBlockOverhead = 15;
  const unsigned long long blocks = (size + kBlock - 1) / kBlock + 1;
  return 16 + nameBytes + 1 + 8 + size + blocks * kBlockOverhead;
}

// The largest file a cabinet holds alone under a name of `nameBytes`.
constexpr unsigned long long LargestFileInCabinet(std::size_t nameBytes) {
  unsigned long long low = 0, high = kMaxCabinetBytes;
  while (low < high) {
    const unsigned long long middle = low + (high - low + 1) / 2;
    if (kCabinetHeaderBytes + CabinetRoomFor(middle, nameBytes) <= kMaxCabinetBytes)
      low = middle;
    else
      high = middle - 1;
  }
  return low;
}

// A limit in bytes from the environment variable `variable`: `most` when it
// is unset or empty, the smaller of its value and `most` when it is a
// number of bytes. Any other value fails with the line to report
// ("VARIABLE=value: not a number of bytes from 1 to most").
Result<unsigned long long> ByteLimitFromEnvironment(const char* variable, unsigned long long most);
