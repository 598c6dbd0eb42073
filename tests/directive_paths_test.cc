// Paths the cabinet directive file cannot carry: a document path, its folder
// or the temporary folder with a line break or a quote is refused before
// anything is written, and the pipeline deletes nothing outside its own
// staging folder, whatever its directive file lists.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <map>

#include "content/directory_keys.h"
#include "tests/cabinet_scenario.h"
#include "tests/scenario.h"

using namespace scenario;

namespace {

// What a folder holds: each name with its bytes, or its kind when it is no
// regular file; links are not followed.
std::map<std::string, std::string> Snapshot(const std::string& folder) {
  std::map<std::string, std::string> entries;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
    std::string name = entry.path().string().substr(folder.size());
    if (entry.is_symlink())
      entries[name] = "<link to " + std::filesystem::read_symlink(entry.path()).string() + ">";
    else if (entry.is_regular_file())
      entries[name] = ReadFile(entry.path());
    else
      entries[name] = entry.is_directory() ? "<folder>" : "<other>";
  }
  return entries;
}

// A whole product of one file, tool.exe in `sourceFolder`/App.
std::string Document(const std::string& sourceFolder) {
  std::string key = sourceFolder + "/App";
  key = MakeDirectoryKey(FlattenPath(key));
  return "<KALVENSTOKE><HEADER><NAME>App</NAME><VERSION>1.0</VERSION>"
         "<PRODUCTCODE>{0C5E5A4B-8F3D-4B61-A0E2-6D1F9B7C2A31}</PRODUCTCODE>"
         "<PACKAGECODE>{7A2D4C19-3E6B-4F8A-9C05-B1E7D3F62A48}</PACKAGECODE></HEADER><INSTALL>"
         "<DIRECTORY><LOCALPATH>" +
         sourceFolder +
         "</LOCALPATH><NAME>App</NAME><FILE><NAME>tool.exe</NAME><COMPONENT>Main</COMPONENT></FILE></DIRECTORY>"
         "<COMPONENT><NAME>Main</NAME><DIRECTORY>" +
         key +
         "</DIRECTORY><GUID>{3B9F0E27-6C4A-4D1B-8E53-F2A7C6D90B14}</GUID></COMPONENT>"
         "<FEATURE><NAME>Complete</NAME><TITLE>App</TITLE><LEVEL>1</LEVEL></FEATURE>"
         "<FEATURECOMPONENT><FEATURE>Complete</FEATURE><COMPONENT>Main</COMPONENT></FEATURECOMPONENT>"
         "</INSTALL></KALVENSTOKE>";
}

// Each hostile path through both programs that write the directive file:
// one line naming the path with its line breaks shown, status 1, and the
// folder exactly as it was: the victims beside the document and at the
// absolute paths the lines would name are still there, and no package,
// directive file, cabinet or staged copy was made.
TEST(DirectivePaths, HostilePathsAreRefusedBeforeAnythingIsWritten) {
  TempDir dir;
  WriteFile(dir / "src/App/tool.exe", "tool");
  WriteFile(dir / "victim.txt", "precious");
  std::filesystem::create_directories(dir / "staging");
  const std::string d = dir.path();
  auto shown = [](std::string path) {
    for (std::size_t at = 0; (at = path.find_first_of("\r\n", at)) != std::string::npos; at += 2)
      path.replace(at, 1, path[at] == '\n' ? "\\n" : "\\r");
    return "\"" + path + "\"";
  };
  const std::string lineBreak = ", which a line of the cabinet directive file cannot hold";
  struct Case {
    const char* what;
    std::string document;  // relative to the folder, where the programs run
    std::string tmpdir;    // empty: the folder's own staging folder
    std::string refused;   // the path the message names
    bool documentPath;     // the document path is named, else TMPDIR
    const char* reason;
  } cases[] = {
      {"a line break in the document's name, naming a file beside it", "app\nvictim.txt\nx.xml", "",
       "app\nvictim.txt\nx.xml", true, "holds a line break"},
      {"a line break in its folder, naming an absolute path", "p\n" + d + "/victim.txt\nq/app.xml", "",
       "p\n" + d + "/victim.txt\nq/app.xml", true, "holds a line break"},
      {"an absolute document path whose folder holds a line break", d + "/p\n" + d + "/victim.txt\nq/app.xml", "",
       d + "/p\n" + d + "/victim.txt\nq/app.xml", true, "holds a line break"},
      {"a carriage return in its folder", "p\rq/app.xml", "", "p\rq/app.xml", true, "holds a line break"},
      {"a double quote in the document's name", "my \"app\".xml", "", "my \"app\".xml", true, "holds a double quote"},
      {"a double quote in its folder", "\"p\"/app.xml", "", "\"p\"/app.xml", true, "holds a double quote"},
      {"a line break in TMPDIR, naming a file", "app.xml", d + "/t\n" + d + "/victim.txt",
       d + "/t\n" + d + "/victim.txt", false, "holds a line break"},
      {"a double quote in TMPDIR", "app.xml", d + "/odd \"name\"", d + "/odd \"name\"", false, "holds a double quote"},
  };
  for (const Case& c : cases) {
    // The document and the folders exist, so that nothing but the path
    // itself can stop the run.
    const std::string document = c.document[0] == '/' ? c.document : d + "/" + c.document;
    WriteFile(document, Document(d + "/src"));
    const std::string tmpdir = c.tmpdir.empty() ? d + "/staging" : c.tmpdir;
    std::filesystem::create_directories(tmpdir);
    const auto before = Snapshot(d);
    for (const auto& [program, prefix, tmpdirLabel] :
         {std::tuple{std::string("kalvenstoke"), "Kalvenstoke: ", "the temporary folder (TMPDIR) "},
          std::tuple{std::string("kalvenstoke-pack"), "kalvenstoke-pack: ", "the temporary folder (TMPDIR) "}}) {
      std::vector<std::string> argv{BuildDir() + "/" + program};
      if (program == "kalvenstoke") argv.push_back("/XML");
      argv.push_back(c.document);
      scenario::Result run = RunProgramIn(d, argv, {"TMPDIR=" + tmpdir});
      EXPECT_EQ(run.status, 1) << program << ": " << c.what;
      EXPECT_EQ(run.err, prefix + std::string(c.documentPath ? "the document path " : tmpdirLabel) + shown(c.refused) +
                             " " + c.reason + lineBreak + "\n")
          << program << ": " << c.what;
      EXPECT_EQ(run.out, "") << program << ": " << c.what;
      EXPECT_TRUE(Snapshot(d) == before) << program << ": " << c.what;
    }
    EXPECT_EQ(ReadFile(d + "/victim.txt"), "precious") << c.what;
  }
}

// A source folder (LOCALPATH) may hold a line break: it never reaches the
// directive file, whose lines name the staged copies. The package holds
// the file, and the run leaves nothing but its package, directive file and
// cabinet; the file its line break seems to name is untouched.
TEST(DirectivePaths, ALineBreakInASourceFolderNeverReachesTheDirectiveFile) {
  ProductFolder product;
  const std::string source = "src\n" + product.dir.path() + "/victim.txt\nx";
  WriteFile(product.dir / (source + "/App/tool.exe"), "tool bytes");
  WriteFile(product.dir / "victim.txt", "precious");
  WriteFile(product.document(), Document(source));
  auto before = Snapshot(product.dir.path());

  scenario::Result run = product.Pack();
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, product.package() + "\n");
  EXPECT_EQ(product.StagedCopies(), std::vector<std::string>{});
  auto after = Snapshot(product.dir.path());
  for (const char* output : {"/app.msi", "/app.ddf", "/app.cab"}) EXPECT_EQ(after.erase(output), 1u) << output;
  EXPECT_TRUE(after == before);
  ASSERT_TRUE(ExtractCabinet(product.dir / "app.cab", product.dir / "out"));
  EXPECT_EQ(ReadFile(product.dir / "out/_0000001.___"), "tool bytes");
}

// A run that fails before its build pass writes a directive file finds an
// earlier one: whatever it lists (files beside the document, absolute
// paths, a climb out of the staging folder, a link in the temporary folder)
// stays, and so does what a link in the staging folder points to.
TEST(DirectivePaths, APipelineDeletesNothingItsDirectiveFileLists) {
  ProductFolder product;
  const std::string d = product.dir.path();
  WriteFile(d + "/victim.txt", "precious");
  WriteFile(d + "/elsewhere/kept.txt", "kept");
  WriteFile(product.staging() + "/_0000001.___", "another run's copy");
  ASSERT_EQ(symlink((d + "/elsewhere").c_str(), (product.staging() + "/_0000002.___").c_str()), 0);
  WriteFile(d + "/app.ddf",
            DirectiveFileText("app.cab", d,
                              {d + "/victim.txt", "victim.txt", product.staging() + "/../victim.txt",
                               product.staging() + "/_0000001.___", product.staging() + "/_0000002.___/kept.txt",
                               product.staging() + "/_0000002.___"}));
  WriteFile(product.document(), "<KALVENSTOKE>");  // unreadable: the build pass writes nothing
  const auto before = Snapshot(d);

  scenario::Result run = product.Pack();
  EXPECT_EQ(run.status, 1);
  EXPECT_TRUE(Snapshot(d) == before);
}

}  // namespace
