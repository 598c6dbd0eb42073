// kalvenstoke-pack -o: the package where it names, the same bytes as a
// package of that name made beside its document, and no work file of the
// run left anywhere unless --keep.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "tests/scenario.h"

using namespace scenario;
namespace fs = std::filesystem;

namespace {

// The codes and the package code come from TestGuid over fixed text, so they repeat on each call;
// the byte comparison below needs that. LOCALPATH is relative, so the document only resolves when
// the program runs inside the test's folder. The component's DIRECTORY is the key of the tree's
// top folder written out by hand: LOCALPATH "files" and NAME "Top" give files_Top, so a change to
// either must be made there too.
std::string Document() {
  return "<KALVENSTOKE><HEADER><NAME>Out</NAME><VERSION>1.0</VERSION><PRODUCTCODE>" + TestGuid("output product") +
         "</PRODUCTCODE><UPGRADECODE>" + TestGuid("output upgrade") + "</UPGRADECODE><PACKAGECODE>" +
         TestGuid("output package") +
         "</PACKAGECODE></HEADER><INSTALL>"
         "<DIRECTORY><LOCALPATH>files</LOCALPATH><NAME>Top</NAME><FILE><NAME>a.txt</NAME><COMPONENT>Main</COMPONENT>"
         "</FILE></DIRECTORY><COMPONENT><NAME>Main</NAME><DIRECTORY>files_Top</DIRECTORY><GUID>" +
         TestGuid("output component") +
         "</GUID></COMPONENT><FEATURE><NAME>Complete</NAME><LEVEL>1</LEVEL></FEATURE>"
         "<FEATURECOMPONENT><FEATURE>Complete</FEATURE><COMPONENT>Main</COMPONENT></FEATURECOMPONENT>"
         "</INSTALL></KALVENSTOKE>";
}

// Runs inside the test's folder, which lets both the document's LOCALPATH and the -o paths be
// relative. TMPDIR sends the staged copies to a folder the tests can list, and each test creates
// it first. The fixed SOURCE_DATE_EPOCH keeps the time of the run out of the package, so two runs
// can be compared byte for byte.
Result PackIn(const TempDir& dir, const std::vector<std::string>& arguments) {
  std::vector<std::string> argv = {BuildDir() + "/kalvenstoke-pack"};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  return RunProgramIn(dir.path(), argv, {"TMPDIR=" + dir / "staging", "SOURCE_DATE_EPOCH=1700000000"});
}

TEST(PackOutput, PackageWhereItNamesAndNoWorkFileLeft) {
  TempDir dir;
  fs::create_directories(dir / "staging");
  fs::create_directories(dir / "out");
  WriteFile(dir / "files/Top/a.txt", "a");
  WriteFile(dir / "app.xml", Document());
  // The same document under the package's own name, for the comparison run; it is written up
  // front, so the first folder listing includes it.
  WriteFile(dir / "tool.xml", Document());

  Result output = PackIn(dir, {"-o", "out/tool.msi", "app.xml"});
  ASSERT_EQ(output.status, 0) << output.err;
  // The path is printed as it was given, relative, not made absolute.
  EXPECT_EQ(output.out, "out/tool.msi\n");
  EXPECT_EQ(FolderEntries(dir / "out"), std::vector<std::string>{"tool.msi"});
  // Work files named after the document would show up here, beside app.xml.
  EXPECT_EQ(FolderEntries(dir.path()), (std::vector<std::string>{"app.xml", "files", "out", "staging", "tool.xml"}));

  // The same bytes as the package of a document of the package's name.
  Result beside = PackIn(dir, {"tool.xml"});
  ASSERT_EQ(beside.status, 0) << beside.err;
  // Both packages have the stem "tool", so their cabinets' names agree although the documents'
  // names differ. The comparison comes before the next run, which writes out/tool.msi again.
  EXPECT_EQ(ReadFile(dir / "out/tool.msi"), ReadFile(dir / "tool.msi"));

  Result kept = PackIn(dir, {"-o", "out/tool.msi", "--keep", "app.xml"});
  ASSERT_EQ(kept.status, 0) << kept.err;
  EXPECT_EQ(FolderEntries(dir / "out"), (std::vector<std::string>{"tool.cab", "tool.ddf", "tool.msi"}));
  // --keep holds on to the cabinet and the directive file only; the staged copies go all the same.
  EXPECT_EQ(FolderEntries(dir / "staging"), std::vector<std::string>{});
}

// The cabinet goes into the package as a stream named after the package,
// and what follows a Media row's "#" must be an identifier: a package named
// as build systems name them ("tool-1.0.msi") still makes one the check
// passes and the installer can read.
TEST(PackOutput, PackageNamedOutsideTheIdentifierCharactersStoresItsCabinet) {
  // The stream name is the package's stem made an identifier: spaces drop out, other characters
  // outside the set become "_", and a leading digit gets "_" before it. So "tool+extra (x64)"
  // turns "+", "(" and ")" into "_" and loses its space, giving tool_extra_x64_, while the dot in
  // "tool-1.0" stays.
  const struct {
    const char* package;
    const char* stream;
  } kCases[] = {
      {"tool-1.0.msi", "tool_1.0.cab"},
      {"2 tools.msi", "_2tools.cab"},
      {"tool+extra (x64).msi", "tool_extra_x64_.cab"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.package);
    TempDir dir;
    fs::create_directories(dir / "staging");
    fs::create_directories(dir / "out");
    WriteFile(dir / "files/Top/a.txt", "a");
    WriteFile(dir / "app.xml", Document());
    Result pack = PackIn(dir, {"-o", std::string("out/") + c.package, "app.xml"});
    ASSERT_EQ(pack.status, 0) << pack.err;
    const std::string package = dir / (std::string("out/") + c.package);
    std::vector<Row> media = ExportTable(package, "Media");
    ASSERT_EQ(media.size(), 1u);
    // Column 3 is Cabinet; its "#" tells the installer to look for the cabinet inside the package.
    EXPECT_EQ(media[0].at(3), std::string("#") + c.stream);
    // The Media row is only a reference, so the stream itself is looked up under the same name.
    Result streams = RunProgram({"msiinfo", "streams", package});
    EXPECT_NE(streams.out.find(c.stream), std::string::npos) << streams.out;
    Result check = RunProgram({BuildDir() + "/kalvenstoke-pack", "--check-package", package});
    EXPECT_EQ(check.status, 0) << check.err;
  }
}

TEST(PackOutput, PathThatNamesNoPackageIsRefused) {
  // In order: another extension, a folder without a file name, an extension without a stem, and a
  // line break within the name. The folder out exists, so the name alone is the reason for
  // refusal.
  for (const char* path : {"out/tool.pkg", "out/", ".msi", "out/line\nbreak.msi"}) {
    SCOPED_TRACE(path);
    TempDir dir;
    fs::create_directories(dir / "staging");
    fs::create_directories(dir / "out");
    WriteFile(dir / "files/Top/a.txt", "a");
    WriteFile(dir / "app.xml", Document());
    Result pack = PackIn(dir, {"-o", path, "app.xml"});
    EXPECT_EQ(pack.status, 1);
    EXPECT_TRUE(pack.err.starts_with("kalvenstoke-pack: ")) << pack.err;
    // Exactly one newline shows that the path's own line break does not split the message.
    EXPECT_EQ(std::count(pack.err.begin(), pack.err.end(), '\n'), 1) << pack.err;
    EXPECT_EQ(FolderEntries(dir / "out"), std::vector<std::string>{});
    // The bare ".msi" would land in this folder rather than in out, so both are listed.
    EXPECT_EQ(FolderEntries(dir.path()), (std::vector<std::string>{"app.xml", "files", "out", "staging"}));
  }
}

// A package path in a folder that is missing, or is a file, is refused by
// both programs in one line that names it, before anything is written.
TEST(PackOutput, PathInAFolderThatCannotTakeThePackageIsRefused) {
  // The two a.txt cases fail differently: a.txt itself can be looked up and turns out to be a
  // file, whereas looking up a.txt/sub already fails in the system, whose error text is then
  // quoted.
  const struct {
    const char* path;
    const char* reason;
  } cases[] = {
      {"missing/tool.msi", "the folder \"missing\" cannot be used: No such file or directory"},
      {"missing/deeper/tool.msi", "the folder \"missing/deeper\" cannot be used: No such file or directory"},
      {"a.txt/tool.msi", "the folder \"a.txt\" is no folder"},
      {"a.txt/sub/tool.msi", "the folder \"a.txt/sub\" cannot be used: Not a directory"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    TempDir dir;
    fs::create_directories(dir / "staging");
    WriteFile(dir / "files/Top/a.txt", "a");
    WriteFile(dir / "a.txt", "a");
    WriteFile(dir / "app.xml", Document());
    // Both programs must give the same text after their own name, so it is built once.
    const std::string line = std::string("-o \"") + c.path + "\": " + c.reason + "\n";
    Result pack = PackIn(dir, {"-o", c.path, "app.xml"});
    EXPECT_EQ(pack.status, 1);
    EXPECT_EQ(pack.err, "kalvenstoke-pack: " + line);
    Result pass = RunProgramIn(dir.path(), {BuildDir() + "/kalvenstoke", "-o", c.path, "/XML", "app.xml"},
                               {"TMPDIR=" + dir / "staging"});
    EXPECT_EQ(pass.status, 1);
    EXPECT_EQ(pass.err, "Kalvenstoke: " + line);
    // Listed after both runs: neither may create the missing folder or leave a package or
    // directive file.
    EXPECT_EQ(FolderEntries(dir.path()), (std::vector<std::string>{"a.txt", "app.xml", "files", "staging"}));
    EXPECT_EQ(FolderEntries(dir / "staging"), std::vector<std::string>{});
  }
}

// Runs the build pass alone, without the cabinet maker, so a directive file remains and no cabinet
// exists yet.
TEST(PackOutput, BuildPassWritesBesideTheNamedPackage) {
  TempDir dir;
  fs::create_directories(dir / "staging");
  fs::create_directories(dir / "out");
  WriteFile(dir / "files/Top/a.txt", "a");
  WriteFile(dir / "app.xml", Document());
  Result pass = RunProgramIn(dir.path(), {BuildDir() + "/kalvenstoke", "-o", "out/tool.msi", "/XML", "app.xml"},
                             {"TMPDIR=" + dir / "staging"});
  ASSERT_EQ(pass.status, 0) << pass.err;
  EXPECT_EQ(FolderEntries(dir / "out"), (std::vector<std::string>{"tool.ddf", "tool.msi"}));
  // The directive file already asks for a cabinet named after the package, tool.cab, not after
  // app.xml.
  EXPECT_NE(ReadFile(dir / "out/tool.ddf").find("tool.cab"), std::string::npos);
}

}  // namespace
