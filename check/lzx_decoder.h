// The LZX decoder of the package check: it follows a cabinet folder's LZX
// stream frame by frame (one data block each) to tell whether a block
// that carries no checksum decodes to its size. It reads verbatim, aligned
// offset and uncompressed blocks, and keeps only the window, since the
// check needs no output; the Intel E8 translation, which changes bytes but
// not their number, is read and not undone.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

class LzxDecoder {
 public:
  // A decoder of a stream of a 2^windowBits window (15 to 21).
  explicit LzxDecoder(int windowBits);
  ~LzxDecoder();
  LzxDecoder(const LzxDecoder&) = delete;
  LzxDecoder& operator=(const LzxDecoder&) = delete;

  // Decodes the next frame from its `packed` bytes: whether they hold
  // `size` bytes (at most 32768) of the stream, whole. After a false the
  // stream cannot go on: every later frame answers false.
  bool DecodeFrame(const unsigned char* data, std::size_t packed, std::size_t size);

 private:
  struct State;
  std::unique_ptr<State> state_;
};
