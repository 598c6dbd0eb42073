/*
 * Compares the path helpers with tables of literal paths and the results expected for them. The
 * paths are handled as text alone, so none of the named files has to exist. One test changes
 * TMPDIR, which the whole process shares, and puts it back before it ends. Another chains
 * FolderOf, AfterLastSeparator and JoinPath, since the three must agree on where a path is cut.
 */
#include "base/paths.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

struct Case {
  const char* document;
  const char* package;
  const char* directive;
  const char* cabinet;
  const char* folder;
};

TEST(DerivePaths, TableOfDocumentPaths) {
  const Case cases[] = {
      {"/proj/app.xml", "/proj/app.msi", "/proj/app.ddf", "/proj/app.cab", "/proj"},
      {"C:\\proj\\app.xml", "C:\\proj\\app.msi", "C:\\proj\\app.ddf", "C:\\proj\\app.cab", "C:\\proj"},
      {"/proj/app", "/proj/app.msi", "/proj/app.ddf", "/proj/app.cab", "/proj"},
      {"/p/app.beta.xml", "/p/app.beta.msi", "/p/app.beta.ddf", "/p/app.beta.cab", "/p"},
      // The last dot may lie in a folder name: the base path ends there.
      {"/my.proj/app", "/my.msi", "/my.ddf", "/my.cab", "/"},
      {"", ".msi", ".ddf", ".cab", "."},
      {"app.xml", "app.msi", "app.ddf", "app.cab", "."},
      {"dir/my setup.xml", "dir/my setup.msi", "dir/my setup.ddf", "dir/my setup.cab", "dir"},
  };
  for (const Case& c : cases) {
    DerivedPaths paths = DerivePaths(c.document);
    // The document path goes into the message because the loop runs every row through the same
    // four lines, which alone would not tell which row failed.
    EXPECT_EQ(paths.packagePath, c.package) << c.document;
    EXPECT_EQ(paths.directiveFilePath, c.directive) << c.document;
    EXPECT_EQ(paths.cabinetPath, c.cabinet) << c.document;
    EXPECT_EQ(paths.documentFolder, c.folder) << c.document;
  }
}

TEST(SystemTemporaryFolder, DropsTheTrailingSlash) {
  const char* saved = std::getenv("TMPDIR");
  // The value is copied before the first setenv, since changing the variable may invalidate the
  // text getenv pointed to.
  std::string keep = saved ? saved : "";
  setenv("TMPDIR", "/var/tmp/", 1);
  EXPECT_EQ(SystemTemporaryFolder(), "/var/tmp");
  unsetenv("TMPDIR");
  EXPECT_EQ(SystemTemporaryFolder(), "/tmp");
  setenv("TMPDIR", "", 1);
  EXPECT_EQ(SystemTemporaryFolder(), "/tmp");
  // From here `saved` only tells whether the variable was set; its text comes from the copy. A
  // variable that was unset is removed again, not left empty.
  if (saved)
    setenv("TMPDIR", keep.c_str(), 1);
  else
    unsetenv("TMPDIR");
}

TEST(FolderOf, TableOfPaths) {
  const std::pair<const char*, const char*> cases[] = {
      {"/proj/app.msi", "/proj"},
      {"C:\\p\\app.cab", "C:\\p"},
      {"/p/q\\app.cab", "/p/q"},
      {"/app.msi", "/"},
      {"\\app.msi", "\\"},
      {"/", "/"},
      {"app.msi", "."},
      {"", "."},
      {"dir/", "dir"},
  };
  for (const auto& [path, folder] : cases) EXPECT_EQ(FolderOf(path), folder) << path;
}

TEST(Paths, CutAtEitherSeparator) {
  EXPECT_EQ(AfterLastSeparator("C:\\p\\app.cab"), "app.cab");
  EXPECT_EQ(AfterLastSeparator("/p/q\\app.cab"), "app.cab");
  EXPECT_EQ(AfterLastSeparator("app.cab"), "app.cab");
  EXPECT_EQ(JoinPath("", "a"), "a");
  EXPECT_EQ(JoinPath("/x", "a b"), "/x/a b");
}

// A path cut into folder and name and joined again names the same file; a
// file right under the root stays there rather than moving to the working
// folder.
TEST(Paths, FolderAndNameJoinToTheSameFile) {
  const struct {
    const char* path;
    const char* folder;
    const char* joined;
  } cases[] = {
      {"/b.cab", "/", "/b.cab"}, {"/p/b.cab", "/p", "/p/b.cab"}, {"p/b.cab", "p", "p/b.cab"},
      {"b.cab", ".", "./b.cab"}, {"//b.cab", "/", "/b.cab"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FolderOf(c.path), c.folder) << c.path;
    // The joined text may differ from the path while naming the same file: "b.cab" comes back as
    // "./b.cab", and "//b.cab", cut at its second slash, keeps one slash as its folder and gives
    // "/b.cab".
    EXPECT_EQ(JoinPath(FolderOf(c.path), AfterLastSeparator(c.path)), c.joined) << c.path;
  }
}

}  // namespace
