// Helpers for scenario tests: a fresh folder per test, running the built
// programs and real readers, and reading tables back with msiinfo.
#pragma once

#include <string>
#include <vector>

namespace scenario {

// The build folder (programs, Base.msi) and the source folder.
std::string BuildDir();
std::string SourceDir();

// A fresh folder under the system's temporary folder, removed when the
// object goes away (unless KALVENSTOKE_KEEP_TEST_FILES is set).
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

struct Result {
  int status = -1;  // exit status, or -1 when the program did not exit normally
  std::string out;
  std::string err;
};

// Runs a program with arguments (no shell), capturing both outputs.
// `environment` entries ("NAME=value") are added to the inherited ones.
Result RunProgram(const std::vector<std::string>& argv, const std::vector<std::string>& environment = {});

// The same, with `folder` as the program's working folder.
Result RunProgramIn(const std::string& folder, const std::vector<std::string>& argv,
                    const std::vector<std::string>& environment = {});

// Runs build/kalvenstoke with these arguments; the program joins them with
// single blanks into its argument text.
Result RunKalvenstoke(const std::vector<std::string>& arguments, const std::vector<std::string>& environment = {});

// Starts a program with KALVENSTOKE_STOP_AT=point and `environment` added to
// the inherited one, in `folder` (empty: the current one), its standard
// output going nowhere and its standard error to `errPath`; answers its
// process once it has stopped itself there, or -1 when it ended before.
int StartStoppedAt(const std::string& point, const std::vector<std::string>& argv,
                   const std::vector<std::string>& environment, const std::string& folder = "",
                   const std::string& errPath = "/dev/null");

void WriteFile(const std::string& path, const std::string& bytes);
std::string ReadFile(const std::string& path);
bool Exists(const std::string& path);

// The names in a folder, hidden ones included, sorted.
std::vector<std::string> FolderEntries(const std::string& folder);

// A table as msiinfo exports it: rows of tab-separated fields, without the
// three header lines. Empty when the export fails.
using Row = std::vector<std::string>;
std::vector<Row> ExportTable(const std::string& package, const std::string& table);

// Fails the test unless the document validates against the schema
// (schema/kalvenstoke.rng), naming each problem. The runs below check every
// document that a build accepted with it, so that the schema keeps up with
// what the programs read.
void ExpectDocumentMatchesSchema(const std::string& documentPath);

// A folder of a test's own for whole runs of the programs: the document
// app.xml, its package, and a staging folder handed to the programs as
// their TMPDIR, so that no test meets another's staged copies.
class ProductFolder {
 public:
  ProductFolder();
  std::string staging() const { return dir / "staging"; }
  std::string document() const { return dir / "app.xml"; }
  std::string package() const { return dir / "app.msi"; }
  // The environment that points the programs at the staging folder.
  std::vector<std::string> Environment() const { return {"TMPDIR=" + staging()}; }
  // The names in the staging folder, sorted.
  std::vector<std::string> StagedCopies() const { return FolderEntries(staging()); }
  // The build pass of a document (by default app.xml), run in the folder,
  // so that source folders relative to it are found there.
  Result BuildPass(const std::string& document = "") const;
  // The whole pipeline, kalvenstoke-pack, likewise, with `environment`
  // added to the programs' own.
  Result Pack(const std::string& document = "", const std::vector<std::string>& environment = {}) const;

  TempDir dir;
};

// A GUID in the installer's form made from `tag`, the same for the same
// tag, for documents whose components need codes of their own.
std::string TestGuid(const std::string& tag);

// The line with which `kalvenstoke-pack --check-package` warns of an
// unsigned package (or, without osslsigncode, of a signature unchecked).
std::string UnsignedPackageWarning(const std::string& package);

// The text of a program's standard error without the consistency rules'
// warnings that the example packages cannot avoid (README's rules table):
// an advertised shortcut to a file that is no program shows an icon of that
// file's extension (ICE50), and a registration script's value may name a
// file of another component (ICE69).
std::string WithoutExplainedWarnings(const std::string& err);

// The row whose first field is `key`, or an empty row.
Row FindRow(const std::vector<Row>& rows, const std::string& key);

}  // namespace scenario
