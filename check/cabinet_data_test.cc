// Cabinets whose blocks carry no checksum, as other tools write them: the
// check inflates their MSZIP blocks, each with the history of the blocks
// before it, and finds a damaged one; many damaged blocks end in one count
// instead of a finding each; and a cabinet cut off anywhere is seen.
#include "check/cabinet_data.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>

#include "base/cabinet_checksum.h"
#include "base/glib_owner.h"
#include "tests/cabinet_scenario.h"
#include "tests/scenario.h"

using namespace scenario;

namespace {

constexpr std::size_t kBlock = 32768;

void Put16(std::string& out, std::uint32_t value) {
  out.push_back(static_cast<char>(value & 0xFF));
  out.push_back(static_cast<char>(value >> 8 & 0xFF));
}
void Put32(std::string& out, std::uint32_t value) {
  Put16(out, value & 0xFFFF);
  Put16(out, value >> 16);
}

// One folder of MSZIP blocks holding `files` (name, bytes) one after the
// other, each block deflated with the 32 KiB before it as its dictionary,
// as the format allows; checksums written or left 0.
std::string MszipCabinet(const std::vector<std::pair<std::string, std::string>>& files, bool checksums) {
  std::string joined;
  for (const auto& file : files) joined += file.second;
  std::string blocks;
  std::uint32_t count = 0;
  for (std::size_t at = 0; at < joined.size(); at += kBlock, ++count) {
    const std::size_t size = std::min(kBlock, joined.size() - at);
    z_stream z{};
    EXPECT_EQ(deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY), Z_OK);
    if (at > 0)
      deflateSetDictionary(&z, reinterpret_cast<const Bytef*>(joined.data() + at - kBlock), static_cast<uInt>(kBlock));
    std::string data(2 + deflateBound(&z, static_cast<uLong>(size)), '\0');
    data[0] = 'C';
    data[1] = 'K';
    z.next_in = reinterpret_cast<Bytef*>(joined.data() + at);
    z.avail_in = static_cast<uInt>(size);
    z.next_out = reinterpret_cast<Bytef*>(data.data() + 2);
    z.avail_out = static_cast<uInt>(data.size() - 2);
    EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
    data.resize(2 + z.total_out);
    deflateEnd(&z);
    std::string sizes;
    Put16(sizes, static_cast<std::uint32_t>(data.size()));
    Put16(sizes, static_cast<std::uint32_t>(size));
    const auto* bytes = reinterpret_cast<const unsigned char*>(data.data());
    std::uint32_t sum = CabinetChecksum(reinterpret_cast<const unsigned char*>(sizes.data()), 4,
                                        CabinetChecksum(bytes, data.size(), 0));
    Put32(blocks, checksums ? sum : 0);
    blocks += sizes + data;
  }
  std::string entries;
  std::uint32_t offset = 0;
  for (const auto& [name, bytes] : files) {
    Put32(entries, static_cast<std::uint32_t>(bytes.size()));
    Put32(entries, offset);
    Put16(entries, 0);     // folder
    Put16(entries, 0x21);  // date
    Put16(entries, 0);     // time
    Put16(entries, 0x20);  // attributes
    entries += name + '\0';
    offset += static_cast<std::uint32_t>(bytes.size());
  }
  const std::uint32_t dataOffset = static_cast<std::uint32_t>(36 + 8 + entries.size());
  std::string cabinet = "MSCF";
  Put32(cabinet, 0);
  Put32(cabinet, static_cast<std::uint32_t>(dataOffset + blocks.size()));
  Put32(cabinet, 0);
  Put32(cabinet, 36 + 8);  // the file entries follow the one folder entry
  Put32(cabinet, 0);
  cabinet += '\3';
  cabinet += '\1';
  Put16(cabinet, 1);
  Put16(cabinet, static_cast<std::uint32_t>(files.size()));
  Put16(cabinet, 0);  // flags
  Put16(cabinet, 0);
  Put16(cabinet, 0);
  Put32(cabinet, dataOffset);
  Put16(cabinet, count);
  Put16(cabinet, 1);  // MSZIP
  return cabinet + entries + blocks;
}

std::vector<std::string> Damage(const std::string& cabinet, std::size_t mostBlocks = 20) {
  GRef<GInputStream> stream(
      g_memory_input_stream_new_from_data(cabinet.data(), static_cast<gssize>(cabinet.size()), nullptr));
  std::vector<std::string> lines;
  for (const CabinetDamage& damage : FindCabinetDamage(stream.get(), mostBlocks)) {
    std::string line = damage.text;
    for (const std::string& file : damage.files) line += " [" + file + "]";
    lines.push_back(line);
  }
  return lines;
}

// Where data block `block` (from 1) of the one folder starts.
std::size_t BlockAt(const std::string& cabinet, int block) {
  auto get = [&](std::size_t at, int bytes) {
    std::uint32_t value = 0;
    for (int i = bytes - 1; i >= 0; --i) value = value << 8 | static_cast<unsigned char>(cabinet[at + i]);
    return value;
  };
  std::size_t at = get(36, 4);
  for (int i = 1; i < block; ++i) at += 8 + get(at + 4, 2);
  return at;
}

// Text that deflate shortens, with repeats that reach back across blocks.
std::string Text(std::size_t size, int seed) {
  std::string text;
  for (int line = 0; text.size() < size; ++line)
    text += "line " + std::to_string(line * seed % 977) + " of the notes, seed " + std::to_string(seed) + "\n";
  text.resize(size);
  return text;
}

TEST(CabinetData, BlocksWithoutChecksumsAreInflatedWithTheirHistory) {
  const std::vector<std::pair<std::string, std::string>> files = {
      {"notes.txt", Text(50000, 7)}, {"guide.txt", Text(60000, 3)}, {"empty.txt", ""}};
  // Sound, with or without checksums; the blocks after the first inflate
  // only with the history of the ones before them.
  EXPECT_EQ(Damage(MszipCabinet(files, true)), std::vector<std::string>{});
  const std::string cabinet = MszipCabinet(files, false);
  EXPECT_EQ(Damage(cabinet), std::vector<std::string>{});

  // Block 2 holds bytes 32768 to 65535: the end of notes.txt and the start
  // of guide.txt.
  std::string damaged = cabinet;
  const std::size_t at = BlockAt(damaged, 2);
  damaged[at + 8 + 40] ^= 0x5A;
  EXPECT_EQ(Damage(damaged), std::vector<std::string>{"data block 2 of folder 1 (at byte " + std::to_string(at) +
                                                      ") carries no checksum and does not inflate to its 32768 "
                                                      "bytes [notes.txt] [guide.txt]"});
  // The signature of a block is part of its data.
  damaged = cabinet;
  damaged[BlockAt(damaged, 3) + 8] = 'X';
  EXPECT_EQ(Damage(damaged),
            std::vector<std::string>{"data block 3 of folder 1 (at byte " + std::to_string(BlockAt(damaged, 3)) +
                                     ") carries no checksum and does not inflate to its 32768 "
                                     "bytes [guide.txt]"});
}

TEST(CabinetData, DamagedBlocksPastTheMostReportedAreCounted) {
  const std::string cabinet = MszipCabinet({{"big.bin", NoiseBytes(8 * kBlock, 5)}}, true);
  std::string damaged = cabinet;
  for (int block = 1; block <= 8; ++block) damaged[BlockAt(damaged, block) + 8 + 500] ^= 0x01;
  std::vector<std::string> lines = Damage(damaged, 3);
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0], "data block 1 of folder 1 (at byte " + std::to_string(BlockAt(cabinet, 1)) +
                          ") fails its checksum [big.bin]");
  EXPECT_EQ(lines[3], "5 more data blocks are damaged");
}

// A cabinet cut off anywhere, inside its header, its entries or its blocks,
// is damaged; only the whole one is sound.
TEST(CabinetData, EveryCutOfACabinetIsSeen) {
  const std::string cabinet = MszipCabinet({{"notes.txt", Text(40000, 11)}, {"guide.txt", Text(3000, 5)}}, true);
  EXPECT_EQ(Damage(cabinet), std::vector<std::string>{});
  for (std::size_t size = 0; size < cabinet.size(); ++size) {
    SCOPED_TRACE(size);
    EXPECT_FALSE(Damage(cabinet.substr(0, size)).empty());
  }
}

}  // namespace
