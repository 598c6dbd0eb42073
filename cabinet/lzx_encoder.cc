// The LZX compressor: a hash-chain match finder with one step of lazy
// evaluation and the three repeated offsets tried first, then each frame's
// tokens coded with Huffman trees of its own, sent as differences from the
// trees of the frame before.
#include "cabinet/lzx_encoder.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace {

constexpr std::size_t kMinMatch = 2, kMaxMatch = 257;
constexpr std::size_t kLiterals = 256, kLengthSymbols = 249, kPretreeSymbols = 20;
constexpr int kMostCodeBits = 16, kMostPretreeBits = 15;  // a pretree length is sent in 4 bits
constexpr std::uint32_t kVerbatimBlock = 1;
// How hard the match finder looks: candidates per position, and the length
// past which the first found is taken.
constexpr int kChainDepth = 8;
constexpr std::size_t kNiceLength = 32;
constexpr int kHashBits = 16;
// Frames the buffer holds past the window before the history moves back:
// a move of one window per few frames costs little beside their coding,
// and the buffer stays near the window's size.
constexpr std::size_t kBufferedFrames = 8;

// Position slots: the first formatted offset of each, and its footer bits.
constexpr std::array<std::uint32_t, 51> kSlotBase = {
    0,      1,      2,      3,       4,       6,       8,       12,      16,      24,      32,      48,     64,
    96,     128,    192,    256,     384,     512,     768,     1024,    1536,    2048,    3072,    4096,   6144,
    8192,   12288,  16384,  24576,   32768,   49152,   65536,   98304,   131072,  196608,  262144,  393216, 524288,
    655360, 786432, 917504, 1048576, 1179648, 1310720, 1441792, 1572864, 1703936, 1835008, 1966080, 2097152};

constexpr int FooterBits(std::size_t slot) { return slot < 4 ? 0 : slot >= 36 ? 17 : static_cast<int>(slot - 2) / 2; }

// The number of position slots a window needs.
std::size_t SlotsOfWindow(int windowBits) {
  constexpr std::array<std::size_t, 7> kSlots = {30, 32, 34, 36, 38, 42, 50};
  return kSlots[static_cast<std::size_t>(windowBits - kLzxMinWindowBits)];
}

std::size_t SlotOf(std::uint32_t formattedOffset) {
  return static_cast<std::size_t>(std::upper_bound(kSlotBase.begin(), kSlotBase.end(), formattedOffset) -
                                  kSlotBase.begin() - 1);
}

// Bits go out most significant first, in 16-bit little-endian words.
class BitWriter {
 public:
  explicit BitWriter(std::vector<unsigned char>* out) : out_(*out) {}
  void Put(std::uint32_t value, int bits) {
    accumulator_ = accumulator_ << bits | (value & ((1ull << bits) - 1));
    held_ += bits;
    while (held_ >= 16) {
      held_ -= 16;
      const std::uint32_t word = static_cast<std::uint32_t>(accumulator_ >> held_) & 0xFFFF;
      out_.push_back(static_cast<unsigned char>(word & 0xFF));
      out_.push_back(static_cast<unsigned char>(word >> 8));
    }
    accumulator_ &= (1ull << held_) - 1;
  }
  // Pads to the next word boundary, where each frame's data ends.
  void Align() {
    if (held_ > 0) Put(0, 16 - held_);
  }

 private:
  std::vector<unsigned char>& out_;
  std::uint64_t accumulator_ = 0;
  int held_ = 0;
};

// Huffman code lengths of at most `mostBits` for the frequencies; at least
// two symbols get a code, so that every tree is complete.
std::vector<std::uint8_t> CodeLengths(std::vector<std::uint32_t> frequency, int mostBits) {
  for (std::size_t used = 0, i = 0; i < frequency.size(); ++i) {
    if (frequency[i] > 0) ++used;
    if (i + 1 == frequency.size() && used < 2)
      for (std::size_t j = 0; j < frequency.size() && used < 2; ++j)
        if (frequency[j] == 0) frequency[j] = 1, ++used;
  }
  std::vector<std::uint8_t> lengths(frequency.size(), 0);
  for (;;) {
    // Leaves by weight (then symbol), internal nodes in the order made: the
    // two lightest of both queues merge, as in the classic two-queue build.
    std::vector<std::size_t> leaves;
    for (std::size_t i = 0; i < frequency.size(); ++i)
      if (frequency[i] > 0) leaves.push_back(i);
    std::stable_sort(leaves.begin(), leaves.end(),
                     [&](std::size_t a, std::size_t b) { return frequency[a] < frequency[b]; });
    const std::size_t n = leaves.size();
    std::vector<std::uint64_t> weight(2 * n);
    std::vector<std::size_t> parent(2 * n, 0);
    for (std::size_t i = 0; i < n; ++i) weight[i] = frequency[leaves[i]];
    std::size_t nextLeaf = 0, nextInternal = n, made = n;
    auto takeLightest = [&]() {
      if (nextLeaf < n && (nextInternal == made || weight[nextLeaf] <= weight[nextInternal])) return nextLeaf++;
      return nextInternal++;
    };
    while (made < 2 * n - 1) {
      const std::size_t a = takeLightest(), b = takeLightest();
      weight[made] = weight[a] + weight[b];
      parent[a] = parent[b] = made;
      ++made;
    }
    std::vector<int> depth(2 * n - 1, 0);
    int deepest = 0;
    for (std::size_t i = 2 * n - 1; i-- > 0;) {
      if (i + 1 < 2 * n - 1) depth[i] = depth[parent[i]] + 1;
      if (i < n) deepest = std::max(deepest, depth[i]);
    }
    if (deepest <= mostBits) {
      for (std::size_t i = 0; i < n; ++i) lengths[leaves[i]] = static_cast<std::uint8_t>(depth[i]);
      return lengths;
    }
    for (std::uint32_t& f : frequency)
      if (f > 0) f = (f + 1) / 2;
  }
}

// The canonical codes of the lengths: shorter codes first, and within one
// length in the order of the symbols.
std::vector<std::uint32_t> CanonicalCodes(const std::vector<std::uint8_t>& lengths) {
  std::array<std::uint32_t, kMostCodeBits + 2> count{}, next{};
  for (std::uint8_t length : lengths) ++count[length];
  count[0] = 0;
  for (int bits = 1; bits <= kMostCodeBits; ++bits) next[bits + 1] = (next[bits] + count[bits]) << 1;
  std::vector<std::uint32_t> codes(lengths.size(), 0);
  for (std::size_t i = 0; i < lengths.size(); ++i)
    if (lengths[i] > 0) codes[i] = next[lengths[i]]++;
  return codes;
}

struct Token {
  std::uint16_t mainSymbol;
  std::uint16_t lengthSymbol;  // kNoLength unless the length header is 7
  std::uint32_t footer;
  std::uint8_t footerBits;
};
constexpr std::uint16_t kNoLength = 0xFFFF;

// Sends lengths [from, to) of a tree as differences from `previous`,
// through a pretree of its own.
void PutTreeLengths(BitWriter& bits, const std::vector<std::uint8_t>& lengths,
                    const std::vector<std::uint8_t>& previous, std::size_t from, std::size_t to) {
  struct Code {
    std::uint8_t symbol, extraBits;
    std::uint8_t extra;
  };
  std::vector<Code> codes;
  for (std::size_t i = from; i < to;) {
    std::size_t zeros = 0;
    while (i + zeros < to && lengths[i + zeros] == 0 && zeros < 51) ++zeros;
    if (zeros >= 20) {
      codes.push_back({18, 5, static_cast<std::uint8_t>(zeros - 20)});
      i += zeros;
    } else if (zeros >= 4) {
      codes.push_back({17, 4, static_cast<std::uint8_t>(zeros - 4)});
      i += zeros;
    } else {
      codes.push_back({static_cast<std::uint8_t>((previous[i] + 17 - lengths[i]) % 17), 0, 0});
      ++i;
    }
  }
  std::vector<std::uint32_t> frequency(kPretreeSymbols, 0);
  for (const Code& code : codes) ++frequency[code.symbol];
  const std::vector<std::uint8_t> pretree = CodeLengths(frequency, kMostPretreeBits);
  const std::vector<std::uint32_t> pretreeCodes = CanonicalCodes(pretree);
  for (std::uint8_t length : pretree) bits.Put(length, 4);
  for (const Code& code : codes) {
    bits.Put(pretreeCodes[code.symbol], pretree[code.symbol]);
    if (code.extraBits > 0) bits.Put(code.extra, code.extraBits);
  }
}

}  // namespace

struct LzxEncoder::State {
  explicit State(int bits)
      : windowBits(bits),
        window(std::size_t{1} << bits),
        mainSymbols(kLiterals + 8 * SlotsOfWindow(bits)),
        buffer(window + kBufferedFrames * kLzxFrameBytes),
        links(kLinkBytes * window, 0),
        heads(std::size_t{1} << kHashBits, 0),
        previousMain(mainSymbols, 0),
        previousLength(kLengthSymbols, 0) {}

  int windowBits;
  std::size_t window, mainSymbols;
  // The window's history and the frame being coded, from the stream's byte
  // `base` on. `heads` holds the last position of each hash, as stream
  // positions plus 1 (0 for none); `links` holds for each position of the
  // last window how far back the one before it of the same hash is, in
  // three bytes (0 for none, or for one too far back to match, where a walk
  // of the chain would stop anyway): a window of 2^21 needs 21 bits, and
  // four bytes a position would make the largest part of a worker's memory.
  std::vector<unsigned char> buffer;
  std::vector<unsigned char> links;
  std::vector<std::uint32_t> heads;
  std::uint64_t base = 0;
  std::size_t end = 0, hashed = 0;
  std::uint32_t repeated[3] = {1, 1, 1};
  std::vector<std::uint8_t> previousMain, previousLength;
  bool started = false;

  std::size_t MostOffset() const { return window - 3; }

  static constexpr std::size_t kLinkBytes = 3;
  void SetLink(std::uint64_t position, std::uint32_t back) {
    unsigned char* link = &links[kLinkBytes * (position & (window - 1))];
    link[0] = static_cast<unsigned char>(back);
    link[1] = static_cast<unsigned char>(back >> 8);
    link[2] = static_cast<unsigned char>(back >> 16);
  }
  std::uint32_t Link(std::uint64_t position) const {
    const unsigned char* link = &links[kLinkBytes * (position & (window - 1))];
    return static_cast<std::uint32_t>(link[0] | link[1] << 8 | link[2] << 16);
  }

  static std::uint32_t Hash(const unsigned char* p) {
    const std::uint32_t v = static_cast<std::uint32_t>(p[0] | p[1] << 8 | p[2] << 16);
    return (v * 2654435761u) >> (32 - kHashBits);
  }

  void HashUpTo(std::size_t to) {
    for (; hashed < to && hashed + 3 <= end; ++hashed) {
      std::uint32_t& head = heads[Hash(&buffer[hashed])];
      const std::uint64_t position = base + hashed;
      const std::uint64_t back = head == 0 ? 0 : position - (head - 1);
      SetLink(position, back > MostOffset() ? 0 : static_cast<std::uint32_t>(back));
      head = static_cast<std::uint32_t>(position + 1);
    }
  }

  // Keeps the last window of history at the buffer's start when the next
  // frame would not fit after it.
  void MakeRoom(std::size_t size) {
    if (end + size <= buffer.size()) return;
    const std::size_t shift = end - window;
    std::memmove(buffer.data(), buffer.data() + shift, window);
    base += shift;
    end -= shift;
    hashed -= shift;
  }

  std::size_t MatchLength(std::size_t at, std::size_t from, std::size_t most) const {
    // Eight bytes at a time while the buffer holds them, then one by one.
    std::size_t length = 0;
    while (length + 8 <= most && at + length + 8 <= buffer.size()) {
      std::uint64_t a, b;
      std::memcpy(&a, &buffer[from + length], 8);
      std::memcpy(&b, &buffer[at + length], 8);
      if (a != b) return length + static_cast<std::size_t>(__builtin_ctzll(a ^ b) / 8);
      length += 8;
    }
    while (length < most && buffer[from + length] == buffer[at + length]) ++length;
    return length;
  }

  struct Match {
    std::size_t length = 0, offset = 0;
  };

  // The best match at `at` whose length is at most `most`: a repeated
  // offset where it is about as long, for it costs no footer.
  Match FindMatch(std::size_t at, std::size_t most) const {
    Match repeat, found;
    if (most < kMinMatch) return found;
    for (std::uint32_t offset : repeated) {
      if (offset > at) continue;
      const std::size_t length = MatchLength(at, at - offset, most);
      if (length > repeat.length) repeat = {length, offset};
    }
    if (most >= 3) {
      // A position a window or more back may have lost its link to a later
      // one of the same place in `links`; the offset limit stops before it.
      const std::uint64_t here = base + at;
      std::uint64_t position = here;
      for (int depth = 0; depth < kChainDepth; ++depth) {
        const std::uint32_t back = Link(position);
        if (back == 0) break;
        position -= back;
        if (here - position > MostOffset()) break;
        const std::size_t from = at - static_cast<std::size_t>(here - position);
        if (buffer[from + found.length] == buffer[at + found.length] || found.length == 0) {
          const std::size_t length = MatchLength(at, from, most);
          if (length > found.length) {
            found = {length, at - from};
            if (length >= std::min(most, kNiceLength)) break;
          }
        }
      }
      // A short match far back costs more than its literals.
      if (found.length == 3 && found.offset > 65536) found = {};
    }
    if (repeat.length >= kMinMatch && repeat.length + 1 >= found.length) return repeat;
    return found.length >= 3 ? found : Match{};
  }

  Token MatchToken(const Match& match) {
    std::size_t slot;
    std::uint32_t footer = 0;
    if (match.offset == repeated[0]) {
      slot = 0;
    } else if (match.offset == repeated[1]) {
      slot = 1;
      std::swap(repeated[0], repeated[1]);
    } else if (match.offset == repeated[2]) {
      slot = 2;
      std::swap(repeated[0], repeated[2]);
    } else {
      const std::uint32_t formatted = static_cast<std::uint32_t>(match.offset + 2);
      slot = SlotOf(formatted);
      footer = formatted - kSlotBase[slot];
      repeated[2] = repeated[1];
      repeated[1] = repeated[0];
      repeated[0] = static_cast<std::uint32_t>(match.offset);
    }
    const std::size_t header = std::min<std::size_t>(match.length - kMinMatch, 7);
    return {static_cast<std::uint16_t>(kLiterals + slot * 8 + header),
            header == 7 ? static_cast<std::uint16_t>(match.length - kMinMatch - 7) : kNoLength, footer,
            static_cast<std::uint8_t>(FooterBits(slot))};
  }

  // The frame at [start, end) as tokens; matches stop at the frame's end.
  std::vector<Token> Tokens(std::size_t start) {
    std::vector<Token> tokens;
    tokens.reserve(end - start);
    HashUpTo(start);
    Match next;
    bool nextKnown = false;
    for (std::size_t at = start; at < end;) {
      HashUpTo(at + 1);
      Match match = nextKnown ? next : FindMatch(at, std::min(kMaxMatch, end - at));
      nextKnown = false;
      if (match.length > 0 && match.length < kNiceLength && at + 1 < end) {
        HashUpTo(at + 2);
        next = FindMatch(at + 1, std::min(kMaxMatch, end - at - 1));
        nextKnown = true;
        if (next.length > match.length) match = {};
      }
      if (match.length == 0) {
        tokens.push_back({buffer[at], kNoLength, 0, 0});
        ++at;
        continue;
      }
      tokens.push_back(MatchToken(match));
      nextKnown = false;
      at += match.length;
    }
    HashUpTo(end);
    return tokens;
  }
};

LzxEncoder::LzxEncoder(int windowBits) : state_(std::make_unique<State>(windowBits)) {}
LzxEncoder::~LzxEncoder() = default;

std::size_t LzxEncoder::MemoryBytes(int windowBits) {
  const std::size_t window = std::size_t{1} << windowBits;
  return window + kBufferedFrames * kLzxFrameBytes + State::kLinkBytes * window +
         (std::size_t{1} << kHashBits) * sizeof(std::uint32_t);
}

void LzxEncoder::StartStream() {
  // The links and the buffer need no clearing: with no heads, a chain
  // reaches only positions hashed in this stream, and a match only bytes
  // it has put in the buffer.
  State& s = *state_;
  std::fill(s.heads.begin(), s.heads.end(), 0);
  std::fill(s.previousMain.begin(), s.previousMain.end(), 0);
  std::fill(s.previousLength.begin(), s.previousLength.end(), 0);
  s.base = 0;
  s.end = s.hashed = 0;
  s.repeated[0] = s.repeated[1] = s.repeated[2] = 1;
  s.started = false;
}

void LzxEncoder::CompressFrame(const unsigned char* bytes, std::size_t size, std::vector<unsigned char>* out) {
  State& s = *state_;
  s.MakeRoom(size);
  const std::size_t start = s.end;
  std::memcpy(s.buffer.data() + start, bytes, size);
  s.end += size;
  const std::vector<Token> tokens = s.Tokens(start);

  std::vector<std::uint32_t> mainFrequency(s.mainSymbols, 0), lengthFrequency(kLengthSymbols, 0);
  for (const Token& token : tokens) {
    ++mainFrequency[token.mainSymbol];
    if (token.lengthSymbol != kNoLength) ++lengthFrequency[token.lengthSymbol];
  }
  const std::vector<std::uint8_t> mainLengths = CodeLengths(mainFrequency, kMostCodeBits);
  const std::vector<std::uint8_t> lengthLengths = CodeLengths(lengthFrequency, kMostCodeBits);
  const std::vector<std::uint32_t> mainCodes = CanonicalCodes(mainLengths), lengthCodes = CanonicalCodes(lengthLengths);

  out->clear();
  BitWriter bits(out);
  if (!s.started) bits.Put(0, 1);  // no E8 translation
  s.started = true;
  bits.Put(kVerbatimBlock, 3);
  bits.Put(static_cast<std::uint32_t>(size >> 8), 16);
  bits.Put(static_cast<std::uint32_t>(size & 0xFF), 8);
  PutTreeLengths(bits, mainLengths, s.previousMain, 0, kLiterals);
  PutTreeLengths(bits, mainLengths, s.previousMain, kLiterals, s.mainSymbols);
  PutTreeLengths(bits, lengthLengths, s.previousLength, 0, kLengthSymbols);
  for (const Token& token : tokens) {
    bits.Put(mainCodes[token.mainSymbol], mainLengths[token.mainSymbol]);
    if (token.lengthSymbol != kNoLength) bits.Put(lengthCodes[token.lengthSymbol], lengthLengths[token.lengthSymbol]);
    if (token.footerBits > 0) bits.Put(token.footer, token.footerBits);
  }
  bits.Align();
  s.previousMain = mainLengths;
  s.previousLength = lengthLengths;
}
