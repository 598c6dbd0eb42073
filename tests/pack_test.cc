// The one-command pipeline, build/kalvenstoke-pack, end to end: the package
// it makes is read back through msiinfo and cabextract and its files are
// compared with their sources. Each test stages into a folder of its own
// through TMPDIR.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <map>

#include "content/directory_keys.h"
#include "tests/cabinet_scenario.h"
#include "tests/scenario.h"

using namespace scenario;

namespace {

struct Pack : ProductFolder {
  Result Run(const std::string& document) { return ProductFolder::Pack(document); }
};

std::string Document(const std::string& sourceFolder, const std::vector<std::string>& topFiles,
                     const std::vector<std::string>& subFiles) {
  auto files = [](const std::vector<std::string>& names, const std::string& component) {
    std::string xml;
    for (const std::string& name : names)
      xml += "<FILE><NAME>" + name + "</NAME><COMPONENT>" + component + "</COMPONENT></FILE>";
    return xml;
  };
  // A whole product, so that the package passes the pipeline's check: its
  // codes, the component Main in the top directory and Data in its data
  // folder, held by a feature.
  // (A product without files has no component.) A source folder given
  // relative to the test's folder keeps the directory keys identifiers.
  const bool hasFiles = !topFiles.empty() || !subFiles.empty();
  std::string topKey = sourceFolder + "/Acme Tool";
  topKey = MakeDirectoryKey(FlattenPath(topKey));
  std::string dataKey = sourceFolder + "/Acme Tool/data";
  dataKey = MakeDirectoryKey(FlattenPath(dataKey));
  return "<KALVENSTOKE><HEADER><NAME>Acme Tool</NAME><VERSION>2.0</VERSION>"
         "<PRODUCTCODE>{0C5E5A4B-8F3D-4B61-A0E2-6D1F9B7C2A31}</PRODUCTCODE>"
         "<PACKAGECODE>{7A2D4C19-3E6B-4F8A-9C05-B1E7D3F62A48}</PACKAGECODE></HEADER><INSTALL>"
         "<DIRECTORY><LOCALPATH>" +
         sourceFolder + "</LOCALPATH><NAME>Acme Tool</NAME><SHORTNAME>ACME</SHORTNAME>" + files(topFiles, "Main") +
         "<DIRECTORY><NAME>data</NAME><SHORTNAME>DATA</SHORTNAME>" + files(subFiles, "Data") +
         "</DIRECTORY></DIRECTORY>" +
         (hasFiles ? "<COMPONENT><NAME>Main</NAME><DIRECTORY>" + topKey +
                         "</DIRECTORY><GUID>{3B9F0E27-6C4A-4D1B-8E53-F2A7C6D90B14}</GUID></COMPONENT>"
                         "<FEATURE><NAME>Complete</NAME><TITLE>Acme Tool</TITLE><LEVEL>1</LEVEL></FEATURE>"
                         "<FEATURECOMPONENT><FEATURE>Complete</FEATURE><COMPONENT>Main</COMPONENT></FEATURECOMPONENT>"
                   : std::string()) +
         (subFiles.empty() ? std::string()
                           : "<COMPONENT><NAME>Data</NAME><DIRECTORY>" + dataKey +
                                 "</DIRECTORY><GUID>{5D1E2F30-7A4B-4C6D-9E8F-0A1B2C3D4E5F}</GUID></COMPONENT>"
                                 "<FEATURECOMPONENT><FEATURE>Complete</FEATURE><COMPONENT>Data</COMPONENT>"
                                 "</FEATURECOMPONENT>") +
         "</INSTALL></KALVENSTOKE>";
}

TEST(Pack, PackageCarriesEveryFileOfTheDocument) {
  Pack pack;
  std::map<std::string, std::string> sources = {
      {"Acme Tool/tool.exe", NoiseBytes(2 << 20, 3)},
      {"Acme Tool/readme.txt", std::string(100000, 'r')},
      {"Acme Tool/empty.ini", ""},
      {"Acme Tool/data/table.bin", NoiseBytes(70000, 4)},
  };
  for (const auto& [path, bytes] : sources) WriteFile(pack.dir / ("src/" + path), bytes);
  WriteFile(pack.dir / "my app.xml", Document("src", {"tool.exe", "readme.txt", "empty.ini"}, {"table.bin"}));

  scenario::Result run = pack.Run(pack.dir / "my app.xml");
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.out, pack.dir / "my app.msi\n");

  // The stream the Media row names holds a cabinet with one entry per File
  // row, under its key, with the bytes of that row's source.
  std::string package = pack.dir / "my app.msi";
  EXPECT_EQ(ExportTable(package, "Media"), (std::vector<Row>{{"1", "9999", "", "#myapp.cab", "", ""}}));
  scenario::Result stream = RunProgram({"msiinfo", "extract", package, "myapp.cab"});
  ASSERT_EQ(stream.status, 0) << stream.err;
  WriteFile(pack.dir / "from package.cab", stream.out);
  ASSERT_TRUE(ExtractCabinet(pack.dir / "from package.cab", pack.dir / "out"));

  std::map<std::string, std::string> folderOfFile = {{"tool.exe", "Acme Tool/"},
                                                     {"readme.txt", "Acme Tool/"},
                                                     {"empty.ini", "Acme Tool/"},
                                                     {"table.bin", "Acme Tool/data/"}};
  auto files = ExportTable(package, "File");
  ASSERT_EQ(files.size(), sources.size());
  std::vector<std::string> keys;
  for (const Row& row : files) {
    std::string longName = row[2].substr(row[2].find('|') + 1);
    keys.push_back(row[0]);
    EXPECT_TRUE(ReadFile(pack.dir / ("out/" + row[0])) == sources[folderOfFile[longName] + longName]) << longName;
  }
  EXPECT_EQ(ListCabinet(pack.dir / "from package.cab").names, keys);

  // The staged copies have served; the cabinet stays beside the package.
  EXPECT_EQ(pack.StagedCopies(), std::vector<std::string>{});
  EXPECT_TRUE(ReadFile(pack.dir / "my app.cab") == stream.out);
}

TEST(Pack, StopsAtTheBuildPassWithItsStatus) {
  Pack pack;
  WriteFile(pack.dir / "src/Acme Tool/tool.exe", "tool");
  WriteFile(pack.dir / "app.xml", Document(pack.dir / "src", {"tool.exe", "gone.dll"}, {}));

  scenario::Result run = pack.Run(pack.dir / "app.xml");
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "Kalvenstoke: cannot stage " + pack.dir / "src/Acme Tool/gone.dll: No such file or directory\n");
  EXPECT_EQ(run.out, "");
  // Neither the cabinet maker nor the cabinet pass ran; the failed pass
  // left no package, and the copy it staged is gone.
  EXPECT_FALSE(Exists(pack.dir / "app.cab"));
  EXPECT_FALSE(Exists(pack.dir / "app.msi"));
  EXPECT_EQ(pack.StagedCopies(), std::vector<std::string>{});
}

TEST(Pack, StopsAtTheCabinetMakerWithItsStatus) {
  Pack pack;
  WriteFile(pack.dir / "src/Acme Tool/tool.exe", "tool");
  WriteFile(pack.dir / "doc/app.xml", Document(pack.dir / "src", {"tool.exe"}, {}));
  // A folder stands where the cabinet goes: the build pass succeeds, the
  // cabinet maker cannot put its cabinet into place.
  std::filesystem::create_directories(pack.dir / "doc/app.cab/inside");

  scenario::Result run = pack.Run(pack.dir / "doc/app.xml");
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err.rfind("makecab: " + pack.dir / "doc/app.ddf: cannot write the cabinet", 0), 0u) << run.err;
  EXPECT_EQ(run.out, "");
  // The staged copy goes all the same: a second try stages anew.
  EXPECT_EQ(pack.StagedCopies(), std::vector<std::string>{});
}

// A product without files has no cabinet: the package is complete after the
// build pass, and the pipeline ends there with success.
TEST(Pack, ProductWithoutFilesNeedsNoCabinet) {
  Pack pack;
  std::filesystem::create_directories(pack.dir / "src/Acme Tool");
  WriteFile(pack.dir / "app.xml", Document("src", {}, {}));
  scenario::Result run = pack.Run(pack.dir / "app.xml");
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.out, pack.dir / "app.msi" + "\n");
  EXPECT_FALSE(std::filesystem::exists(pack.dir / "app.cab"));
  EXPECT_EQ(RunProgram({"msiinfo", "export", pack.dir / "app.msi", "Directory"}).status, 0);
}

// The cabinet pass fails when the package, cabinet and all, is larger than
// the file size limit: the package stays as the build pass left it, and the
// staged copies go. A run that stops before the build pass writes its
// directive file deletes nothing: an earlier directive file lists copies
// that are not this run's.
TEST(Pack, DeletesTheStagedCopiesOfItsOwnRunOnly) {
  Pack pack;
  WriteFile(pack.dir / "src/Acme Tool/tool.exe", NoiseBytes(200000, 5));
  WriteFile(pack.dir / "app.xml", Document(pack.dir / "src", {"tool.exe"}, {}));
  // Room for the package of the build pass, not for it with the cabinet.
  std::string limit = std::to_string(std::filesystem::file_size(BuildDir() + "/Base.msi") + 100000);
  scenario::Result limited = RunProgram({"sh", "-c", "trap '' XFSZ && exec prlimit --fsize=\"$0\" -- \"$@\"", limit,
                               BuildDir() + "/kalvenstoke-pack", pack.dir / "app.xml"},
                              pack.Environment());
  EXPECT_EQ(limited.status, 1);
  EXPECT_EQ(limited.err,
            "Kalvenstoke: " + pack.dir / "app.msi" + ": the package could not be written: File too large\n");
  EXPECT_EQ(pack.StagedCopies(), std::vector<std::string>{});
  scenario::Result streams = RunProgram({"msiinfo", "streams", pack.dir / "app.msi"});
  EXPECT_EQ(streams.status, 0);
  EXPECT_EQ(streams.out.find("app.cab"), std::string::npos) << streams.out;

  // Another run's copy, listed in the directive file at this document's
  // path; the document has since become unreadable.
  WriteFile(pack.staging() + "/_0000001.___", "another run's copy");
  WriteFile(pack.dir / "app.ddf", DirectiveFileText("app.cab", pack.dir.path(), {pack.staging() + "/_0000001.___"}));
  WriteFile(pack.dir / "app.xml", "<KALVENSTOKE>");
  scenario::Result unreadable = pack.Run(pack.dir / "app.xml");
  EXPECT_EQ(unreadable.status, 1);
  EXPECT_EQ(pack.StagedCopies(), std::vector<std::string>{"_0000001.___"});
}

TEST(Pack, SampleInOneCommand) {
  Pack pack;
  std::string document = pack.dir / "app.xml";
  std::filesystem::copy_file(SourceDir() + "/examples/sample/app.xml", document);
  // Its LOCALPATH is relative: the sample is built from the repository root.
  scenario::Result run = RunProgramIn(SourceDir(), {BuildDir() + "/kalvenstoke-pack", document}, pack.Environment());
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, pack.dir / "app.msi\n");
  scenario::Result stream = RunProgram({"msiinfo", "extract", pack.dir / "app.msi", "app.cab"});
  ASSERT_EQ(stream.status, 0) << stream.err;
  WriteFile(pack.dir / "stream.cab", stream.out);
  EXPECT_EQ(ListCabinet(pack.dir / "stream.cab").names,
            (std::vector<std::string>{"_0000001.___", "_0000002.___", "_0000003.___", "_0000004.___"}));
  EXPECT_EQ(pack.StagedCopies(), std::vector<std::string>{});
}

TEST(Pack, CommandLine) {
  scenario::Result none = RunProgram({BuildDir() + "/kalvenstoke-pack"});
  EXPECT_EQ(none.status, 1);
  EXPECT_EQ(none.err,
            "usage: kalvenstoke-pack [-v] [--strict] [--no-check] [--compression C] [-D NAME=VALUE]... "
            "[-o package.msi [--keep]] document.xml\n"
            "       kalvenstoke-pack [--strict] [CHECK OPTIONS] --check-package package.msi\n"
            "       kalvenstoke-pack --check document.xml\n"
            "       kalvenstoke-pack --list-rules\n");
  // The program's own command line would cut this path at "/cab ".
  scenario::Result option = RunProgram({BuildDir() + "/kalvenstoke-pack", "/srv/cab files/app.xml"});
  EXPECT_EQ(option.status, 1);
  EXPECT_EQ(option.err,
            "kalvenstoke-pack: /srv/cab files/app.xml: a path that holds \"/cab \" cannot be handed to kalvenstoke\n");
}

// A file larger than one cabinet holds (a little under 2 GB) cannot be
// packed: the run names it and stops before any copy is made. (Sparse
// files: no disk space.)
TEST(Pack, FileOfTwoGigabytesIsRefusedBeforeAnythingIsStaged) {
  struct Case {
    const char* path;  // under src/
    unsigned long long size;
  } cases[] = {
      {"Acme Tool/data/huge.bin", 2147483648ull},
      {"Acme Tool/data/huge.bin", 2146500955ull},  // one byte more than a cabinet holds alone
      {"Acme Tool/tool.exe", 3ull << 30},
  };
  for (const Case& c : cases) {
    Pack pack;
    WriteFile(pack.dir / "src/Acme Tool/tool.exe", "tool");
    WriteFile(pack.dir / "src/Acme Tool/data/huge.bin", "small");
    ASSERT_EQ(truncate((pack.dir / ("src/" + std::string(c.path))).c_str(), static_cast<off_t>(c.size)), 0);
    WriteFile(pack.dir / "app.xml", Document(pack.dir / "src", {"tool.exe"}, {"huge.bin"}));
    scenario::Result run = pack.Run(pack.dir / "app.xml");
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "Kalvenstoke: " + (pack.dir / ("src/" + std::string(c.path))) + ": the file holds " +
                           std::to_string(c.size) +
                           " bytes; a package's file holds at most 2146500954, what one cabinet holds\n");
    EXPECT_EQ(pack.StagedCopies(), std::vector<std::string>{}) << c.path;
    EXPECT_FALSE(Exists(pack.dir / "app.msi")) << c.path;
  }
}

}  // namespace

// A document whose component no feature holds builds, but its package
// fails the check, since the installer would never install that component's
// files: the pipeline moves it aside as app.msi.rejected and puts the
// previous package back at its path.
TEST(Pack, RejectedPackageMovesAsideAndThePreviousStays) {
  Pack pack;
  WriteFile(pack.dir / "src/Acme Tool/tool.exe", "tool");
  WriteFile(pack.dir / "app.xml", Document("src", {"tool.exe"}, {}));
  ASSERT_EQ(pack.Run(pack.dir / "app.xml").status, 0);
  const std::string previous = ReadFile(pack.dir / "app.msi");

  std::string unheld = Document("src", {"tool.exe"}, {});
  unheld.erase(unheld.find("<FEATURECOMPONENT>"),
               unheld.find("</FEATURECOMPONENT>") + 19 - unheld.find("<FEATURECOMPONENT>"));
  WriteFile(pack.dir / "app.xml", unheld);
  scenario::Result run = pack.Run(pack.dir / "app.xml");
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, "");
  EXPECT_NE(run.err.find("kalvenstoke-pack: " + pack.dir / "app.msi" +
                         ": error: Component \"Main\": no feature holds the component (no FeatureComponents row)\n"),
            std::string::npos)
      << run.err;
  EXPECT_NE(run.err.find("kalvenstoke-pack: " + pack.dir / "app.msi" + ": the package fails the check; it is kept as " +
                         pack.dir / "app.msi.rejected\n"),
            std::string::npos)
      << run.err;
  EXPECT_TRUE(ReadFile(pack.dir / "app.msi") == previous);
  EXPECT_TRUE(Exists(pack.dir / "app.msi.rejected"));
  EXPECT_FALSE(Exists(pack.dir / "app.msi.previous"));
  EXPECT_EQ(pack.StagedCopies(), std::vector<std::string>{});

  // Without the check, the same document makes its package.
  scenario::Result unchecked = RunProgramIn(
      pack.dir.path(), {BuildDir() + "/kalvenstoke-pack", "--no-check", pack.dir / "app.xml"}, pack.Environment());
  EXPECT_EQ(unchecked.status, 0) << unchecked.err;
  EXPECT_EQ(unchecked.err, "");
}
