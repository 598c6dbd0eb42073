#include "cabinet/lzx_encoder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

using Frames = std::vector<std::vector<unsigned char>>;

// Text whose repeats reach back across frames and, past 2 MB, around the
// whole of the largest window; `seed` makes each stream its own.
std::string Stream(int seed, std::size_t size) {
  std::string text;
  for (unsigned i = 0; text.size() < size; ++i)
    text += "line " + std::to_string((i * 7919u + static_cast<unsigned>(seed) * 104729u) % 5003u) + " of " +
            std::to_string(seed) + "\n";
  text.resize(size);
  return text;
}

// Bytes no match shortens, which leave a stale head in every hash bucket.
std::string Noise(std::size_t size) {
  std::string bytes(size, '\0');
  std::uint32_t state = 2463534242u;
  for (char& c : bytes) {
    state ^= state << 13, state ^= state >> 17, state ^= state << 5;
    c = static_cast<char>(state >> 24);
  }
  return bytes;
}

Frames Compress(LzxEncoder& encoder, const std::string& bytes) {
  Frames frames;
  for (std::size_t at = 0; at < bytes.size(); at += kLzxFrameBytes) {
    frames.emplace_back();
    encoder.CompressFrame(reinterpret_cast<const unsigned char*>(bytes.data()) + at,
                          std::min(kLzxFrameBytes, bytes.size() - at), &frames.back());
  }
  return frames;
}

// A worker codes folder after folder on one encoder; each folder must come
// out as a new encoder codes it, whatever the folder before left in the
// window, the hash chains, the repeated offsets and the trees: after a
// stream that outgrew the window (stale links everywhere, stale history
// past the new stream's end), after a shorter one (stale heads the new
// positions pass), after noise (a stale head in every hash bucket), and
// after the same stream (stale history equal to the
// new input, offering matches to any chain that wrongly reached it).
TEST(LzxEncoder, ANewStreamOnAnUsedEncoderCodesAsOnANewOne) {
  const std::string longer = Stream(1, (std::size_t{5} << 20) / 2 + 12345), shorter = Stream(2, 300001),
                    noise = Noise(1u << 20);
  const struct {
    const std::string &before, &stream;
  } cases[] = {{longer, shorter}, {shorter, longer}, {noise, longer}, {shorter, shorter}};
  for (int window : {15, 17, 21}) {
    for (const auto& [before, stream] : cases) {
      LzxEncoder used(window), fresh(window);
      Compress(used, before);
      used.StartStream();
      EXPECT_TRUE(Compress(used, stream) == Compress(fresh, stream))
          << "window 2^" << window << ", " << before.size() << " bytes before " << stream.size();
    }
  }
}

}  // namespace
