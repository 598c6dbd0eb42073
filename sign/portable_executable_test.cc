/*
 * Checks that an image is known by its header bytes and that its signed state follows the size in
 * its certificate table entry. Image builds the smallest headers the reader accepts, and PutLittle
 * overwrites single fields to spoil them. The first test runs such strings through
 * ReadPortableExecutableBytes, the second reads a file from the source tree.
 */
#include "sign/portable_executable.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

// Stores the low byte first: 0x5a8 in four bytes becomes a8 05 00 00. It overwrites in place, so
// the string must already reach `at + width`.
void PutLittle(std::string& bytes, std::size_t at, std::uint32_t value, int width) {
  for (int i = 0; i < width; ++i) bytes[at + i] = static_cast<char>(value >> (8 * i) & 0xff);
}

// Headers of an image: "MZ", e_lfanew at 0x40, "PE\0\0", a COFF header
// whose optional header is of the given magic, with
// `directories` data directories, the certificate table's size `signature`.
std::string Image(std::uint32_t magic, std::uint32_t directories, std::uint32_t signature) {
  const std::size_t fixed = magic == 0x20b ? 112 : 96;
  const auto optionalSize = static_cast<std::uint32_t>(fixed + 8 * directories);
  std::string bytes(0x40 + 4 + 20 + optionalSize, '\0');
  bytes[0] = 'M';
  bytes[1] = 'Z';
  PutLittle(bytes, 0x3c, 0x40, 4);
  bytes.replace(0x40, 4, std::string("PE\0\0", 4));
  PutLittle(bytes, 0x40 + 4 + 16, optionalSize, 2);
  const std::size_t optional = 0x40 + 4 + 20;
  PutLittle(bytes, optional, magic, 2);
  PutLittle(bytes, optional + fixed - 4, directories, 4);
  // With four directories the string ends where the fifth entry would begin, so the size is
  // dropped rather than written past the end. The extra 4 skips the entry's address, which comes
  // before its size.
  if (directories > 4 && fixed + 8 * 5 <= optionalSize) PutLittle(bytes, optional + fixed + 4 * 8 + 4, signature, 4);
  return bytes;
}

TEST(PortableExecutable, KnownByItsHeadersAndItsCertificateTable) {
  struct Case {
    const char* what;
    std::string bytes;
    bool isImage;
    bool isSigned;
  };
  std::string pointsPastTheEnd = Image(0x20b, 16, 0);
  PutLittle(pointsPastTheEnd, 0x3c, 0x7fffffff, 4);
  std::string tableOutside = Image(0x20b, 16, 0x5a8);
  // The stated size becomes 144, which ends just before the fifth entry, while the count still
  // says 16 and the entry's bytes are still there.
  PutLittle(tableOutside, 0x40 + 4 + 16, 112 + 8 * 4, 2);
  std::string noPeSignature = Image(0x10b, 16, 0);
  noPeSignature[0x41] = 'X';
  // The text case is longer than 64 bytes, so it passes the length test and fails on the offset
  // that its letters at 0x3c make.
  const Case cases[] = {
      {"PE32+, unsigned", Image(0x20b, 16, 0), true, false},
      {"PE32+, signed", Image(0x20b, 16, 0x5a8), true, true},
      {"PE32, signed", Image(0x10b, 16, 0x5a8), true, true},
      {"PE32, unsigned", Image(0x10b, 16, 0), true, false},
      // Fewer than five directories: no certificate table to hold one.
      {"four directories", Image(0x20b, 4, 0x5a8), true, false},
      // A table past the optional header's stated size is not the image's.
      {"optional header too short", tableOutside, true, false},
      {"e_lfanew past the end", pointsPastTheEnd, false, false},
      {"no PE signature", noPeSignature, false, false},
      {"a text that starts with MZ",
       std::string("MZ is how this note starts, and it is no program at all; no, none at all, not one.\n"), false,
       false},
      {"empty", std::string(), false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const PortableExecutable found = ReadPortableExecutableBytes(c.bytes);
    EXPECT_EQ(found.isImage, c.isImage);
    EXPECT_EQ(found.signed_, c.isSigned);
  }
}

TEST(PortableExecutable, TheSamplesLaunchProgramIsAnUnsignedImage) {
  const PortableExecutable found = ReadPortableExecutable(KALVENSTOKE_SOURCE_DIR "/examples/sample/firstrun.exe");
  // An unreadable file is reported as no image, so this also proves that the sample was found.
  EXPECT_TRUE(found.isImage);
  EXPECT_FALSE(found.signed_);
}

}  // namespace
