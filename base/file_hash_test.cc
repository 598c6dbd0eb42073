#include "base/file_hash.h"

#include <fcntl.h>
#include <gtest/gtest.h>

#include <random>

#include "base/file_copy.h"
#include "base/file_descriptor.h"
#include "tests/scenario.h"

namespace {

// The digests of RFC 1321's test suite, in the installer's four numbers:
// each four bytes of the digest, the first one lowest.
TEST(FileHash, TheDigestInTheInstallersFourNumbers) {
  struct Case {
    std::string bytes;
    FileHash hash;
  } const cases[] = {
      // d41d8cd9 8f00b204 e9800998 ecf8427e
      {"", {{static_cast<std::int32_t>(0xd98c1dd4), 0x04b2008f, static_cast<std::int32_t>(0x980980e9), 0x7e42f8ec}}},
      // 0cc175b9 c0f1b6a8 31c399e2 69772661
      {"a",
       {{static_cast<std::int32_t>(0xb975c10c), static_cast<std::int32_t>(0xa8b6f1c0),
         static_cast<std::int32_t>(0xe299c331), 0x61267769}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes);
    EXPECT_EQ(HashBytes(c.bytes), c.hash);
  }
}

// A file of several buffers and an odd tail: the copy holds its bytes and
// the hash is theirs, as if hashed at once.
TEST(FileHash, CopyingHashesEveryByteOnce) {
  scenario::TempDir dir;
  std::mt19937 random(7);
  for (std::size_t size : {std::size_t{0}, std::size_t{1}, std::size_t{(1 << 18) + 3}, std::size_t{700001}}) {
    SCOPED_TRACE(size);
    std::string bytes(size, '\0');
    for (char& c : bytes) c = static_cast<char>(random());
    scenario::WriteFile(dir / "source", bytes);
    FileDescriptor from(open((dir / "source").c_str(), O_RDONLY | O_CLOEXEC));
    FileDescriptor to(open((dir / "copy").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
    FileHasher hasher;
    ASSERT_TRUE(CopyFileDataHashing(from.get(), to.get(), hasher));
    ASSERT_TRUE(to.Close());
    EXPECT_EQ(hasher.Finish(), HashBytes(bytes));
    EXPECT_EQ(scenario::ReadFile(dir / "copy"), bytes);
  }
}

}  // namespace
