/*
 * Rows go in through the builder's open database handle, but tables and streams are read back from
 * the package file by its path, so both readers commit first.
 */
#include "tests/builder_fixture.h"

#include "installer/msi_handle.h"
#include "installer/record_helpers.h"

namespace scenario {

BuilderFixture::BuilderFixture(const std::string& documentText) {
  WriteFile(dir / "app.xml", documentText);
  // A failed open is only recorded in `opened`; a test has to check it before using the database.
  opened = builder.Open(dir / "app.xml", /*createPackage=*/true);
}

BuilderFixture::~BuilderFixture() { builder.CommitAndClose(); }

void BuilderFixture::InsertRows(const std::string& table, const std::vector<Row>& rows) {
  MsiHandle view = OpenTableView(builder.database(), table);
  for (const Row& row : rows)
    InsertRow(view.get(), static_cast<UINT>(row.size()), [&](MSIHANDLE record) {
      // Record fields count from 1, as field 0 is the format text: row[0] goes into field 1, and a
      // row of three texts fills fields 1 to 3.
      for (std::size_t i = 0; i < row.size(); ++i)
        MsiRecordSetStringA(record, static_cast<UINT>(i + 1), row[i].c_str());
    });
}

void BuilderFixture::Commit() { MsiDatabaseCommit(builder.database()); }

std::vector<Row> BuilderFixture::Table(const std::string& table) {
  Commit();
  return ExportTable(builder.paths().packagePath, table);
}

std::string BuilderFixture::Stream(const std::string& name) {
  Commit();
  return RunProgram({"msiinfo", "extract", builder.paths().packagePath, name}).out;
}

std::string Document(const std::string& install, const std::string& supportFiles) {
  return "<KALVENSTOKE><INSTALL>" + install + "</INSTALL><SUPPORTFILES>" + supportFiles +
         "</SUPPORTFILES><HEADER><NAME>Tool</NAME><PRODUCTCODE>{0D5A2C4E-7B1F-4A3D-9E6C-2F8B1A7D3C59}</"
         "PRODUCTCODE><NAME>Tool</NAME></HEADER></KALVENSTOKE>";
}

}  // namespace scenario
