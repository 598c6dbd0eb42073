// The cabinet pass over a package of the build pass, read back with
// msiinfo streams and msiinfo extract.
#include <gtest/gtest.h>

#include <algorithm>

#include "tests/cabinet_scenario.h"
#include "tests/scenario.h"

using namespace scenario;

namespace {

const char* const kDocument =
    "<KALVENSTOKE><HEADER><NAME>Acme Tool</NAME><VERSION>1.0</VERSION></HEADER></KALVENSTOKE>";

// Builds the package of `dir/<name>.xml` and a cabinet of two files at
// `dir/<name>.cab`; answers the cabinet's path.
std::string BuildPackageAndCabinet(const TempDir& dir, const std::string& name, const std::string& seed) {
  WriteFile(dir / (name + ".xml"), kDocument);
  Result build = RunKalvenstoke({"/XML", dir / (name + ".xml")});
  EXPECT_EQ(build.status, 0) << build.err;
  WriteFile(dir / "stage/_0000001.___", NoiseBytes(100000, 7) + seed);
  WriteFile(dir / "stage/_0000002.___", "second file " + seed);
  WriteFile(dir / (name + ".ddf"),
            DirectiveFileText(name + ".cab", dir.path(), {dir / "stage/_0000001.___", dir / "stage/_0000002.___"}));
  Result made = RunProgram({BuildDir() + "/makecab", "/F", dir / (name + ".ddf")});
  EXPECT_EQ(made.status, 0) << made.err;
  return dir / (name + ".cab");
}

std::vector<std::string> Streams(const std::string& package) {
  Result listed = RunProgram({"msiinfo", "streams", package});
  EXPECT_EQ(listed.status, 0) << listed.err;
  std::vector<std::string> names;
  std::size_t start = 0;
  for (std::size_t end; (end = listed.out.find('\n', start)) != std::string::npos; start = end + 1)
    names.push_back(listed.out.substr(start, end - start));
  return names;
}

std::string ExtractStream(const std::string& package, const std::string& stream) {
  return RunProgram({"msiinfo", "extract", package, stream}).out;
}

bool Contains(const std::vector<std::string>& names, const std::string& name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

TEST(CabinetPass, StoresTheCabinetAsAStreamNamedAfterIt) {
  for (const std::string name : {"app", "my setup"}) {
    TempDir dir;
    std::string cabinet = BuildPackageAndCabinet(dir, name, "");
    Result run = RunKalvenstoke({"/XML", dir / (name + ".xml"), "/CAB", cabinet});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");

    std::string stream = name == "app" ? "app.cab" : "mysetup.cab";
    EXPECT_TRUE(Contains(Streams(dir / (name + ".msi")), stream)) << stream;
    std::string stored = ExtractStream(dir / (name + ".msi"), stream);
    EXPECT_TRUE(stored == ReadFile(cabinet)) << stream << ": " << stored.size() << " bytes";

    // The stream is a cabinet that a reader takes the files out of.
    WriteFile(dir / "stored.cab", stored);
    ASSERT_TRUE(ExtractCabinet(dir / "stored.cab", dir / "out"));
    EXPECT_TRUE(ReadFile(dir / "out/_0000001.___") == ReadFile(dir / "stage/_0000001.___"));
    EXPECT_EQ(ReadFile(dir / "out/_0000002.___"), "second file ");
  }
}

TEST(CabinetPass, ASecondPassLeavesTheFirstCabinet) {
  TempDir dir;
  std::string cabinet = BuildPackageAndCabinet(dir, "app", "");
  ASSERT_EQ(RunKalvenstoke({"/XML", dir / "app.xml", "/CAB", cabinet}).status, 0);
  std::string first = ReadFile(cabinet);

  // Another cabinet under the same name: the stream of that name stays.
  WriteFile(dir / "stage/_0000002.___", "changed");
  ASSERT_EQ(RunProgram({BuildDir() + "/makecab", "/F", dir / "app.ddf"}).status, 0);
  ASSERT_FALSE(ReadFile(cabinet) == first);
  Result again = RunKalvenstoke({"/XML", dir / "app.xml", "/CAB", cabinet});
  EXPECT_EQ(again.status, 0) << again.err;
  EXPECT_TRUE(ExtractStream(dir / "app.msi", "app.cab") == first);
}

TEST(CabinetPass, MissingCabinetIsReportedAndNothingIsStored) {
  TempDir dir;
  std::string cabinet = BuildPackageAndCabinet(dir, "app", "");
  for (const std::string& unusable : {dir / "none.cab", dir / "stage"}) {
    Result run = RunKalvenstoke({"/XML", dir / "app.xml", "/CAB", unusable});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err.rfind("Kalvenstoke: " + unusable + ": the cabinet cannot be read: ", 0), 0u) << run.err;
    std::vector<std::string> streams = Streams(dir / "app.msi");
    EXPECT_FALSE(Contains(streams, "none.cab"));
    EXPECT_FALSE(Contains(streams, "stage"));
  }
  // The package is still whole, and takes its cabinet afterwards.
  ASSERT_EQ(RunKalvenstoke({"/XML", dir / "app.xml", "/CAB", cabinet}).status, 0);
  EXPECT_TRUE(ExtractStream(dir / "app.msi", "app.cab") == ReadFile(cabinet));
}

}  // namespace
