// A folder shared with other users: whatever another user puts at a path
// that a run creates (a link to a file or folder of the victim's), the
// programs replace it or step around it and write nothing through it; and
// the copies that a build pass stages are readable by their owner only.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <map>

#include "base/text.h"
#include "content/directory_keys.h"
#include "tests/cabinet_scenario.h"
#include "tests/scenario.h"

using namespace scenario;

namespace {

namespace fs = std::filesystem;

// Two files of 40,000 bytes that do not compress, so that a cabinet of at
// most 70,000 bytes takes one each: app.cab and app2.cab.
const std::string kSplit = "KALVENSTOKE_MAX_CABINET_SIZE=70000";

std::string Document(bool featureHoldsComponent) {
  std::string folder = "src/Link Tool";
  const std::string top = MakeDirectoryKey(FlattenPath(folder));
  return "<KALVENSTOKE><HEADER><NAME>Link Tool</NAME><VERSION>1.0</VERSION><MANUFACTURER>Kalvenstoke "
         "Tests</MANUFACTURER><PRODUCTCODE>{2E7B9C41-5A3D-4F68-9B10-C4D2E6F8A1B3}</PRODUCTCODE>"
         "<PACKAGECODE>{8C1D3E5F-7A9B-4C2D-8E0F-1A3B5C7D9E2F}</PACKAGECODE></HEADER><INSTALL>"
         "<DIRECTORY><LOCALPATH>src</LOCALPATH><NAME>Link Tool</NAME><SHORTNAME>LINK</SHORTNAME>"
         "<FILE><NAME>a.bin</NAME><COMPONENT>Main</COMPONENT></FILE>"
         "<FILE><NAME>b.bin</NAME><COMPONENT>Main</COMPONENT></FILE></DIRECTORY>"
         "<COMPONENT><NAME>Main</NAME><DIRECTORY>" +
         top +
         "</DIRECTORY><GUID>{4A6C8E0B-2D4F-4A1C-9E3B-5D7F9B1D3F5A}</GUID></COMPONENT>"
         "<FEATURE><NAME>Complete</NAME><TITLE>Link Tool</TITLE><LEVEL>1</LEVEL></FEATURE>" +
         (featureHoldsComponent
              ? "<FEATURECOMPONENT><FEATURE>Complete</FEATURE><COMPONENT>Main</COMPONENT></FEATURECOMPONENT>"
              : "") +
         "</INSTALL></KALVENSTOKE>";
}

// What a folder holds: each name with its bytes, or its kind.
std::map<std::string, std::string> Snapshot(const std::string& folder) {
  std::map<std::string, std::string> entries;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    std::string name = entry.path().string().substr(folder.size());
    entries[name] =
        entry.is_regular_file() ? ReadFile(entry.path())
                                : Concatenate({"<", std::to_string(int(entry.status().type())), ">"});
  }
  return entries;
}

struct LinkProduct : ProductFolder {
  LinkProduct() {
    WriteFile(dir / "src/Link Tool/a.bin", NoiseBytes(40000, 1));
    WriteFile(dir / "src/Link Tool/b.bin", NoiseBytes(40000, 2));
    WriteFile(document(), Document(true));
    // The victim's own files, outside anything a run makes.
    WriteFile(dir / "outside/victim.txt", "the victim's bytes");
    WriteFile(dir / "outside/folder/keep.txt", "kept");
  }
  std::vector<std::string> Split() const {
    std::vector<std::string> env = Environment();
    env.push_back(kSplit);
    return env;
  }
  Result Run(const std::vector<std::string>& argv) const { return RunProgramIn(dir.path(), argv, Split()); }
  Result BuildPass() const { return Run({BuildDir() + "/kalvenstoke", "/XML", document()}); }
  Result Makecab() const { return Run({BuildDir() + "/makecab", "/F", dir / "app.ddf"}); }
  Result CabinetPass() const { return Run({BuildDir() + "/kalvenstoke", "/XML", document(), "/CAB", dir / "app.cab"}); }
  Result Pack() const { return Run({BuildDir() + "/kalvenstoke-pack", document()}); }
};

TEST(PlantedLinks, EveryCreatedPathReplacesOrStepsAroundALinkAndWritesNothingThroughIt) {
  enum class Step { kBuildPass, kMakecab, kCabinetPass, kPack, kPackRejected };
  enum class After {
    kRealFile,       // the run's own output stands there instead of the link
    kLinkLeftAlone,  // a name the run does not take: the link stays, unfollowed
    kNothing,        // a name the run uses on its way and removes
  };
  const struct Case {
    const char* path;  // in the product's folder
    Step step;
    bool toFolder;  // the link points at the victim's folder, else at a file
    After after;
  } cases[] = {
      {"app.ddf", Step::kBuildPass, false, After::kRealFile},
      {"app.msi", Step::kBuildPass, false, After::kRealFile},
      {"staging/_0000001.___", Step::kBuildPass, false, After::kLinkLeftAlone},
      // Named like the work folders that a killed run leaves, which the
      // next run removes with their files.
      {"app.msi.unfinished-abcdef", Step::kBuildPass, true, After::kLinkLeftAlone},
      {"app.ddf.unfinished-abcdef", Step::kBuildPass, true, After::kLinkLeftAlone},
      {"app.cab", Step::kMakecab, false, After::kRealFile},
      {"app2.cab", Step::kMakecab, false, After::kRealFile},
      {"app.msi.unfinished-abcdef", Step::kCabinetPass, true, After::kLinkLeftAlone},
      {"app.ddf", Step::kPack, false, After::kRealFile},
      {"app.msi", Step::kPack, false, After::kRealFile},
      {"app.cab", Step::kPack, false, After::kRealFile},
      {"app2.cab", Step::kPack, false, After::kRealFile},
      {"app.msi.previous", Step::kPack, false, After::kNothing},
      {"app.msi.previous", Step::kPackRejected, false, After::kNothing},
      {"app.msi.rejected", Step::kPackRejected, false, After::kRealFile},
  };
  for (const Case& c : cases) {
    const std::string what = std::string(c.path) + " before step " + std::to_string(static_cast<int>(c.step));
    LinkProduct product;
    std::string previous;  // the package that a rejected one gives way to
    if (c.step == Step::kMakecab || c.step == Step::kCabinetPass) {
      ASSERT_EQ(product.BuildPass().status, 0) << what;
    }
    if (c.step == Step::kCabinetPass) {
      ASSERT_EQ(product.Makecab().status, 0) << what;
    }
    if (c.step == Step::kPackRejected) {
      ASSERT_EQ(product.Pack().status, 0) << what;
      previous = ReadFile(product.package());
      WriteFile(product.document(), Document(false));
    }
    const std::string planted = product.dir / c.path;
    const std::string target = product.dir / (c.toFolder ? "outside/folder" : "outside/victim.txt");
    ASSERT_EQ(symlink(target.c_str(), planted.c_str()), 0) << what;
    const auto outside = Snapshot(product.dir / "outside");

    Result run;
    switch (c.step) {
      case Step::kBuildPass:
        run = product.BuildPass();
        break;
      case Step::kMakecab:
        run = product.Makecab();
        break;
      case Step::kCabinetPass:
        run = product.CabinetPass();
        break;
      case Step::kPack:
      case Step::kPackRejected:
        run = product.Pack();
        break;
    }
    if (c.step == Step::kPackRejected) {
      EXPECT_EQ(run.status, 1) << what;
      EXPECT_NE(run.err.find("the package fails the check; it is kept as " + product.dir / "app.msi.rejected\n"),
                std::string::npos)
          << what << ": " << run.err;
      EXPECT_TRUE(ReadFile(product.package()) == previous) << what;
    } else {
      EXPECT_EQ(run.status, 0) << what;
      EXPECT_EQ(run.err, "") << what;
    }

    EXPECT_TRUE(Snapshot(product.dir / "outside") == outside) << what;
    const fs::file_status status = fs::symlink_status(planted);
    switch (c.after) {
      case After::kRealFile:
        EXPECT_TRUE(fs::is_regular_file(status)) << what;
        break;
      case After::kLinkLeftAlone:
        EXPECT_TRUE(fs::is_symlink(status)) << what;
        EXPECT_EQ(fs::read_symlink(planted), target) << what;
        break;
      case After::kNothing:
        EXPECT_FALSE(fs::exists(status)) << what;
        break;
    }
    // A staged name that was taken is skipped: the first file takes the next.
    if (c.step == Step::kBuildPass && std::string(c.path).starts_with("staging/")) {
      EXPECT_EQ(ReadFile(product.staging() + "/_0000002.___"), ReadFile(product.dir / "src/Link Tool/a.bin")) << what;
    }
  }
}

// A staged copy lies in the shared temporary folder, where it stays after a
// build pass run by hand: it is its owner's alone, whatever the source's
// mode under the usual umask.
TEST(PlantedLinks, StagedCopiesAreReadableByTheirOwnerOnly) {
  LinkProduct product;
  ASSERT_EQ(chmod((product.dir / "src/Link Tool/a.bin").c_str(), 0644), 0);
  ASSERT_EQ(chmod((product.dir / "src/Link Tool/b.bin").c_str(), 0755), 0);
  scenario::Result run = product.Run(
      {"sh", "-c", "umask 022 && exec \"$0\" \"$@\"", BuildDir() + "/kalvenstoke", "/XML", product.document()});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(product.StagedCopies(), (std::vector<std::string>{"_0000001.___", "_0000002.___"}));
  for (const std::string& copy : product.StagedCopies()) {
    struct stat status;
    ASSERT_EQ(lstat((product.staging() + "/" + copy).c_str(), &status), 0) << copy;
    EXPECT_EQ(status.st_mode & 07777, static_cast<mode_t>(0600)) << copy;
  }
}

}  // namespace
