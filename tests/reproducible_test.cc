// Reproducible packages: each example built in different folders, at
// different times, with the same SOURCE_DATE_EPOCH, gives the same package
// and cabinet bytes, through the pipeline (all cores) and through the three
// steps with a cabinet made on one thread; without SOURCE_DATE_EPOCH the
// summary's times are the build's own.
#include <gtest/gtest.h>
#include <unistd.h>

#include <ctime>
#include <filesystem>

#include "tests/scenario.h"

using namespace scenario;
namespace fs = std::filesystem;

namespace {

constexpr long long kEpoch = 1700000000;  // 2023-11-14 22:13:20 UTC

// A copy of examples/NAME in a fresh folder, built there with the example's
// relative source folders; the programs' TMPDIR lies in the same folder.
struct ExampleCopy {
  explicit ExampleCopy(const std::string& name) : name(name) {
    const std::string target = dir / ("examples/" + name);
    fs::create_directories(target);
    fs::copy(SourceDir() + "/examples/" + name, target, fs::copy_options::recursive);
    // What a build in the source tree left there is no input.
    for (const char* output : {"app.msi", "app.cab", "app.ddf"}) fs::remove(target + "/" + output);
    fs::create_directories(temporary());
  }
  std::string document() const { return "examples/" + name + "/app.xml"; }
  std::string package() const { return dir / ("examples/" + name + "/app.msi"); }
  std::string cabinet() const { return dir / ("examples/" + name + "/app.cab"); }
  std::string temporary() const { return dir / "tmp"; }
  std::vector<std::string> Environment(const std::string& epoch) const {
    return {"TMPDIR=" + temporary(), "SOURCE_DATE_EPOCH=" + epoch};
  }

  Result Pack(const std::string& epoch) const {
    return RunProgramIn(dir.path(), {BuildDir() + "/kalvenstoke-pack", document()}, Environment(epoch));
  }

  // The three steps by hand, the cabinet made on one thread.
  void BuildOnOneThread(const std::string& epoch) const {
    const auto environment = Environment(epoch);
    scenario::Result build = RunProgramIn(dir.path(), {BuildDir() + "/kalvenstoke", "/XML", document()}, environment);
    ASSERT_EQ(build.status, 0) << build.err;
    const std::string directives = dir / ("examples/" + name + "/app.ddf");
    std::string text = ReadFile(directives);
    const std::size_t firstLine = text.find('\n');
    ASSERT_NE(firstLine, std::string::npos);
    text.insert(firstLine + 1, ".Set CompressionThreads=1\n");
    WriteFile(directives, text);
    scenario::Result makecab = RunProgramIn(dir.path(), {BuildDir() + "/makecab", "/F", directives}, environment);
    ASSERT_EQ(makecab.status, 0) << makecab.err;
    scenario::Result embed = RunProgramIn(
        dir.path(), {BuildDir() + "/kalvenstoke", "/XML", document(), "/CAB", "examples/" + name + "/app.cab"},
        environment);
    ASSERT_EQ(embed.status, 0) << embed.err;
  }

  std::string name;
  TempDir dir;
};

void ExpectSameBytes(const std::string& first, const std::string& second) {
  scenario::Result compared = RunProgram({"cmp", first, second});
  EXPECT_EQ(compared.status, 0) << compared.out << compared.err;
}

// A summary time as msiinfo prints it (the local time, as ctime writes it),
// in seconds since 1970; -1 when the line is missing.
long long SummaryTime(const std::string& package, const std::string& label) {
  scenario::Result info = RunProgram({"msiinfo", "suminfo", package});
  const std::size_t at = info.out.find(label + ": ");
  if (at == std::string::npos) return -1;
  std::tm local{};
  local.tm_isdst = -1;
  if (!strptime(info.out.c_str() + at + label.size() + 2, "%a %b %d %H:%M:%S %Y", &local)) return -1;
  return static_cast<long long>(std::mktime(&local));
}

class Reproducible : public ::testing::TestWithParam<const char*> {};

TEST_P(Reproducible, SameInputsGiveTheSameBytes) {
  const std::string epoch = std::to_string(kEpoch);
  ExampleCopy first(GetParam()), second(GetParam()), oneThread(GetParam());
  // A staged copy of an earlier run in the temporary folder changes no
  // staged name, so no File key.
  WriteFile(first.temporary() + "/_0000001.___", "left behind");

  scenario::Result run = first.Pack(epoch);
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(WithoutExplainedWarnings(run.err), "");
  sleep(1);
  run = second.Pack(epoch);
  ASSERT_EQ(run.status, 0) << run.err;
  sleep(1);
  oneThread.BuildOnOneThread(epoch);

  ExpectSameBytes(first.package(), second.package());
  ExpectSameBytes(first.cabinet(), second.cabinet());
  ExpectSameBytes(first.package(), oneThread.package());
  ExpectSameBytes(first.cabinet(), oneThread.cabinet());
  for (const char* label : {"Created", "Last saved", "Last printed"})
    EXPECT_EQ(SummaryTime(first.package(), label), kEpoch) << label;
  // The run's own staging folder went with the run; the earlier copy stays.
  EXPECT_EQ(FolderEntries(first.temporary()), std::vector<std::string>{"_0000001.___"});
  EXPECT_EQ(FolderEntries(second.temporary()), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Examples, Reproducible, ::testing::Values("sample", "workshop"));

// The pipeline's private staging folder lets a copy be a hard link to its
// source (or a clone of its blocks); each way, down to a byte copy after a
// refused link, gives the same package and cabinet.
TEST(Reproducible, EveryWayOfStagingGivesTheSameBytes) {
  const std::string epoch = std::to_string(kEpoch);
  ExampleCopy reference("sample");
  scenario::Result run = reference.Pack(epoch);
  ASSERT_EQ(run.status, 0) << run.err;
  for (const char* refused : {"clone", "clone,link:EXDEV", "clone,link:EPERM", "link:EMLINK"}) {
    ExampleCopy example("sample");
    std::vector<std::string> environment = example.Environment(epoch);
    environment.push_back(std::string("KALVENSTOKE_REFUSE=") + refused);
    run = RunProgramIn(example.dir.path(), {BuildDir() + "/kalvenstoke-pack", example.document()}, environment);
    ASSERT_EQ(run.status, 0) << refused << ": " << run.err;
    ExpectSameBytes(reference.package(), example.package());
    ExpectSameBytes(reference.cabinet(), example.cabinet());
  }
}

TEST(Reproducible, WithoutSourceDateEpochTheSummaryTimesAreTheBuildsOwn) {
  ExampleCopy example("sample");
  const long long before = static_cast<long long>(std::time(nullptr));
  scenario::Result run = example.Pack("");
  ASSERT_EQ(run.status, 0) << run.err;
  const long long after = static_cast<long long>(std::time(nullptr));
  for (const char* label : {"Created", "Last saved", "Last printed"}) {
    const long long stamp = SummaryTime(example.package(), label);
    EXPECT_GE(stamp, before - 1) << label;
    EXPECT_LE(stamp, after + 1) << label;
  }
}

TEST(Reproducible, VerboseRunNamesEachStep) {
  ExampleCopy example("sample");
  scenario::Result quiet = example.Pack(std::to_string(kEpoch));
  ASSERT_EQ(quiet.status, 0) << quiet.err;
  EXPECT_EQ(WithoutExplainedWarnings(quiet.err), "");
  scenario::Result verbose =
      RunProgramIn(example.dir.path(), {BuildDir() + "/kalvenstoke-pack", "-v", example.document()},
                   example.Environment(std::to_string(kEpoch)));
  ASSERT_EQ(verbose.status, 0) << verbose.err;
  EXPECT_EQ(verbose.out, example.document().substr(0, example.document().size() - 4) + ".msi\n");
  for (const char* step :
       {"/kalvenstoke /XML examples/sample/app.xml: exit status 0",
        "/makecab /F examples/sample/app.ddf: exit status 0",
        "/kalvenstoke /XML examples/sample/app.xml /CAB examples/sample/app.cab: exit status 0",
        "checked examples/sample/app.msi: passed", "removed the staged copies and the package replaced, waiting "})
    EXPECT_NE(verbose.err.find(step), std::string::npos) << step << "\n" << verbose.err;
}

}  // namespace
