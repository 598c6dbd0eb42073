// The LZX decoder: a bit reader over one frame's bytes, canonical Huffman
// trees decoded a bit at a time (the check decodes only blocks without a
// checksum, which are rare), and the block state carried from frame to
// frame.
#include "check/lzx_decoder.h"

#include <algorithm>
#include <array>
#include <vector>

namespace {

constexpr std::size_t kFrameBytes = 32768;
constexpr std::size_t kLiterals = 256, kLengthSymbols = 249, kPretreeSymbols = 20, kAlignedSymbols = 8;
constexpr int kMostCodeBits = 16;
enum BlockType { kVerbatim = 1, kAligned = 2, kUncompressed = 3 };

// The smallest value of each position slot; FooterBits gives the number of extra bits that reach
// up to the next slot. Slot 10 starts at 32 and has (10 - 2) / 2 = 4 extra bits, so it covers 32
// to 47, and slot 11 starts at 48. The table and the function must stay in step.
constexpr std::array<std::uint32_t, 50> kSlotBase = {
    0,      1,      2,      3,       4,       6,       8,       12,      16,      24,      32,     48,     64,
    96,     128,    192,    256,     384,     512,     768,     1024,    1536,    2048,    3072,   4096,   6144,
    8192,   12288,  16384,  24576,   32768,   49152,   65536,   98304,   131072,  196608,  262144, 393216, 524288,
    655360, 786432, 917504, 1048576, 1179648, 1310720, 1441792, 1572864, 1703936, 1835008, 1966080};

constexpr int FooterBits(std::size_t slot) { return slot < 4 ? 0 : slot >= 36 ? 17 : static_cast<int>(slot - 2) / 2; }

// Bits most significant first from 16-bit little-endian words; past the
// end it reads zeros and remembers that it went there.
class BitReader {
 public:
  BitReader(const unsigned char* data, std::size_t size) : data_(data), size_(size) {}

  std::uint32_t Read(int bits) {
    std::uint32_t value = 0;
    for (int i = 0; i < bits; ++i) value = value << 1 | Bit();
    return value;
  }
  // Position 20 lies in the word at byte 2, at bit 15 - 4 = 11. A lone last byte cannot form a
  // word, so reading bits from it counts as an overrun. The position still advances then, and
  // callers may check overrun() after a group of reads.
  std::uint32_t Bit() {
    const std::size_t word = position_ / 16 * 2;
    if (word + 1 >= size_) {
      overrun_ = true;
      ++position_;
      return 0;
    }
    const std::uint32_t value = data_[word] | data_[word + 1] << 8;
    const int bit = 15 - static_cast<int>(position_ % 16);
    ++position_;
    return value >> bit & 1;
  }
  // To the next word boundary; `always` goes a whole word on from one.
  void Align(bool always) {
    // From position 20 this goes to 32 either way; from 16 it stays, unless `always` is set, which
    // takes it to 32.
    if (position_ % 16 != 0 || always) position_ += 16 - position_ % 16;
  }
  // A byte at the reader's place, which is at a word boundary or a byte
  // within one.
  bool Byte(unsigned char* value) {
    // Bytes are taken in storage order, without the word swap that Bit applies. Running out is
    // told only by the return value.
    const std::size_t at = position_ / 8;
    if (at >= size_) return false;
    *value = data_[at];
    position_ += 8;
    return true;
  }
  bool overrun() const { return overrun_ || position_ > size_ * 8; }

 private:
  const unsigned char* data_;
  std::size_t size_;
  std::size_t position_ = 0;  // in bits
  bool overrun_ = false;
};

// A canonical Huffman tree read from its code lengths.
class Tree {
 public:
  // False for lengths that no prefix code has (over-subscribed).
  bool Build(const std::vector<std::uint8_t>& lengths) {
    // Lengths must not exceed 16, the last index of count_. Unused symbols have length 0 and must
    // not count as codes, hence the reset of count_[0].
    count_.fill(0);
    for (std::uint8_t length : lengths) ++count_[length];
    count_[0] = 0;
    std::int64_t left = 1;
    for (int bits = 1; bits <= kMostCodeBits; ++bits) {
      // `left` is the number of codes still free at this length. Three codes of length 1 give 2 -
      // 3 = -1 and are refused. Incomplete and wholly empty sets pass, so Decode has to cope with
      // unused codes.
      left = left * 2 - count_[bits];
      if (left < 0) return false;
    }
    symbols_.clear();
    for (int bits = 1; bits <= kMostCodeBits; ++bits)
      for (std::size_t i = 0; i < lengths.size(); ++i)
        if (lengths[i] == bits) symbols_.push_back(static_cast<std::uint16_t>(i));
    return true;
  }
  // The next symbol, or -1 where the code is unused.
  int Decode(BitReader& bits) const {
    // `first` is the lowest code of the current length and `index` the place of its symbol.
    // Lengths {2, 1, 2} store the symbols as 1, 0, 2. The bits "10" miss at length 1, which moves
    // index to 1 and first to 2; at length 2 the code 2 gives symbols_[1], which is 0.
    std::uint32_t code = 0, first = 0, index = 0;
    for (int length = 1; length <= kMostCodeBits; ++length) {
      code = code << 1 | bits.Bit();
      if (code - first < count_[length]) return symbols_[index + code - first];
      index += count_[length];
      first = (first + count_[length]) << 1;
    }
    return -1;
  }

 private:
  std::array<std::uint32_t, kMostCodeBits + 1> count_{};
  std::vector<std::uint16_t> symbols_;
};

}  // namespace

struct LzxDecoder::State {
  explicit State(int windowBits)
      : window(std::size_t{1} << windowBits),
        slots(windowBits == 21   ? 50
              : windowBits == 20 ? 42
                                 : static_cast<std::size_t>(windowBits) * 2),
        mainLengths(kLiterals + 8 * slots, 0),
        lengthLengths(kLengthSymbols, 0),
        history(window, 0) {}

  // window and slots must stay declared before the vectors, since members are initialized in
  // declaration order and the vector sizes depend on them.
  std::size_t window, slots;
  // These lengths outlive their block, because the next block header codes its own as differences
  // from them.
  std::vector<std::uint8_t> mainLengths, lengthLengths;
  Tree main, length, aligned;
  std::vector<unsigned char> history;
  unsigned long long produced = 0;  // bytes of the stream so far
  std::uint32_t repeated[3] = {1, 1, 1};
  bool started = false, failed = false;
  int blockType = 0;
  std::size_t blockLeft = 0;
  bool oddUncompressed = false;  // an uncompressed block of odd size owes a pad byte

  // Reads lengths [from, to) as differences from the ones before.
  bool ReadLengths(BitReader& bits, std::vector<std::uint8_t>& lengths, std::size_t from, std::size_t to) {
    std::vector<std::uint8_t> pretreeLengths(kPretreeSymbols);
    for (std::uint8_t& l : pretreeLengths) l = static_cast<std::uint8_t>(bits.Read(4));
    Tree pretree;
    if (!pretree.Build(pretreeLengths)) return false;
    for (std::size_t i = from; i < to;) {
      const int code = pretree.Decode(bits);
      std::size_t run = 1;
      int value;
      if (code < 0) return false;
      if (code <= 16) {
        // Differences wrap modulo 17, the number of possible lengths 0 to 16. An old length of 5
        // with code 3 gives 19 % 17 = 2; code 0 keeps the old length.
        value = (lengths[i] + 17 - code) % 17;
      } else if (code == 17) {
        run = 4 + bits.Read(4), value = 0;
      } else if (code == 18) {
        run = 20 + bits.Read(5), value = 0;
      } else {
        run = 4 + bits.Read(1);
        const int same = pretree.Decode(bits);
        if (same < 0 || same > 16) return false;
        // The whole run takes one value, worked out from the old length of its first symbol only.
        value = (lengths[i] + 17 - same) % 17;
      }
      // A run may not pass the end of its section; without this test the fill could write beyond
      // the vector.
      if (i + run > to) return false;
      std::fill(lengths.begin() + static_cast<std::ptrdiff_t>(i),
                lengths.begin() + static_cast<std::ptrdiff_t>(i + run), static_cast<std::uint8_t>(value));
      i += run;
    }
    return !bits.overrun();
  }

  bool ReadBlockHeader(BitReader& bits) {
    blockType = static_cast<int>(bits.Read(3));
    blockLeft = bits.Read(24);
    // Bits past the end of the data read as zeros, so a header that starts there is refused here
    // as well.
    if (blockLeft == 0) return false;
    if (blockType == kAligned) {
      std::vector<std::uint8_t> alignedLengths(kAlignedSymbols);
      for (std::uint8_t& l : alignedLengths) l = static_cast<std::uint8_t>(bits.Read(3));
      if (!aligned.Build(alignedLengths)) return false;
    }
    if (blockType == kVerbatim || blockType == kAligned) {
      // The order is that of the stream: literals, match symbols and match lengths each come with
      // a pretree of their own, and the trees can be built only once their lengths are complete.
      return ReadLengths(bits, mainLengths, 0, kLiterals) &&
             ReadLengths(bits, mainLengths, kLiterals, mainLengths.size()) &&
             ReadLengths(bits, lengthLengths, 0, kLengthSymbols) && main.Build(mainLengths) &&
             length.Build(lengthLengths);
    }
    if (blockType != kUncompressed) return false;
    bits.Align(true);
    for (std::uint32_t& r : repeated) {
      unsigned char b[4];
      for (unsigned char& byte : b)
        if (!bits.Byte(&byte)) return false;
      // The top byte is widened to unsigned before the shift, so that a value of 128 or more does
      // not reach the sign bit of an int. The offsets are not checked here; Token does that when
      // it uses one.
      r = static_cast<std::uint32_t>(b[0] | b[1] << 8 | b[2] << 16) | static_cast<std::uint32_t>(b[3]) << 24;
    }
    oddUncompressed = blockLeft % 2 == 1;
    return true;
  }

  // produced counts the whole stream and wraps only as an index, so Token can also use it to tell
  // how far back a match may reach.
  void Put(unsigned char byte) { history[produced++ % window] = byte; }

  // One literal or match of a compressed block; how many bytes it made,
  // or 0 for damage.
  std::size_t Token(BitReader& bits, std::size_t room) {
    const int symbol = main.Decode(bits);
    if (symbol < 0) return 0;
    if (symbol < static_cast<int>(kLiterals)) {
      Put(static_cast<unsigned char>(symbol));
      return 1;
    }
    const std::size_t slot = static_cast<std::size_t>(symbol - kLiterals) >> 3;
    // The low three bits give lengths 2 to 8 directly; 9 means that the length tree adds 0 to 248
    // more, up to 257.
    std::size_t matchLength = static_cast<std::size_t>(symbol & 7) + 2;
    if (matchLength == 9) {
      const int extra = length.Decode(bits);
      if (extra < 0) return 0;
      matchLength += static_cast<std::size_t>(extra);
    }
    std::uint32_t offset;
    if (slot < 3) {
      offset = repeated[slot];
      // A reused offset changes places with the most recent one; the third keeps its place. Slot 0
      // swaps with itself.
      std::swap(repeated[0], repeated[slot]);
    } else {
      const int footer = FooterBits(slot);
      std::uint32_t extra = 0;
      // Aligned blocks code the low three bits of the offset with their own tree. In slot 10, one
      // plain bit 0 and the aligned symbol 5 make extra 5, so the offset is 32 + 5 - 2 = 35. With
      // fewer than three extra bits there is nothing to split.
      if (blockType == kAligned && footer >= 3) {
        extra = bits.Read(footer - 3) << 3;
        const int low = aligned.Decode(bits);
        if (low < 0) return 0;
        extra |= static_cast<std::uint32_t>(low);
      } else {
        extra = bits.Read(footer);
      }
      offset = kSlotBase[slot] + extra - 2;
      repeated[2] = repeated[1];
      repeated[1] = repeated[0];
      repeated[0] = offset;
    }
    // The offset must point at bytes already produced and still within the window, and the match
    // must fit in the rest of the frame.
    if (offset == 0 || offset > produced || offset > window - 3 || matchLength > room) return 0;
    // Copying byte by byte lets a match overlap its own output: offset 1 with length 5 repeats the
    // last byte five times.
    for (std::size_t i = 0; i < matchLength; ++i) Put(history[(produced - offset) % window]);
    return matchLength;
  }

  // Each frame starts a fresh bit reader, but an unfinished block, the trees, the repeated offsets
  // and the window carry over, so frames must come in stream order.
  bool Frame(const unsigned char* data, std::size_t packed, std::size_t size) {
    if (size == 0 || size > kFrameBytes) return false;
    BitReader bits(data, packed);
    // This header stands once, before the first block; `started` keeps later frames from taking
    // block bits for it. The size is read only to move past it.
    if (!started) {
      started = true;
      if (bits.Read(1)) bits.Read(32);  // the E8 translation's file size
    }
    for (std::size_t made = 0; made < size;) {
      if (blockLeft == 0) {
        if (oddUncompressed) {
          unsigned char pad;
          if (!bits.Byte(&pad)) return false;
          oddUncompressed = false;
        }
        if (!ReadBlockHeader(bits)) return false;
      }
      const std::size_t room = std::min(size - made, blockLeft);
      if (blockType == kUncompressed) {
        for (std::size_t i = 0; i < room; ++i) {
          unsigned char byte;
          if (!bits.Byte(&byte)) return false;
          Put(byte);
        }
        made += room;
        blockLeft -= room;
        continue;
      }
      const std::size_t got = Token(bits, size - made);
      // Token limits a match to the frame, not to the block, so a match that runs over the block's
      // end is caught here, before blockLeft could wrap below zero.
      if (got == 0 || got > blockLeft || bits.overrun()) return false;
      made += got;
      blockLeft -= got;
    }
    // The pad byte may close this frame or open the next. If it is not here, the flag stays set
    // and the next frame reads it before its block header.
    if (blockLeft == 0 && oddUncompressed) {
      unsigned char pad;
      if (bits.Byte(&pad)) oddUncompressed = false;
    }
    return !bits.overrun();
  }
};

LzxDecoder::LzxDecoder(int windowBits) : state_(std::make_unique<State>(windowBits)) {}
LzxDecoder::~LzxDecoder() = default;

bool LzxDecoder::DecodeFrame(const unsigned char* data, std::size_t packed, std::size_t size) {
  State& s = *state_;
  if (s.failed) return false;
  // A frame that fails may already have changed the window, lengths and offsets, so the failure is
  // permanent and later calls return false at once.
  if (!s.Frame(data, packed, size)) s.failed = true;
  return !s.failed;
}
