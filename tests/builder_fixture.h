// A package made from the template for one description document and held
// open in a builder, so that a test can put File and Registry rows in place
// through the installer functions, run single steps, and read the tables
// back with msiinfo.
#pragma once

#include <string>
#include <vector>

#include "builder/package_builder.h"
#include "tests/scenario.h"

namespace scenario {

class BuilderFixture {
 public:
  // Writes the document as app.xml into a fresh folder and opens it with the
  // builder, the template copied to app.msi.
  explicit BuilderFixture(const std::string& documentText);
  ~BuilderFixture();

  // Inserts rows given as texts, one per column (integers as decimal text,
  // the empty text for null), through a view on the table.
  void InsertRows(const std::string& table, const std::vector<Row>& rows);

  // Commits what the builder wrote so far; the builder stays open for
  // further steps.
  void Commit();

  // Commits and exports the table.
  std::vector<Row> Table(const std::string& table);

  // Commits likewise and answers the bytes of one stream ("Icon.name"),
  // empty when there is none. (Exporting a table of streams would write
  // their files into the working folder.)
  std::string Stream(const std::string& name);

  TempDir dir;
  CPackageBuilder builder;
  bool opened = false;
};

// The document root around `install` (the INSTALL element's content) and
// `supportFiles` (that of SUPPORTFILES).
std::string Document(const std::string& install, const std::string& supportFiles = "");

}  // namespace scenario
