// Another project's CMake build with Kalvenstoke: examples/cmake configured
// against the programs installed into a prefix of the test's own, its
// package target built and rebuilt, and cpack -G External run with the
// installed script; small projects of the test's own show the script's
// refusals and its components.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "tests/installed_tool.h"
#include "tests/scenario.h"

using namespace scenario;

namespace {

namespace fs = std::filesystem;

const std::string kUpgradeCode = "{5B0E7C2A-91D4-4F63-8E1A-3C7D2B9F4A60}";

std::string CPackCommand() { return (fs::path(KALVENSTOKE_CMAKE_COMMAND).parent_path() / "cpack").string(); }

// The installed tool and a project configured against it, in one folder.
struct ConfiguredProject {
  TempDir dir;
  std::string prefix = dir / "prefix";
  std::string source = dir / "src";
  std::string build = dir / "build";

  // Installs the tool and copies `project` (a folder) as the source.
  void Set(const std::string& project) {
    Result install = InstallInto(dir, prefix);
    ASSERT_EQ(install.status, 0) << install.out << install.err;
    fs::copy(project, source, fs::copy_options::recursive);
  }
  Result Configure() const {
    return RunProgram({KALVENSTOKE_CMAKE_COMMAND, "-S", source, "-B", build, "-DCMAKE_PREFIX_PATH=" + prefix});
  }
  Result Build(const std::string& target) const {
    return RunProgram({KALVENSTOKE_CMAKE_COMMAND, "--build", build, "--target", target});
  }
  Result CPack() const { return RunProgramIn(build, {CPackCommand(), "-G", "External"}); }
  Result CheckPackage(const std::string& package) const {
    return RunProgram({prefix + "/bin/kalvenstoke-pack", "--check-package", package});
  }
};

std::set<std::string> LongFileNames(const std::string& package) {
  std::set<std::string> names;
  for (const Row& row : ExportTable(package, "File")) names.insert(row.at(2).substr(row.at(2).find('|') + 1));
  return names;
}

std::string PropertyOf(const std::string& package, const std::string& name) {
  Row row = FindRow(ExportTable(package, "Property"), name);
  return row.size() > 1 ? row[1] : "";
}

TEST(CMakeExample, PackageTargetBuildsAndRebuildsWhenItsInputsChange) {
  ConfiguredProject project;
  project.Set(SourceDir() + "/examples/cmake");
  Result configure = project.Configure();
  ASSERT_EQ(configure.status, 0) << configure.out << configure.err;
  Result build = project.Build("harbour_clock_package");
  ASSERT_EQ(build.status, 0) << build.out << build.err;

  const std::string package = project.build + "/HarbourClock.msi";
  Result check = project.CheckPackage(package);
  EXPECT_EQ(check.status, 0) << check.err;
  EXPECT_EQ(check.err, UnsignedPackageWarning(package));
  // The version and upgrade code come from the build's -D definitions, the
  // files from the document's include.
  EXPECT_EQ(PropertyOf(package, "ProductVersion"), "1.4.0");
  EXPECT_EQ(PropertyOf(package, "UpgradeCode"), kUpgradeCode);
  EXPECT_EQ(LongFileNames(package), (std::set<std::string>{"clock.cmd", "README.txt", "changes.txt"}));
  // kalvenstoke-pack -o leaves no work file in the build folder.
  for (const std::string& name : FolderEntries(project.build)) {
    EXPECT_FALSE(name.ends_with(".ddf") || name.ends_with(".cab")) << name;
  }

  Result again = project.Build("harbour_clock_package");
  ASSERT_EQ(again.status, 0) << again.err;
  EXPECT_EQ(again.out.find("Building the package"), std::string::npos) << again.out;

  // The document, the file it includes and a file it installs: a change
  // to any makes the package again.
  for (const std::string input : {"app.xml", "files.xml", "README.txt"}) {
    SCOPED_TRACE(input);
    const std::string path = project.source + "/" + input;
    WriteFile(path, ReadFile(path) + (input.ends_with(".xml") ? "<!-- changed -->\n" : "Changed.\n"));
    fs::last_write_time(path, fs::last_write_time(package) + std::chrono::seconds(1));
    Result rebuild = project.Build("harbour_clock_package");
    ASSERT_EQ(rebuild.status, 0) << rebuild.out << rebuild.err;
    EXPECT_NE(rebuild.out.find("Building the package"), std::string::npos) << rebuild.out;
  }
  Row readme;
  for (const Row& row : ExportTable(package, "File")) {
    if (row.at(2).ends_with("|README.txt")) readme = row;
  }
  ASSERT_FALSE(readme.empty());
  EXPECT_EQ(readme.at(3), std::to_string(fs::file_size(project.source + "/README.txt")));
}

TEST(CMakeExample, CPackExternalPackagesTheInstallTree) {
  ConfiguredProject project;
  project.Set(SourceDir() + "/examples/cmake");
  Result configure = project.Configure();
  ASSERT_EQ(configure.status, 0) << configure.out << configure.err;
  // cpack builds what the install rules need first: nothing was built yet.
  Result cpack = project.CPack();
  ASSERT_EQ(cpack.status, 0) << cpack.out << cpack.err;

  const std::string package = project.build + "/HarbourClock-1.4.0.msi";
  Result check = project.CheckPackage(package);
  EXPECT_EQ(check.status, 0) << check.err;
  EXPECT_EQ(check.err, UnsignedPackageWarning(package));
  EXPECT_EQ(PropertyOf(package, "ProductName"), "Harbour Clock 1.4.0");
  EXPECT_EQ(PropertyOf(package, "ProductVersion"), "1.4.0");
  EXPECT_EQ(PropertyOf(package, "Manufacturer"), "Kalvenstoke Examples");
  EXPECT_EQ(PropertyOf(package, "UpgradeCode"), kUpgradeCode);
  EXPECT_EQ(LongFileNames(package), (std::set<std::string>{"clock.cmd", "README.txt", "changes.txt"}));
  // The install tree's folders, named as installed: no folder of CPack's
  // staging area reaches the package's directory keys.
  for (const Row& row : ExportTable(package, "Directory")) {
    for (const std::string& field : row) EXPECT_EQ(field.find("CPACK"), std::string::npos) << field;
    for (const std::string& field : row) EXPECT_EQ(field.find("CPack"), std::string::npos) << field;
  }
  EXPECT_FALSE(FindRow(ExportTable(package, "Directory"), "HARBOURCLOCK_DOC").empty());
}

// Small projects of the test's own: an install rule or two and the lines
// that set up cpack -G External.
TEST(CMakeExample, CPackScriptRefusesWhatItCannotPackageAndJoinsComponents) {
  const std::string installs =
      "install(FILES notes.txt DESTINATION .)\n"
      "install(FILES guide.txt DESTINATION doc COMPONENT documentation)\n";
  const std::string external =
      "set(CPACK_EXTERNAL_PACKAGE_SCRIPT \"${KALVENSTOKE_CPACK_SCRIPT}\")\n"
      "set(CPACK_PACKAGE_NAME Notes)\n"
      "set(CPACK_PACKAGE_FILE_NAME Notes)\n";
  const std::string staging = "set(CPACK_EXTERNAL_ENABLE_STAGING ON)\n";
  const std::string upgradeCode = "set(CPACK_KALVENSTOKE_UPGRADE_CODE \"" + kUpgradeCode + "\")\n";
  struct Case {
    std::string name;
    std::string lines;    // after find_package(Kalvenstoke), before include(CPack)
    std::string refusal;  // what cpack's messages name; empty: it packages
  };
  const Case cases[] = {
      {"two components, one package", installs + external + staging + upgradeCode, ""},
      {"one component", "install(FILES notes.txt DESTINATION .)\n" + external + staging + upgradeCode, ""},
      {"no upgrade code", installs + external + staging, "CPACK_KALVENSTOKE_UPGRADE_CODE is not set"},
      {"no staging", installs + external + upgradeCode, "set CPACK_EXTERNAL_ENABLE_STAGING to ON"},
      {"a name with a slash", installs + external + staging + upgradeCode + "set(CPACK_PACKAGE_NAME \"a/b\")\n",
       "cannot name the product's folder"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir fixture;
    WriteFile(fixture / "notes.txt", "Notes.\n");
    WriteFile(fixture / "guide.txt", "A guide.\n");
    WriteFile(fixture / "CMakeLists.txt",
              "cmake_minimum_required(VERSION 3.20)\n"
              "project(Notes VERSION 2.1.0 LANGUAGES NONE)\n"
              "find_package(Kalvenstoke 1.0 REQUIRED)\n" +
                  c.lines + "include(CPack)\n");
    ConfiguredProject project;
    project.Set(fixture.path());
    Result configure = project.Configure();
    ASSERT_EQ(configure.status, 0) << configure.out << configure.err;
    Result cpack = project.CPack();
    const std::string package = project.build + "/Notes.msi";
    if (c.refusal.empty()) {
      ASSERT_EQ(cpack.status, 0) << cpack.out << cpack.err;
      EXPECT_EQ(project.CheckPackage(package).status, 0);
      std::set<std::string> expected{"notes.txt"};
      if (c.lines.find("guide.txt") != std::string::npos) expected.insert("guide.txt");
      EXPECT_EQ(LongFileNames(package), expected);
    } else {
      EXPECT_NE(cpack.status, 0);
      EXPECT_NE((cpack.out + cpack.err).find(c.refusal), std::string::npos) << cpack.out << cpack.err;
      EXPECT_FALSE(Exists(package));
    }
  }
}

// The installed configuration: the programs it names run (each finds its
// siblings and the template from there), and a project that needs another
// major version is told so at configure time.
TEST(CMakeExample, FindPackageNamesTheInstalledProgramsAndChecksTheVersion) {
  struct Case {
    std::string version;
    bool found;
  };
  for (const Case& c : {Case{"1.0", true}, Case{"1", true}, Case{"2.0", false}}) {
    SCOPED_TRACE(c.version);
    TempDir fixture;
    WriteFile(fixture / "CMakeLists.txt",
              "cmake_minimum_required(VERSION 3.20)\n"
              "project(Notes LANGUAGES NONE)\n"
              "find_package(Kalvenstoke " +
                  c.version +
                  " REQUIRED)\n"
                  "file(WRITE ${CMAKE_BINARY_DIR}/programs.txt \"${Kalvenstoke_EXECUTABLE}\\n"
                  "${Kalvenstoke_PACK_EXECUTABLE}\\n${Kalvenstoke_HARVEST_EXECUTABLE}\\n"
                  "${Kalvenstoke_MAKECAB_EXECUTABLE}\\n\")\n");
    ConfiguredProject project;
    project.Set(fixture.path());
    Result configure = project.Configure();
    if (!c.found) {
      EXPECT_NE(configure.status, 0);
      EXPECT_NE(configure.err.find("version: 1.0.0"), std::string::npos) << configure.err;
      continue;
    }
    ASSERT_EQ(configure.status, 0) << configure.out << configure.err;
    std::string programs = ReadFile(project.build + "/programs.txt");
    for (const std::string program : {"kalvenstoke", "kalvenstoke-pack", "kalvenstoke-harvest", "makecab"}) {
      const std::string path = project.prefix + "/lib/kalvenstoke/" + program;
      EXPECT_NE(programs.find(path + "\n"), std::string::npos) << programs;
      EXPECT_EQ(RunProgram({path, "--version"}).status, 0) << path;
    }
  }
}

}  // namespace
