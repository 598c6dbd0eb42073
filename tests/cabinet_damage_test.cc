// The package check reads every data block of a package's cabinets, embedded
// or beside it: a cabinet damaged after the build (a flipped byte in a block
// or in a block's header, a cut-off file, a folder whose blocks do not hold
// its files) is an error naming the cabinet and the files it spoils, where
// the installer would only fail half-way through the install.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>

#include "content/directory_keys.h"
#include "tests/cabinet_scenario.h"
#include "tests/scenario.h"

using namespace scenario;

namespace {

// Three files in one folder: two of 40,000 bytes that do not compress, so
// that every block's bytes lie where the test expects them, and a small
// one. In one cabinet, block 1 holds a.bin's first 32 KiB, block 2 the rest
// of it and the start of b.bin, block 3 the rest of b.bin and c.txt. Split
// over cabinets of 70,000 bytes kept beside the package, app2.cab holds
// b.bin (block 1, and the start of block 2) and c.txt.
struct DamageProduct : ProductFolder {
  DamageProduct() {
    std::string folder = "src/Damage Tool";
    WriteFile(dir / "src/Damage Tool/a.bin", NoiseBytes(40000, 1));
    WriteFile(dir / "src/Damage Tool/b.bin", NoiseBytes(40000, 2));
    WriteFile(dir / "src/Damage Tool/c.txt", "small");
    std::string files;
    for (const char* name : {"a.bin", "b.bin", "c.txt"})
      files += std::string("<FILE><NAME>") + name + "</NAME><COMPONENT>Main</COMPONENT></FILE>";
    WriteFile(document(),
              "<KALVENSTOKE><HEADER><NAME>Damage Tool</NAME><VERSION>1.0</VERSION><MANUFACTURER>Kalvenstoke "
              "Tests</MANUFACTURER><PRODUCTCODE>{3C8E1A5F-7B2D-4E90-A6C4-1F9D3B7E5A20}</PRODUCTCODE>"
              "<PACKAGECODE>{8A2F6C1E-4D9B-4F37-B5E0-7C3A1D9F2B64}</PACKAGECODE></HEADER><INSTALL>"
              "<DIRECTORY><LOCALPATH>src</LOCALPATH><NAME>Damage Tool</NAME><SHORTNAME>DAMAGE</SHORTNAME>" +
                  files + "</DIRECTORY><COMPONENT><NAME>Main</NAME><DIRECTORY>" +
                  MakeDirectoryKey(FlattenPath(folder)) +
                  "</DIRECTORY><GUID>{5E1B9D3A-2C7F-4A86-9B0E-4D6F8A2C1E37}</GUID></COMPONENT>"
                  "<FEATURE><NAME>Complete</NAME><TITLE>Damage Tool</TITLE><LEVEL>1</LEVEL></FEATURE>"
                  "<FEATURECOMPONENT><FEATURE>Complete</FEATURE><COMPONENT>Main</COMPONENT></FEATURECOMPONENT>"
                  "</INSTALL></KALVENSTOKE>");
  }
};

std::uint32_t Get32(const std::string& bytes, std::size_t at) {
  std::uint32_t value = 0;
  for (int i = 3; i >= 0; --i) value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
  return value;
}

// Where data block `block` (from 1) of the cabinet's first folder starts.
// The cabinet has no reserved fields: its first folder entry follows the
// 36 bytes of the header and holds the offset of the folder's data first.
std::size_t BlockAt(const std::string& cabinet, int block) {
  std::size_t at = Get32(cabinet, 36);
  for (int i = 1; i < block; ++i) at += 8 + (Get32(cabinet, at + 4) & 0xFFFF);
  return at;
}

struct DamageCase {
  const char* what;
  // Damages the cabinet's bytes; answers the offset that the finding names.
  std::function<std::size_t(std::string&)> damage;
  std::string embedded, beside;  // the finding after the cabinet's name, "@" for the offset
};

std::string WithOffset(std::string text, std::size_t at) {
  std::size_t mark = text.find('@');
  return mark == std::string::npos ? text : text.replace(mark, 1, std::to_string(at));
}

const std::vector<DamageCase> kCases = {
    {"a flipped byte in a data block",
     [](std::string& cabinet) {
       std::size_t at = BlockAt(cabinet, 2);
       cabinet[at + 8 + 100] ^= 0x10;
       return at;
     },
     "data block 2 of folder 1 (at byte @) fails its checksum, which spoils the files \"_0000001.___\" (a.bin) and "
     "\"_0000002.___\" (b.bin)",
     "data block 2 of folder 1 (at byte @) fails its checksum, which spoils the files \"_0000002.___\" (b.bin) and "
     "\"_0000003.___\" (c.txt)"},
    {"a flipped byte in a block's header (its uncompressed size)",
     [](std::string& cabinet) {
       std::size_t at = BlockAt(cabinet, 1);
       cabinet[at + 6] ^= 0x01;
       return at;
     },
     "data block 1 of folder 1 (at byte @) fails its checksum, which spoils the file \"_0000001.___\" (a.bin)",
     "data block 1 of folder 1 (at byte @) fails its checksum, which spoils the file \"_0000002.___\" (b.bin)"},
    {"a cabinet cut off inside its last block",
     [](std::string& cabinet) {
       std::size_t last = Get32(cabinet, 36 + 4) & 0xFFFF;
       std::size_t at = BlockAt(cabinet, static_cast<int>(last));
       cabinet.resize(cabinet.size() - 10);
       return at;
     },
     "folder 1's data block 3 of 3 (at byte @) runs past the cabinet's end, which spoils the files \"_0000002.___\" "
     "(b.bin) and \"_0000003.___\" (c.txt)",
     "folder 1's data block 2 of 2 (at byte @) runs past the cabinet's end, which spoils the files \"_0000002.___\" "
     "(b.bin) and \"_0000003.___\" (c.txt)"},
    {"a folder whose blocks do not hold its files",
     [](std::string& cabinet) {
       cabinet[36 + 4] = static_cast<char>(cabinet[36 + 4] - 1);  // one block fewer
       return std::size_t{0};
     },
     "folder 1's 2 data blocks hold 65536 bytes, but its files need 80005, which spoils the files \"_0000002.___\" "
     "(b.bin) and \"_0000003.___\" (c.txt)",
     "folder 1's 1 data blocks hold 32768 bytes, but its files need 40005, which spoils the files \"_0000002.___\" "
     "(b.bin) and \"_0000003.___\" (c.txt)"},
};

Result CheckPackageCommand(const std::string& package) {
  return RunProgram({BuildDir() + "/kalvenstoke-pack", "--check-package", package});
}

// The cabinet that makecab made, damaged on its way, embedded by the
// cabinet pass into the package as the build pass left it.
TEST(CabinetDamage, EmbeddedCabinetDamagedEachWayIsAnErrorNamingItsFiles) {
  DamageProduct product;
  scenario::Result build = product.BuildPass();
  ASSERT_EQ(build.status, 0) << build.err;
  scenario::Result make = RunProgramIn(product.dir.path(), {BuildDir() + "/makecab", "/F", "app.ddf"});
  ASSERT_EQ(make.status, 0) << make.err;
  const std::string built = ReadFile(product.package());
  const std::string original = ReadFile(product.dir / "app.cab");
  auto embed = [&](const std::string& cabinet) {
    WriteFile(product.package(), built);
    WriteFile(product.dir / "app.cab", cabinet);
    return RunProgramIn(product.dir.path(), {BuildDir() + "/kalvenstoke", "/XML", "app.xml", "/CAB", "app.cab"});
  };
  scenario::Result pass = embed(original);
  ASSERT_EQ(pass.status, 0) << pass.err;
  scenario::Result sound = CheckPackageCommand(product.package());
  EXPECT_EQ(sound.status, 0) << sound.err;
  EXPECT_EQ(sound.err, UnsignedPackageWarning(product.package()));

  for (const DamageCase& c : kCases) {
    SCOPED_TRACE(c.what);
    std::string cabinet = original;
    std::size_t at = c.damage(cabinet);
    pass = embed(cabinet);
    ASSERT_EQ(pass.status, 0) << pass.err;
    scenario::Result check = CheckPackageCommand(product.package());
    EXPECT_EQ(check.status, 1);
    EXPECT_EQ(check.err, "kalvenstoke-pack: " + product.package() +
                             ": error: Media \"1\", column Cabinet: the stream \"app.cab\" is damaged: " +
                             WithOffset(c.embedded, at) + "\n" + UnsignedPackageWarning(product.package()));
  }
}

TEST(CabinetDamage, CabinetBesideThePackageDamagedEachWayIsAnErrorNamingItsFiles) {
  DamageProduct product;
  scenario::Result run = product.Pack("", {"KALVENSTOKE_MAX_CABINET_SIZE=70000", "KALVENSTOKE_MAX_PACKAGE_SIZE=100000"});
  ASSERT_EQ(run.status, 0) << run.err;
  ASSERT_EQ(run.out, product.package() + "\n" + product.dir / "app.cab\n" + product.dir / "app2.cab\n");
  scenario::Result sound = CheckPackageCommand(product.package());
  EXPECT_EQ(sound.status, 0) << sound.err;
  EXPECT_EQ(sound.err, UnsignedPackageWarning(product.package()));
  const std::string original = ReadFile(product.dir / "app2.cab");

  for (const DamageCase& c : kCases) {
    SCOPED_TRACE(c.what);
    std::string cabinet = original;
    std::size_t at = c.damage(cabinet);
    WriteFile(product.dir / "app2.cab", cabinet);
    scenario::Result check = CheckPackageCommand(product.package());
    EXPECT_EQ(check.status, 1);
    EXPECT_EQ(check.err, "kalvenstoke-pack: " + product.package() +
                             ": error: Media \"2\", column Cabinet: the cabinet \"app2.cab\" beside the package is "
                             "damaged: " +
                             WithOffset(c.beside, at) + "\n" + UnsignedPackageWarning(product.package()));
  }
  // The sound cabinet back in place checks clean again.
  WriteFile(product.dir / "app2.cab", original);
  EXPECT_EQ(CheckPackageCommand(product.package()).status, 0);
}

}  // namespace
