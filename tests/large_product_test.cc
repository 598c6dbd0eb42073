// A product past what one cabinet and one package hold: three files of
// 1 GiB (random bytes, which do not compress) and many small ones. Built
// with kalvenstoke-pack at the installer's own limits, its files go into
// three cabinets of at most 2 GB, kept beside the package, which lists every
// file; it installs and uninstalls under Wine.
//
// Long: it writes some 12 GB and takes a minute or two. `ctest -L long` runs
// it alone; the CI runs it with the other real installs.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/statvfs.h>

#include <cstdio>
#include <iostream>
#include <map>

#include "content/directory_keys.h"
#include "tests/cabinet_scenario.h"
#include "tests/scenario.h"
#include "tests/wine_prefix.h"

using namespace scenario;

namespace {

constexpr unsigned long long kGiB = 1ull << 30;

// Writes `size` bytes of a fast pseudo-random sequence of `seed`, a piece at
// a time.
bool WriteNoiseFile(const std::string& path, unsigned long long size, std::uint64_t seed) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return false;
  std::vector<std::uint64_t> piece(1 << 17);  // 1 MiB
  std::uint64_t state = seed * 0x9E3779B97F4A7C15ull + 1;
  bool ok = true;
  for (unsigned long long done = 0; ok && done < size;) {
    for (std::uint64_t& word : piece) {
      state ^= state << 13;
      state ^= state >> 7;
      state ^= state << 17;
      word = state;
    }
    const std::size_t count = static_cast<std::size_t>(std::min<unsigned long long>(size - done, piece.size() * 8));
    ok = std::fwrite(piece.data(), 1, count, file) == count;
    done += count;
  }
  return std::fclose(file) == 0 && ok;
}

unsigned long long FileSize(const std::string& path) {
  struct stat status;
  return stat(path.c_str(), &status) == 0 ? static_cast<unsigned long long>(status.st_size) : 0;
}

// The free bytes of the file system that holds `path`.
unsigned long long FreeBytes(const std::string& path) {
  struct statvfs status;
  return statvfs(path.c_str(), &status) == 0 ? static_cast<unsigned long long>(status.f_bavail) * status.f_frsize : 0;
}

TEST(WineInstallLong, ThreeGigabyteProductBuildsListsEveryFileAndInstalls) {
  REQUIRE_WINE();
  ProductFolder product;
  // The sources, the staged copies, the cabinets and the installed files.
  if (FreeBytes(product.dir.path()) < 13 * kGiB)
    GTEST_SKIP() << "needs 13 GB free in " << product.dir.path() << ", has " << FreeBytes(product.dir.path()) / kGiB
                 << " GB";
  const std::string top = product.dir / "src/Big Data";
  std::map<std::string, unsigned long long> sizes;  // by name
  std::string files;
  auto add = [&](const std::string& name, unsigned long long size, std::uint64_t seed) {
    ASSERT_TRUE(WriteNoiseFile(top + "/" + name, size, seed)) << name;
    sizes[name] = size;
    files +=
        "<FILE><NAME>" + name + "</NAME><SIZE>" + std::to_string(size) + "</SIZE><COMPONENT>Main</COMPONENT></FILE>";
  };
  ASSERT_EQ(RunProgram({"mkdir", "-p", top}).status, 0);
  for (int i = 0; i < 3; ++i) {
    add("small" + std::to_string(i) + ".dat", 1000 + i, 100 + i);
    add("volume" + std::to_string(i + 1) + ".bin", kGiB, i + 1);
  }
  for (int i = 3; i < 200; ++i) add("small" + std::to_string(i) + ".dat", 1000 + i, 100 + i);
  ASSERT_FALSE(HasFailure());
  std::string folder = "src/Big Data";
  WriteFile(product.document(),
            "<KALVENSTOKE><HEADER><NAME>Big Data</NAME><VERSION>1.0</VERSION><MANUFACTURER>Kalvenstoke "
            "Tests</MANUFACTURER><PRODUCTCODE>{2D7B9F13-5E8A-4C60-B1D4-7F3A9E5C0B28}</PRODUCTCODE>"
            "<PACKAGECODE>{8C1E3A5F-7B9D-4F02-A4C6-9E1B3D5F7A80}</PACKAGECODE></HEADER><INSTALL>"
            "<DIRECTORY><LOCALPATH>src</LOCALPATH><NAME>Big Data</NAME><SHORTNAME>BIGDATA</SHORTNAME>" +
                files + "</DIRECTORY><COMPONENT><NAME>Main</NAME><DIRECTORY>" + MakeDirectoryKey(FlattenPath(folder)) +
                "</DIRECTORY><GUID>{4A6C8E0B-2D4F-4163-8A5B-7C9E1F3A5D62}</GUID></COMPONENT>"
                "<FEATURE><NAME>Complete</NAME><TITLE>Big Data</TITLE><LEVEL>1</LEVEL></FEATURE>"
                "<FEATURECOMPONENT><FEATURE>Complete</FEATURE><COMPONENT>Main</COMPONENT></FEATURECOMPONENT>"
                "</INSTALL></KALVENSTOKE>");

  scenario::Result run = product.Pack();
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  // Two 1 GiB files never share a cabinet of 2 GB; the package would pass
  // 2 GB with them, so they lie beside it.
  EXPECT_EQ(run.out, product.package() + "\n" + product.dir / "app.cab\n" + product.dir / "app2.cab\n" +
                         product.dir / "app3.cab\n");
  EXPECT_LT(FileSize(product.package()), 10ull << 20);
  std::size_t listed = 0;
  for (const char* cabinet : {"app.cab", "app2.cab", "app3.cab"}) {
    EXPECT_LE(FileSize(product.dir / cabinet), 0x7FFFFFFFull) << cabinet;
    CabinetListing listing = ListCabinet(product.dir / cabinet);
    EXPECT_TRUE(listing.ok) << cabinet;
    listed += listing.names.size();
  }
  EXPECT_EQ(listed, sizes.size());
  auto fileRows = ExportTable(product.package(), "File");
  ASSERT_EQ(fileRows.size(), sizes.size());
  for (const Row& row : fileRows) {
    const std::string name = row[2].substr(row[2].find('|') + 1);
    EXPECT_EQ(row[3], std::to_string(sizes[name])) << name;
  }
  EXPECT_EQ(ExportTable(product.package(), "Media").size(), 3u);

  WinePrefix wine(product.dir / "wine home");
  std::string failure;
  ASSERT_TRUE(wine.Create(&failure)) << failure;
  const std::string log = product.dir / "install.log";
  Result install =
      wine.Msiexec({"/i", WinePrefix::WindowsPath(product.package()), "/qn", "/l*v", WinePrefix::WindowsPath(log)});
  ASSERT_EQ(install.status, 0) << ReadFile(log).substr(0, 20000);
  std::cout << "[   wine   ] installed in " << wine.lastSeconds() << " s\n";
  const std::string installed = wine.ProgramFilesFolder() + "/Big Data 1.0";
  for (const auto& [name, size] : sizes) {
    ASSERT_EQ(FileSize(installed + "/" + name), size) << name;
    if (size >= kGiB) {
      EXPECT_EQ(RunProgram({"cmp", top + "/" + name, installed + "/" + name}).status, 0) << name;
    }
  }
  EXPECT_EQ(RunProgram({"cmp", top + "/small150.dat", installed + "/small150.dat"}).status, 0);

  scenario::Result uninstall = wine.Msiexec({"/x", WinePrefix::WindowsPath(product.package()), "/qn"});
  ASSERT_EQ(uninstall.status, 0) << uninstall.err;
  EXPECT_FALSE(Exists(installed + "/volume1.bin"));
}

}  // namespace
