// kalvenstoke-harvest end to end: its document builds with kalvenstoke-pack
// and passes the package check as written, a release that adds one file
// changes only that file's and its folder's elements, what the build pass
// would refuse is refused with its path, and a large tree installs under
// Wine with every file as it was.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <sstream>

#include "tests/scenario.h"
#include "tests/wine_prefix.h"

using namespace scenario;
namespace fs = std::filesystem;

namespace {

const char* const kUpgradeCode = "{5A1D7C3E-2B4F-4E6A-8D19-3C7B5E0F2A64}";

Result Harvest(const TempDir& dir, const std::vector<std::string>& arguments) {
  std::vector<std::string> argv = {BuildDir() + "/kalvenstoke-harvest",
                                   "--name",
                                   "Harvested",
                                   "--version",
                                   "1.2.3",
                                   "--manufacturer",
                                   "Acme",
                                   "--upgrade-code",
                                   kUpgradeCode};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  return RunProgramIn(dir.path(), argv);
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The lines of `after` that are not in `before`, when `before` is `after`
// with some lines left out; sorted, since a block put between two alike
// blocks matches rotated. Fails the test when `before` has a line that
// `after` lost.
std::vector<std::string> AddedLines(const std::string& before, const std::string& after) {
  const std::vector<std::string> old = Lines(before), now = Lines(after);
  std::vector<std::string> added;
  std::size_t k = 0;
  for (const std::string& line : now) {
    if (k < old.size() && old[k] == line)
      ++k;
    else
      added.push_back(line);
  }
  EXPECT_EQ(k, old.size()) << "a line of the first harvest is gone: " << (k < old.size() ? old[k] : "");
  std::sort(added.begin(), added.end());
  return added;
}

// The component whose NAME line follows a FILE's NAME line of `name`.
std::string ComponentOfFile(const std::string& document, const std::string& name) {
  const std::vector<std::string> lines = Lines(document);
  for (std::size_t i = 0; i + 2 < lines.size(); ++i)
    if (lines[i].find("<NAME>" + name + "</NAME>") != std::string::npos &&
        lines[i + 2].find("<COMPONENT>") != std::string::npos) {
      std::string line = lines[i + 2];
      line = line.substr(line.find('>') + 1);
      return line.substr(0, line.find('<'));
    }
  return "";
}

TEST(Harvest, DocumentBuildsAndChecksAsWrittenInCaseBlindOrder) {
  ProductFolder product;
  WriteFile(product.dir / "tree/Tool/b.txt", "b");
  WriteFile(product.dir / "tree/Tool/A.txt", "a");
  WriteFile(product.dir / "tree/Tool/c.txt", "cc");
  WriteFile(product.dir / "tree/Tool/bin/tool.exe", "MZ");
  WriteFile(product.dir / "tree/Tool/bin/helper.dll", "MZ");
  WriteFile(product.dir / "tree/Tool/bin/readme.txt", "r");
  WriteFile(product.dir / "tree/Tool/Docs/Отчёт.txt", "report");
  WriteFile(product.dir / "tree/Tool/cost ${price}.txt", "literal");
  fs::create_directories(product.dir / "tree/Tool/empty");
  fs::create_directories(product.staging());
  Result harvest = Harvest(product.dir, {"-o", "app.xml", "tree/Tool"});
  ASSERT_EQ(harvest.status, 0) << harvest.err;
  EXPECT_EQ(harvest.err, "");
  const std::string document = ReadFile(product.document());
  // Case-blind order: A, b, c; folders after the files.
  EXPECT_LT(document.find("<NAME>A.txt"), document.find("<NAME>b.txt"));
  EXPECT_LT(document.find("<NAME>b.txt"), document.find("<NAME>c.txt"));
  EXPECT_LT(document.find("<NAME>bin"), document.find("<NAME>Docs"));
  // The same tree, the same bytes; on standard output as into the file.
  EXPECT_EQ(Harvest(product.dir, {"tree/Tool"}).out, document);
  // A program and a library each have a component of their own, the other
  // files share their folder's.
  const std::string tool = ComponentOfFile(document, "tool.exe"), helper = ComponentOfFile(document, "helper.dll");
  const std::string readme = ComponentOfFile(document, "readme.txt");
  EXPECT_NE(tool, helper);
  EXPECT_NE(tool, readme);
  EXPECT_EQ(ComponentOfFile(document, "A.txt"), ComponentOfFile(document, "c.txt"));
  EXPECT_NE(ComponentOfFile(document, "A.txt"), readme);

  Result pack = product.Pack();
  ASSERT_EQ(pack.status, 0) << pack.err;
  EXPECT_EQ(pack.err, "");
  ExpectDocumentMatchesSchema(product.document());
  // Not a warning but that of a package no one signed.
  Result check = RunProgram({BuildDir() + "/kalvenstoke-pack", "--check-package", product.package()});
  EXPECT_EQ(check.status, 0) << check.err;
  EXPECT_EQ(check.err, UnsignedPackageWarning(product.package()));
  std::vector<Row> files = ExportTable(product.package(), "File");
  EXPECT_EQ(files.size(), 8u);
  bool literalName = false;
  for (const Row& row : files) literalName = literalName || row[2].find("cost ${price}.txt") != std::string::npos;
  EXPECT_TRUE(literalName) << "the name with \"${\" did not arrive as written";
  // Tool, bin, Docs and the empty folder, which its component makes, and
  // the program and the library.
  EXPECT_EQ(ExportTable(product.package(), "Component").size(), 6u);

  // --component-per-file: every file is its component's only one.
  Result perFile = Harvest(product.dir, {"--component-per-file", "tree/Tool"});
  ASSERT_EQ(perFile.status, 0) << perFile.err;
  EXPECT_NE(ComponentOfFile(perFile.out, "A.txt"), ComponentOfFile(perFile.out, "c.txt"));
  EXPECT_EQ(ComponentOfFile(perFile.out, "tool.exe"), tool);
  // --fragment: the INSTALL element alone, the same components.
  Result fragment = Harvest(product.dir, {"--fragment", "tree/Tool"});
  ASSERT_EQ(fragment.status, 0) << fragment.err;
  EXPECT_TRUE(fragment.out.starts_with("<INSTALL>\n")) << fragment.out.substr(0, 80);
  EXPECT_EQ(ComponentOfFile(fragment.out, "tool.exe"), tool);
  // --exclude by name and by path below the folder.
  Result excluded = Harvest(product.dir, {"--exclude", "*.dll", "--exclude", "Docs/*", "tree/Tool"});
  ASSERT_EQ(excluded.status, 0) << excluded.err;
  EXPECT_EQ(excluded.out.find("helper.dll"), std::string::npos);
  EXPECT_EQ(excluded.out.find("Отчёт"), std::string::npos);
  EXPECT_NE(excluded.out.find("<NAME>Docs</NAME>"), std::string::npos);
}

TEST(Harvest, AddingOneFileChangesOnlyItsElementsAndItsFolders) {
  TempDir dir;
  for (int folder = 0; folder < 4; ++folder)
    for (int file = 0; file < 5; ++file)
      WriteFile(dir / ("tree/Kit/part" + std::to_string(folder) + "/file" + std::to_string(folder) +
                       std::to_string(file) + ".txt"),
                std::string(static_cast<std::size_t>(folder * 10 + file), 'x'));
  const Result before = Harvest(dir, {"tree/Kit"});
  ASSERT_EQ(before.status, 0) << before.err;

  // A plain file joins its folder's component: its FILE element alone.
  WriteFile(dir / "tree/Kit/part2/file22b.txt", "new");
  const Result withFile = Harvest(dir, {"tree/Kit"});
  ASSERT_EQ(withFile.status, 0) << withFile.err;
  const std::string component = ComponentOfFile(withFile.out, "file22b.txt");
  EXPECT_EQ(component, ComponentOfFile(before.out, "file22.txt"));
  std::vector<std::string> expected = {"        <FILE>", "          <NAME>file22b.txt</NAME>",
                                       "          <SIZE>3</SIZE>", "          <COMPONENT>" + component + "</COMPONENT>",
                                       "        </FILE>"};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(AddedLines(before.out, withFile.out), expected);

  // A library gets its component, linked to the feature: three elements.
  WriteFile(dir / "tree/Kit/part2/plugin.dll", "MZ");
  const Result withLibrary = Harvest(dir, {"tree/Kit"});
  ASSERT_EQ(withLibrary.status, 0) << withLibrary.err;
  const std::vector<std::string> added = AddedLines(withFile.out, withLibrary.out);
  const std::string library = ComponentOfFile(withLibrary.out, "plugin.dll");
  EXPECT_NE(library, component);
  EXPECT_EQ(added.size(), 5u + 5u + 4u) << ::testing::PrintToString(added);
  for (const std::string& line : added) {
    const std::string text = line.substr(line.find_first_not_of(' '));
    const bool tag = text == "<FILE>" || text == "</FILE>" || text == "<COMPONENT>" || text == "</COMPONENT>" ||
                     text == "<FEATURECOMPONENT>" || text == "</FEATURECOMPONENT>";
    EXPECT_TRUE(tag || text.find("plugin.dll") != std::string::npos || text.find(library) != std::string::npos ||
                text == "<SIZE>2</SIZE>" || text.starts_with("<GUID>{") ||
                text == "<DIRECTORY>tree_Kit_part2</DIRECTORY>" || text == "<FEATURE>Complete</FEATURE>")
        << line;
  }
}

TEST(Harvest, RefusesWhatTheBuildPassWouldWithItsPath) {
  const struct {
    const char* label;
    std::function<void(const TempDir&)> make;
    const char* named;  // in the message
    const char* reason;
  } cases[] = {
      {"device name", [](const TempDir& d) { WriteFile(d / "tree/Top/sub/aux.txt", ""); }, "tree/Top/sub/aux.txt",
       "a file name cannot be"},
      {"forbidden character", [](const TempDir& d) { WriteFile(d / "tree/Top/a:b", ""); }, "tree/Top/a:b",
       "a file name cannot hold"},
      {"trailing dot", [](const TempDir& d) { fs::create_directories(d / "tree/Top/dots."); }, "tree/Top/dots.",
       "a folder name cannot end"},
      {"case twins",
       [](const TempDir& d) {
         WriteFile(d / "tree/Top/Read.me", "");
         WriteFile(d / "tree/Top/read.ME", "");
       },
       "tree/Top/Read.me", "differ only in case"},
      {"dangling link",
       [](const TempDir& d) {
         fs::create_directories(d / "tree/Top");
         fs::create_symlink("nowhere", d / "tree/Top/gone.txt");
       },
       "tree/Top/gone.txt", "cannot be read"},
      {"link back up",
       [](const TempDir& d) {
         fs::create_directories(d / "tree/Top/sub");
         fs::create_directory_symlink("..", d / "tree/Top/sub/up");
       },
       "tree/Top/sub/up", "leads back into a folder of the walk"},
      {"FIFO",
       [](const TempDir& d) {
         fs::create_directories(d / "tree/Top");
         ASSERT_EQ(mkfifo((d / "tree/Top/pipe").c_str(), 0600), 0);
       },
       "tree/Top/pipe", "is no regular file or folder"},
      {"no UTF-8", [](const TempDir& d) { WriteFile(d / "tree/Top/\xff.txt", ""); }, "tree/Top/\xff.txt", "no UTF-8"},
  };
  for (const auto& each : cases) {
    SCOPED_TRACE(each.label);
    TempDir dir;
    WriteFile(dir / "tree/Top/fine.txt", "fine");
    each.make(dir);
    WriteFile(dir / "app.xml", "previous");
    Result harvest = Harvest(dir, {"-o", "app.xml", "tree/Top"});
    EXPECT_EQ(harvest.status, 1);
    EXPECT_EQ(harvest.out, "");
    EXPECT_TRUE(harvest.err.starts_with("kalvenstoke-harvest: \"" + std::string(each.named) + "\"")) << harvest.err;
    EXPECT_NE(harvest.err.find(each.reason), std::string::npos) << harvest.err;
    EXPECT_EQ(std::count(harvest.err.begin(), harvest.err.end(), '\n'), 1) << harvest.err;
    EXPECT_EQ(ReadFile(dir / "app.xml"), "previous");
    EXPECT_EQ(FolderEntries(dir.path()), (std::vector<std::string>{"app.xml", "tree"}));
  }
  // A link to a file or folder inside is followed, as the build pass follows it.
  TempDir dir;
  WriteFile(dir / "tree/Top/real/data.txt", "data");
  fs::create_directory_symlink("real", dir / "tree/Top/alias");
  fs::create_symlink("real/data.txt", dir / "tree/Top/data link.txt");
  Result followed = Harvest(dir, {"tree/Top"});
  EXPECT_EQ(followed.status, 0) << followed.err;
  EXPECT_NE(followed.out.find("<NAME>alias</NAME>"), std::string::npos);
  EXPECT_NE(followed.out.find("<NAME>data link.txt</NAME>"), std::string::npos);
}

TEST(Harvest, HeaderOptionsAreCheckedBeforeTheWalk) {
  TempDir dir;
  WriteFile(dir / "tree/Top/a.txt", "a");
  const struct {
    std::vector<std::string> argv;
    const char* message;
  } cases[] = {
      {{"--upgrade-code", "{nope}", "tree/Top"}, "--upgrade-code \"{nope}\" is no GUID"},
      {{"--name", "", "tree/Top"}, "--name is needed"},
      {{"--bogus", "x", "tree/Top"}, "\"--bogus\" is no option"},
      {{"tree/Top", "more"}, "usage: kalvenstoke-harvest"},
      {{"tree/Missing"}, "\"tree/Missing\": cannot be read"},
      {{"tree/Top/a.txt"}, "\"tree/Top/a.txt\": is no folder"},
  };
  for (const auto& each : cases) {
    Result harvest = Harvest(dir, each.argv);
    EXPECT_EQ(harvest.status, 1) << each.message;
    EXPECT_EQ(harvest.err.rfind(std::string("kalvenstoke-harvest: ") + each.message, 0), 0u) << harvest.err;
  }
}

// The harvest's --exclude glob that matches this path below the folder alone.
std::string ExactGlob(const std::string& relative) {
  std::string glob;
  for (char c : relative) {
    if (c == '*' || c == '?' || c == '[' || c == '\\') glob += '\\';
    glob += c;
  }
  return glob;
}

// A real tree: the first package folders of the build machine's
// documentation, in name order, up to 3,000 files, copied with their links
// as links. The harvest refuses what the build pass would (a link whose
// target was not copied, two names that differ only in case), each with its
// path; those are left out by --exclude. The rest builds, passes the package
// check, installs under Wine with every file as it is in the tree (links
// followed), and uninstalls leaving nothing. Over two minutes: labelled long.
TEST(WineInstallLong, HarvestedDocumentationTreeInstallsByteIdenticalAndUninstallsClean) {
  REQUIRE_WINE();
  const fs::path documentation = "/usr/share/doc";
  if (!fs::is_directory(documentation)) GTEST_SKIP() << "no " << documentation;
  ProductFolder product;
  fs::create_directories(product.staging());
  const fs::path tree = product.dir / "tree/doc";
  fs::create_directories(tree);
  std::vector<fs::path> packages;
  for (const auto& entry : fs::directory_iterator(documentation)) packages.push_back(entry.path());
  std::sort(packages.begin(), packages.end());
  std::size_t files = 0;
  for (const fs::path& package : packages) {
    if (files >= 3000) break;
    std::error_code error;
    fs::copy(package, tree / package.filename(), fs::copy_options::recursive | fs::copy_options::copy_symlinks, error);
    if (error) continue;  // a folder this user cannot read is no part of the tree
    for (auto it = fs::recursive_directory_iterator(tree / package.filename(),
                                                    fs::directory_options::follow_directory_symlink, error);
         !error && it != fs::recursive_directory_iterator(); it.increment(error))
      if (it->is_regular_file()) ++files;
  }
  if (files < 1000) GTEST_SKIP() << "only " << files << " files in " << documentation;

  std::vector<std::string> options = {"-o", "app.xml"};
  std::vector<std::string> excluded;
  for (Result harvest;;) {
    std::vector<std::string> argv = options;
    argv.push_back("tree/doc");
    harvest = Harvest(product.dir, argv);
    if (harvest.status == 0) break;
    ASSERT_EQ(std::count(harvest.err.begin(), harvest.err.end(), '\n'), 1) << harvest.err;
    const std::string prefix = "kalvenstoke-harvest: \"tree/doc/";
    ASSERT_TRUE(harvest.err.starts_with(prefix)) << harvest.err;
    const std::string relative =
        harvest.err.substr(prefix.size(), harvest.err.find('"', prefix.size()) - prefix.size());
    const fs::path named = tree / relative;
    const bool dangling = fs::is_symlink(named) && !fs::exists(named);
    const bool caseTwin = harvest.err.find("differ only in case") != std::string::npos;
    ASSERT_TRUE(dangling || caseTwin) << harvest.err;
    ASSERT_LT(excluded.size(), 500u) << harvest.err;
    excluded.push_back(relative);
    options.insert(options.end(), {"--exclude", ExactGlob(relative)});
  }
  Result pack = product.Pack();
  ASSERT_EQ(pack.status, 0) << pack.err;
  Result check = RunProgram({BuildDir() + "/kalvenstoke-pack", "--check-package", product.package()});
  ASSERT_EQ(check.status, 0) << check.err;
  EXPECT_EQ(check.err, UnsignedPackageWarning(product.package()));

  // What the install must put down: every file of the tree, links followed.
  std::map<std::string, std::string> expected;  // by the path below the tree
  for (auto it = fs::recursive_directory_iterator(tree, fs::directory_options::follow_directory_symlink);
       it != fs::recursive_directory_iterator(); ++it) {
    // As the walk names it: a file below a linked folder under the link's name.
    const std::string relative = it->path().lexically_relative(tree).string();
    if (std::find(excluded.begin(), excluded.end(), relative) != excluded.end()) {
      if (it->is_directory()) it.disable_recursion_pending();
      continue;
    }
    if (it->is_regular_file()) expected[relative] = it->path().string();
  }
  EXPECT_EQ(ExportTable(product.package(), "File").size(), expected.size());

  WinePrefix wine(product.dir.path());
  std::string failure;
  ASSERT_TRUE(wine.Create(&failure)) << failure;
  Result install = wine.Msiexec({"/i", WinePrefix::WindowsPath(product.package()), "/qn", "/l*v",
                                 WinePrefix::WindowsPath(product.dir / "install.log")});
  ASSERT_EQ(install.status, 0) << ReadFile(product.dir / "install.log");
  const fs::path installed = wine.ProgramFilesFolder() + "/doc 1.2.3";
  std::size_t installedFiles = 0;
  for (const auto& entry : fs::recursive_directory_iterator(installed))
    if (entry.is_regular_file()) ++installedFiles;
  EXPECT_EQ(installedFiles, expected.size());
  std::size_t differing = 0;
  for (const auto& [relative, source] : expected)
    if (ReadFile((installed / relative).string()) != ReadFile(source) && ++differing <= 5)
      ADD_FAILURE() << relative << " is not installed as it is in the tree";
  EXPECT_EQ(differing, 0u);

  Result uninstall = wine.Msiexec({"/x", WinePrefix::WindowsPath(product.package()), "/qn", "/l*v",
                                   WinePrefix::WindowsPath(product.dir / "uninstall.log")});
  ASSERT_EQ(uninstall.status, 0) << ReadFile(product.dir / "uninstall.log");
  EXPECT_FALSE(fs::exists(installed)) << "the uninstall left " << installed;
}

}  // namespace
