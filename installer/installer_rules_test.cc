// The installer's rules that the builder and the package check share: what
// it takes for a version, and the disk a file lies on.
#include "installer/installer_rules.h"

#include <gtest/gtest.h>

TEST(InstallerVersion, AcceptsUpToFourFieldsWithinTheirLimits) {
  struct Case {
    const char* text;
    const char* fault;  // empty when accepted
  };
  const Case cases[] = {
      {"1", ""},
      {"1.0", ""},
      {"2.10.300", ""},
      {"255.255.65535", ""},
      {"255.255.65535.65535", ""},
      {"0.0.0.0", ""},
      {"01.002", ""},
      {"", "its fields are not all numbers"},
      {"256.0", "field 1 is above 255"},
      {"1.256", "field 2 is above 255"},
      {"1.0.65536", "field 3 is above 65535"},
      {"1.0.0.65536", "field 4 is above 65535"},
      {"1.0.0.0.0", "it has more than four fields"},
      {"1.0.0.0.", "it has more than four fields"},
      {"1..0", "its fields are not all numbers"},
      {".1", "its fields are not all numbers"},
      {"1.", "its fields are not all numbers"},
      {"1.0 beta", "its fields are not all numbers"},
      {"v1.0", "its fields are not all numbers"},
      {"-1.0", "its fields are not all numbers"},
      {"1,0", "its fields are not all numbers"},
      {"99999999999999999999", "its fields are not all numbers"},
  };
  for (const Case& c : cases) {
    Status accepted = CheckInstallerVersion(c.text);
    EXPECT_EQ(accepted.ok(), *c.fault == '\0') << '"' << c.text << '"';
    if (!accepted) {
      EXPECT_EQ(accepted.error(), c.fault) << '"' << c.text << '"';
    }
  }
}

// Media rows as a package may list them: out of order, two with one
// LastSequence. A file lies on the first disk, by LastSequence and then
// DiskId, that reaches its Sequence; past the last one it lies on none.
TEST(DiskOfFile, TakesMediaRowsInTheInstallersOrder) {
  struct Disk {
    int diskId, lastSequence;
  };
  auto order = [](const Disk& disk) { return std::pair{disk.lastSequence, disk.diskId}; };
  std::vector<Disk> disks = {{3, 30}, {2, 10}, {1, 10}, {4, 20}};
  SortInMediaOrder(disks, order);
  const std::pair<int, int> cases[] = {{1, 1}, {10, 1}, {11, 4}, {20, 4}, {21, 3}, {30, 3}, {31, 0}};
  for (const auto& [sequence, diskId] : cases) {
    auto disk = DiskOfFile(disks, sequence, order);
    EXPECT_EQ(disk == disks.end() ? 0 : disk->diskId, diskId) << sequence;
  }
}
