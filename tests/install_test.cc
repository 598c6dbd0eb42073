// The installed layout: the build tree's install rules run into a prefix
// of the test's own, and the sample and the realistic example are built
// with the programs found there through their links in bin/.
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/installed_tool.h"
#include "tests/sample_package.h"
#include "tests/scenario.h"

using namespace scenario;

namespace {

namespace fs = std::filesystem;

TEST(Install, SampleBuildsWithTheInstalledPrograms) {
  TempDir dir;
  const std::string prefix = dir / "prefix";
  scenario::Result install = InstallInto(dir, prefix);
  ASSERT_EQ(install.status, 0) << install.out << install.err;

  for (const char* program : {"kalvenstoke", "kalvenstoke-pack", "makecab"}) {
    SCOPED_TRACE(program);
    const fs::path link = prefix + "/bin/" + program;
    ASSERT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(fs::read_symlink(link), fs::path("../lib/kalvenstoke") / program);
    EXPECT_TRUE(Exists(prefix + "/lib/kalvenstoke/" + program));
    EXPECT_TRUE(Exists(prefix + "/share/man/man1/" + program + ".1"));
    scenario::Result version = RunProgram({link.string(), "--version"});
    EXPECT_EQ(version.status, 0);
  }
  EXPECT_TRUE(Exists(prefix + "/lib/kalvenstoke/Base.msi"));
  EXPECT_FALSE(Exists(prefix + "/bin/Base.msi"));

  // Through the link, the pipeline finds the cabinet maker, the build pass
  // and the template in lib/kalvenstoke/, not in the build tree.
  TempDir product;
  const std::string package = PackTheSample(product, prefix + "/bin/kalvenstoke-pack");
  ASSERT_TRUE(Exists(package));
  scenario::Result check = RunProgram({prefix + "/bin/kalvenstoke-pack", "--check-package", package});
  EXPECT_EQ(check.status, 0) << check.err;
  EXPECT_EQ(WithoutExplainedWarnings(check.err), UnsignedPackageWarning(package));
  EXPECT_FALSE(ExportTable(package, "File").empty());
  // The schema, from share/kalvenstoke/.
  EXPECT_TRUE(Exists(prefix + "/share/kalvenstoke/kalvenstoke.rng"));
  scenario::Result schema =
      RunProgram({prefix + "/bin/kalvenstoke-pack", "--check", product / "examples/sample/app.xml"});
  EXPECT_EQ(schema.status, 0) << schema.err;

  // The realistic example, likewise.
  TempDir workshop;
  const std::string workshopPackage = PackExample(workshop, "workshop", prefix + "/bin/kalvenstoke-pack");
  scenario::Result workshopCheck = RunProgram(
      {prefix + "/bin/kalvenstoke-pack", "--strict", "--skip", "ICE33,ICE50,ICE69", "--check-package", workshopPackage});
  EXPECT_EQ(workshopCheck.status, 0) << workshopCheck.err;
}

}  // namespace
