// The LZX compressor of a cabinet folder: one stream per folder, cut into
// frames of 32 KiB of input, each frame coded as one verbatim block and
// padded to a 16-bit word, so that each frame is one data block of the
// cabinet. Matches reach back over the whole window (2^15 to 2^21 bytes)
// across frames but never run past a frame's end. The Intel E8 call
// translation is off. The bytes depend on the input and the window alone.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

constexpr int kLzxMinWindowBits = 15, kLzxMaxWindowBits = 21;
constexpr std::size_t kLzxFrameBytes = 32768;

// A folder's compressor: frames go in one at a time, in order.
class LzxEncoder {
 public:
  explicit LzxEncoder(int windowBits);
  ~LzxEncoder();
  LzxEncoder(const LzxEncoder&) = delete;
  LzxEncoder& operator=(const LzxEncoder&) = delete;

  // Starts the stream of the next folder, as a new encoder would, on the
  // memory of this one: a window's tables are megabytes to allocate and
  // clear, for a folder of a few.
  void StartStream();

  // The bytes an encoder of that window holds: its history, its match
  // finder's links and heads.
  static std::size_t MemoryBytes(int windowBits);

  // Codes the next frame of the stream (kLzxFrameBytes, or fewer for the
  // last) and answers its compressed bytes in `out`.
  void CompressFrame(const unsigned char* bytes, std::size_t size, std::vector<unsigned char>* out);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// The folder entry's compression word of an LZX folder of that window.
constexpr std::uint16_t LzxFolderCompression(int windowBits) { return static_cast<std::uint16_t>(3 | windowBits << 8); }
