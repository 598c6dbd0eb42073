// Fuzz target: the package check's LZX decoder. The first byte picks the
// window (2^15 to 2^21); then frames follow, each as its packed size and
// its unpacked size (16 bits each, little-endian) and its packed bytes.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "check/lzx_decoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  LzxDecoder decoder(15 + data[0] % 7);
  for (std::size_t at = 1; at + 4 <= size;) {
    std::size_t packed = data[at] | data[at + 1] << 8;
    const std::size_t unpacked = data[at + 2] | data[at + 3] << 8;
    at += 4;
    if (packed > size - at) packed = size - at;
    // A frame is exact: its packed bytes are their own buffer, so that
    // reading one past them is seen.
    const std::vector<uint8_t> frame(data + at, data + at + packed);
    if (!decoder.DecodeFrame(frame.data(), frame.size(), unpacked)) break;
    at += packed;
  }
  return 0;
}
