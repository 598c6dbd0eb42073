#include "base/file_copy.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "base/file_descriptor.h"
#include "tests/scenario.h"

using namespace std::string_literals;

using namespace scenario;

namespace {

// A range lands at its place among the target's bytes, past the target's
// end too, and neither descriptor's position moves; a source that ends
// before the range does fails the copy. The target is opened for appending
// in one case: the kernel refuses its copy there, and the buffer takes over.
TEST(FileCopy, ARangeLandsAtItsPlaceAndLeavesBothPositions) {
  const std::string source = "0123456789abcdefghij";
  const struct {
    unsigned long long fromAt, toAt, size;
    bool append;
    std::string after;  // the target, or empty when the copy fails
  } cases[] = {
      {0, 0, 20, false, "0123456789abcdefghij"},
      {3, 2, 4, false, "..3456....."},
      {10, 14, 3, false, "...........\0\0\0abc"s},
      {5, 0, 0, false, "..........."},
      {15, 0, 6, false, ""},
      {1, 11, 2, true, "...........12"},
  };
  TempDir dir;
  WriteFile(dir / "from", source);
  for (const auto& c : cases) {
    const std::string what = std::to_string(c.size) + " bytes from " + std::to_string(c.fromAt);
    WriteFile(dir / "to", "...........");
    FileDescriptor from(open((dir / "from").c_str(), O_RDONLY | O_CLOEXEC));
    FileDescriptor to(open((dir / "to").c_str(), (c.append ? O_WRONLY | O_APPEND : O_WRONLY) | O_CLOEXEC));
    ASSERT_GE(lseek(from.get(), 7, SEEK_SET), 0);
    Status copied = CopyFileRange(from.get(), c.fromAt, to.get(), c.toAt, c.size);
    if (c.after.empty()) {
      EXPECT_FALSE(copied) << what;
      continue;
    }
    ASSERT_TRUE(copied) << what << ": " << copied.error();
    EXPECT_EQ(ReadFile(dir / "to"), c.after) << what;
    EXPECT_EQ(lseek(from.get(), 0, SEEK_CUR), 7) << what;
    if (!c.append) {
      EXPECT_EQ(lseek(to.get(), 0, SEEK_CUR), 0) << what;
    }
  }
}

}  // namespace
