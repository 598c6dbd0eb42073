// Files carry their versions: a Windows program or library, known by its
// bytes, gets its File row's Version and Language from its version
// resource; every other file (a text, a font, a program without a version
// resource, a text named like a program) gets its MsiFileHash row, the MD5
// of its bytes, and no version. Read back with msiinfo and compared with
// md5sum's digest.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>

#include "tests/cross_program.h"
#include "tests/scenario.h"

using namespace scenario;

namespace {

// md5sum's digest of the file, in the installer's four numbers as msiinfo
// prints them: each four bytes of the digest, the first one lowest, as a
// signed number.
std::vector<std::string> Md5Parts(const std::string& path) {
  scenario::Result sum = RunProgram({"md5sum", path});
  EXPECT_EQ(sum.status, 0) << sum.err;
  std::vector<std::string> parts;
  for (int part = 0; part < 4; ++part) {
    std::uint32_t word = 0;
    for (int i = 3; i >= 0; --i) word = word << 8 | std::stoul(sum.out.substr((part * 4 + i) * 2, 2), nullptr, 16);
    parts.push_back(std::to_string(static_cast<std::int32_t>(word)));
  }
  return parts;
}

TEST(FileVersions, ProgramsCarryTheirVersionOtherFilesTheirHash) {
  REQUIRE_CROSS_COMPILER();
  ProductFolder product;
  const std::string src = product.dir / "src/Versions";
  ASSERT_EQ(CrossBuildProgram(src, "tool.exe", {"2.5.300.4001", {{1033, 1200}, {1031, 1252}}}), "");
  ASSERT_EQ(CrossBuildProgram(src, "helper.dll", {"1.0.7.0", {{1049, 1251}}}), "");
  ASSERT_EQ(CrossBuildPlainProgram(src, "plain.exe"), "");
  WriteFile(src + "/fake.exe", "MZ, but only a text\r\n");
  WriteFile(src + "/empty.dat", "");
  // More than a copy buffer holds, with an odd tail.
  std::mt19937 random(11);
  std::string large(700001, '\0');
  for (char& c : large) c = static_cast<char>(random());
  WriteFile(src + "/large.bin", large);
  const char* const kFiles[] = {"tool.exe", "helper.dll", "plain.exe", "fake.exe", "empty.dat", "large.bin"};
  std::string files;
  for (const char* name : kFiles)
    files += std::string("<FILE><NAME>") + name + "</NAME><COMPONENT>Main</COMPONENT></FILE>";
  WriteFile(product.document(),
            "<KALVENSTOKE><HEADER><NAME>Versions</NAME><VERSION>1.0</VERSION><PRODUCTCODE>" +
                TestGuid("versions product") +
                "</PRODUCTCODE><MANUFACTURER>Acme</MANUFACTURER></HEADER><INSTALL>"
                "<DIRECTORY><LOCALPATH>src</LOCALPATH><NAME>Versions</NAME>" +
                files + "</DIRECTORY><COMPONENT><NAME>Main</NAME><DIRECTORY>SRC_VERSIONS</DIRECTORY><GUID>" +
                TestGuid("versions main") +
                "</GUID></COMPONENT><FEATURE><NAME>Complete</NAME><LEVEL>1</LEVEL></FEATURE>"
                "<FEATURECOMPONENT><FEATURE>Complete</FEATURE><COMPONENT>Main</COMPONENT></FEATURECOMPONENT>"
                "<FEATURECOMPONENT><FEATURE>Complete</FEATURE><COMPONENT>Font</COMPONENT></FEATURECOMPONENT>"
                "</INSTALL><SUPPORTFILES><FONT><LOCALPATH>" +
                SourceDir() +
                "/examples/sample</LOCALPATH><NAME>notessans.ttf</NAME><SHORTNAME>NOTESANS.TTF</SHORTNAME>"
                "</FONT></SUPPORTFILES></KALVENSTOKE>");
  // The pipeline's check passes the package: the new rows keep the rules.
  scenario::Result pack = product.Pack();
  ASSERT_EQ(pack.status, 0) << pack.err;

  struct Expected {
    std::string name;
    std::string path;
    std::string version;  // empty: unversioned, hashed
    std::string language;
  } const expected[] = {
      {"tool.exe", src + "/tool.exe", "2.5.300.4001", "1033,1031"},
      {"helper.dll", src + "/helper.dll", "1.0.7.0", "1049"},
      {"plain.exe", src + "/plain.exe", "", ""},
      {"fake.exe", src + "/fake.exe", "", ""},
      {"empty.dat", src + "/empty.dat", "", ""},
      {"large.bin", src + "/large.bin", "", ""},
      {"notessans.ttf", SourceDir() + "/examples/sample/notessans.ttf", "", ""},
  };
  std::vector<Row> fileRows = ExportTable(product.package(), "File");
  std::vector<Row> hashRows = ExportTable(product.package(), "MsiFileHash");
  ASSERT_EQ(fileRows.size(), std::size(expected));
  std::size_t hashed = 0;
  for (const Expected& file : expected) {
    SCOPED_TRACE(file.name);
    auto row = std::find_if(fileRows.begin(), fileRows.end(), [&](const Row& r) {
      return r.size() == 8 && r[2].substr(r[2].find('|') + 1) == file.name;
    });
    ASSERT_NE(row, fileRows.end());
    EXPECT_EQ((*row)[4], file.version);
    EXPECT_EQ((*row)[5], file.language);
    Row hash = FindRow(hashRows, (*row)[0]);
    if (!file.version.empty()) {
      EXPECT_TRUE(hash.empty()) << "a versioned file is compared by its version, never its hash";
      continue;
    }
    ++hashed;
    ASSERT_EQ(hash.size(), 6u);
    EXPECT_EQ(hash[1], "0");
    EXPECT_EQ(std::vector<std::string>(hash.begin() + 2, hash.end()), Md5Parts(file.path));
  }
  EXPECT_EQ(hashRows.size(), hashed);
}

}  // namespace
