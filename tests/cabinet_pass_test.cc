// The cabinet pass over a package of the build pass, read back with
// msiinfo streams and msiinfo extract.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "tests/cabinet_scenario.h"
#include "tests/scenario.h"

using namespace scenario;

namespace {

const char* const kDocument =
    "<KALVENSTOKE><HEADER><PRODUCTCODE>{0D5A2C4E-7B1F-4A3D-9E6C-2F8B1A7D3C59}</PRODUCTCODE><NAME>Acme "
    "Tool</NAME><VERSION>1.0</VERSION></HEADER></KALVENSTOKE>";

// Builds the package of `dir/<name>.xml` and a cabinet of two files at
// `dir/<name>.cab`; answers the cabinet's path.
std::string BuildPackageAndCabinet(const TempDir& dir, const std::string& name, const std::string& seed) {
  WriteFile(dir / (name + ".xml"), kDocument);
  scenario::Result build = RunKalvenstoke({"/XML", dir / (name + ".xml")});
  EXPECT_EQ(build.status, 0) << build.err;
  WriteFile(dir / "stage/_0000001.___", NoiseBytes(100000, 7) + seed);
  WriteFile(dir / "stage/_0000002.___", "second file " + seed);
  WriteFile(dir / (name + ".ddf"),
            DirectiveFileText(name + ".cab", dir.path(), {dir / "stage/_0000001.___", dir / "stage/_0000002.___"}));
  scenario::Result made = RunProgram({BuildDir() + "/makecab", "/F", dir / (name + ".ddf")});
  EXPECT_EQ(made.status, 0) << made.err;
  return dir / (name + ".cab");
}

std::vector<std::string> Streams(const std::string& package) {
  scenario::Result listed = RunProgram({"msiinfo", "streams", package});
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
    scenario::Result run = RunKalvenstoke({"/XML", dir / (name + ".xml"), "/CAB", cabinet});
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
  scenario::Result again = RunKalvenstoke({"/XML", dir / "app.xml", "/CAB", cabinet});
  EXPECT_EQ(again.status, 0) << again.err;
  EXPECT_TRUE(ExtractStream(dir / "app.msi", "app.cab") == first);
}

// A package of three files as the build pass makes it from dir/<name>.xml,
// run in dir (LOCALPATH counts from there) with its staged copies in
// dir/stage, and the cabinet that makecab makes from its directive file.
struct PackageWithFiles {
  explicit PackageWithFiles(const std::string& name) : name(name) {
    for (const std::string file : {"tool.exe", "readme.txt", "empty.ini"})
      WriteFile(dir / ("src/Acme Tool/" + file), file == "empty.ini" ? "" : NoiseBytes(5000, file.size()) + file);
    std::filesystem::create_directories(dir / "stage");
    WriteFile(document(),
              "<KALVENSTOKE><HEADER><PRODUCTCODE>{0D5A2C4E-7B1F-4A3D-9E6C-2F8B1A7D3C59}</PRODUCTCODE><NAME>Acme "
              "Tool</NAME><VERSION>1.0</VERSION></HEADER><INSTALL>"
              "<DIRECTORY><LOCALPATH>src</LOCALPATH><NAME>Acme Tool</NAME><SHORTNAME>ACME</SHORTNAME>"
              "<FILE><NAME>tool.exe</NAME><COMPONENT>Main</COMPONENT></FILE>"
              "<FILE><NAME>readme.txt</NAME><COMPONENT>Main</COMPONENT></FILE>"
              "<FILE><NAME>empty.ini</NAME><COMPONENT>Main</COMPONENT></FILE></DIRECTORY>"
              "<COMPONENT><NAME>Main</NAME><DIRECTORY>src_Acme Tool</DIRECTORY>"
              "<GUID>{0C1D2E3F-4A5B-4C6D-8E7F-901A2B3C4D5E}</GUID></COMPONENT>"
              "<FEATURE><NAME>Complete</NAME><TITLE>Acme Tool</TITLE><LEVEL>1</LEVEL></FEATURE>"
              "<FEATURECOMPONENT><FEATURE>Complete</FEATURE><COMPONENT>Main</COMPONENT></FEATURECOMPONENT>"
              "</INSTALL></KALVENSTOKE>");
    scenario::Result build = Run({"/XML", document()});
    EXPECT_EQ(build.status, 0) << build.err;
    scenario::Result made = RunProgram({BuildDir() + "/makecab", "/F", dir / (name + ".ddf")});
    EXPECT_EQ(made.status, 0) << made.err;
  }
  std::string document() const { return dir / (name + ".xml"); }
  std::string package() const { return dir / (name + ".msi"); }
  std::string cabinet() const { return dir / (name + ".cab"); }
  std::string staged(int number) const { return dir / ("stage/_000000" + std::to_string(number) + ".___"); }
  Result Run(const std::vector<std::string>& arguments) const {
    std::vector<std::string> argv{BuildDir() + "/kalvenstoke"};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return RunProgramIn(dir.path(), argv, {"TMPDIR=" + (dir / "stage")});
  }
  Result CabinetPass(const std::string& cabinetPath) const { return Run({"/XML", document(), "/CAB", cabinetPath}); }
  // A cabinet of the files at dir/<folder>/<cabinetName>, each under its own
  // file name.
  std::string MakeCabinet(const std::string& folder, const std::string& cabinetName,
                          const std::vector<std::string>& files) const {
    std::filesystem::create_directories(dir / folder);
    WriteFile(dir / (folder + "/make.ddf"), DirectiveFileText(cabinetName, dir / folder, files));
    scenario::Result made = RunProgram({BuildDir() + "/makecab", "/F", dir / (folder + "/make.ddf")});
    EXPECT_EQ(made.status, 0) << made.err;
    return dir / (folder + "/" + cabinetName);
  }

  TempDir dir;
  std::string name;
};

// Every cabinet that is not the package's own is refused with one line, and
// the package stays byte for byte as it was; it takes its own cabinet
// afterwards.
TEST(CabinetPass, RefusesACabinetThatIsNotThePackagesOwn) {
  PackageWithFiles app("app");
  const std::string before = ReadFile(app.package());
  const std::string allStaged[] = {app.staged(1), app.staged(2), app.staged(3)};
  WriteFile(app.dir / "posing/app.cab", "This is a text file posing as a cabinet.\r\n");
  WriteFile(app.dir / "empty/app.cab", "");
  WriteFile(app.dir / "damaged/app.cab", "MSCF" + NoiseBytes(60, 9));
  struct Case {
    std::string cabinet;
    std::string reason;   // the line is "Kalvenstoke: <cabinet>: <reason>"
    bool prefix = false;  // the reason goes on with the library's words
  } cases[] = {
      {app.dir / "none.cab", "the cabinet cannot be read: No such file or directory"},
      {app.dir / "stage", "the cabinet cannot be read: is a folder"},
      {app.dir / "posing/app.cab", "the file is no cabinet: it does not start with the cabinet signature \"MSCF\""},
      {app.dir / "empty/app.cab", "the file is no cabinet: it does not start with the cabinet signature \"MSCF\""},
      {app.dir / "damaged/app.cab", "the cabinet cannot be read: ", true},
      {app.MakeCabinet("renamed", "other.cab", {allStaged[0], allStaged[1], allStaged[2]}),
       "the cabinet is named \"other.cab\", but the package's Media row names \"#app.cab\""},
      // Built for another document: some of the files, or files of other names.
      {app.MakeCabinet("another", "app.cab", {allStaged[0]}),
       "the cabinet does not hold the package's file _0000002.___ (2 of its 3 files are missing)"},
      {app.MakeCabinet("foreign", "app.cab", {app.dir / "src/Acme Tool/tool.exe"}),
       "the cabinet does not hold the package's file _0000001.___ (3 of its 3 files are missing)"},
  };
  for (const Case& c : cases) {
    scenario::Result run = app.CabinetPass(c.cabinet);
    EXPECT_EQ(run.status, 1) << c.cabinet;
    std::string line = "Kalvenstoke: " + c.cabinet + ": " + c.reason;
    if (c.prefix)
      EXPECT_TRUE(run.err.starts_with(line) && run.err.find('\n') == run.err.size() - 1) << run.err;
    else
      EXPECT_EQ(run.err, line + "\n");
    EXPECT_TRUE(ReadFile(app.package()) == before) << c.cabinet;
    EXPECT_EQ(PartialFiles(app.dir.path()), std::vector<std::string>{}) << c.cabinet;
  }

  ASSERT_EQ(app.CabinetPass(app.cabinet()).status, 0);
  EXPECT_TRUE(ExtractStream(app.package(), "app.cab") == ReadFile(app.cabinet()));
}

// The package's own cabinet, wherever it lies and however its name is
// written: a path relative to the working folder, another folder, another
// case (the stream takes the Media row's spelling, which the installer
// looks for).
TEST(CabinetPass, TakesItsOwnCabinetFromAnyFolder) {
  for (const std::string where : {"app.cab", "copy/app.cab", "copy/APP.Cab", "copy/a pp.cab"}) {
    PackageWithFiles app("app");
    if (where != "app.cab") {
      std::filesystem::create_directories(app.dir / "copy");
      std::filesystem::copy_file(app.cabinet(), app.dir / where);
    }
    scenario::Result run = app.CabinetPass(where);
    ASSERT_EQ(run.status, 0) << where << ": " << run.err;
    EXPECT_EQ(run.err, "") << where;
    std::vector<std::string> streams = Streams(app.package());
    EXPECT_TRUE(Contains(streams, "app.cab")) << where;
    EXPECT_TRUE(ExtractStream(app.package(), "app.cab") == ReadFile(app.cabinet())) << where;
  }
}

// A cabinet path right under the root names a file there, not one of that
// name in the working folder.
TEST(CabinetPass, CabinetInTheRootFolderIsReadFromThere) {
  if (Exists("/b.cab")) GTEST_SKIP() << "/b.cab exists on this machine";
  PackageWithFiles b("b");
  const std::string before = ReadFile(b.package());
  scenario::Result run = b.CabinetPass("/b.cab");  // the working folder holds a good b.cab
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "Kalvenstoke: /b.cab: the cabinet cannot be read: No such file or directory\n");
  EXPECT_TRUE(ReadFile(b.package()) == before);
}

}  // namespace
