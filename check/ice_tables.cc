// The consistency rules of the tables themselves: the columns that the
// package's _Validation table describes, the types of keys and of the
// columns that name them, reserved attribute bits, hard-coded folders and
// the first disk.
#include <set>

#include "base/text.h"
#include "check/ice_checks.h"
#include "check/ice_support.h"

using namespace ice;

namespace {

// A column type's kind and width as they must agree between a key and a
// column naming it: "s72" and "S72" and "l72" agree, "i2" and "i4" do not.
std::string KindAndWidth(const std::string& type) {
  // In an installer column type the case of the letter tells whether nulls are allowed, and 'l'
  // marks a localizable string; neither affects whether two columns can hold the same key, so both
  // differences are removed before the comparison.
  if (type.empty()) return type;
  char kind = static_cast<char>(std::tolower(static_cast<unsigned char>(type[0])));
  if (kind == 'l') kind = 's';
  return kind + type.substr(1);
}

std::vector<std::string> SplitList(std::string_view text) {
  std::vector<std::string> items;
  std::size_t start = 0;
  // An end without a semicolon moves start past the size, which finishes the loop. Empty items are
  // dropped: "Feature;;Component" gives two names, and an empty text gives none.
  while (start <= text.size()) {
    std::size_t end = text.find(';', start);
    if (end == std::string_view::npos) end = text.size();
    if (end > start) items.emplace_back(text.substr(start, end - start));
    start = end + 1;
  }
  return items;
}

}  // namespace

void CheckIce06(const PackageTables& tables, std::vector<Finding>& findings) {
  const PackageTable& validation = tables["_Validation"];
  for (const Row& row : validation.rows) {
    const std::string& table = Text(validation, row, "Table");
    const std::string& column = Text(validation, row, "Column");
    const PackageTable& described = tables[table];
    // Tables that the package lacks are passed over, so _Validation may describe more tables than
    // are present. The finding has an empty key because it concerns a column and not a row.
    if (described.present && described.Column(column) < 0)
      Report(findings, "ICE06", Severity::Error, table, "", column,
             "Column " + Quote(column) + " of Table " + Quote(table) +
                 " is described in the _Validation table but is not defined in the database");
  }
}

// Compares the declared type of each column that _Validation marks as a foreign key with the type
// of the key column it names. Only the column definitions are compared, not the values in the
// rows.
void CheckIce32(const PackageTables& tables, std::vector<Finding>& findings) {
  const PackageTable& validation = tables["_Validation"];
  for (const Row& row : validation.rows) {
    const std::string& tableName = Text(validation, row, "Table");
    const std::string& columnName = Text(validation, row, "Column");
    auto keyColumn = Number(validation, row, "KeyColumn");
    const PackageTable& table = tables[tableName];
    int column = table.Column(columnName);
    // KeyColumn counts from 1, so 0, negative and missing numbers are refused before it is used as
    // an index. The column must also have a type, since the types list is indexed separately.
    if (!keyColumn || *keyColumn < 1 || column < 0 || static_cast<std::size_t>(column) >= table.types.size()) continue;
    // One column may point into several tables, and each of them present in the package is
    // compared on its own.
    for (const std::string& keyTableName : SplitList(Text(validation, row, "KeyTable"))) {
      const PackageTable& keyTable = tables[keyTableName];
      if (!keyTable.present || static_cast<std::size_t>(*keyColumn) > keyTable.types.size()) continue;
      const std::string& from = table.types[static_cast<std::size_t>(column)];
      // KeyColumn 1 is index 0 of the key table; the test above has ensured that the index is
      // within its types.
      const std::string& to = keyTable.types[static_cast<std::size_t>(*keyColumn - 1)];
      if (KindAndWidth(from) != KindAndWidth(to))
        Report(findings, "ICE32", Severity::Error, tableName, "", columnName,
               "Possible mis-aligned foreign keys: " + tableName + "." + columnName + " is " + from + ", but " +
                   keyTableName + "." + keyTable.columns[static_cast<std::size_t>(*keyColumn - 1)] +
                   ", the key it names, is " + to);
    }
  }
}

// Each value is masked with the complement of its column's defined bits, and anything left over is
// reserved. For RemoveFile.InstallMode, where 0x3 is defined, 2 passes, while 6 leaves 0x4 and is
// reported.
void CheckIce45(const PackageTables& tables, std::vector<Finding>& findings) {
  // The bits each attribute column defines; any other is reserved.
  static const struct {
    const char *table, *column;
    long long defined;
  } kColumns[] = {
      {"File", "Attributes", 0x1 | 0x2 | 0x4 | 0x200 | 0x400 | 0x1000 | 0x2000 | 0x4000},
      {"Feature", "Attributes", 0x3F},
      {"Dialog", "Attributes", 0x3FF | 0x10000},
      {"BBControl", "Attributes", 0xFFFFFF},
      {"RemoveFile", "InstallMode", 0x3},
      {"TextStyle", "StyleBits", 0xF},
      {"MoveFile", "Options", 0x1},
      {"ServiceControl", "Event", 0x1 | 0x2 | 0x8 | 0x10 | 0x20 | 0x80},
      {"ODBCDataSource", "Registration", 0x1},
  };
  for (const auto& entry : kColumns) {
    const PackageTable& table = tables[entry.table];
    for (const Row& row : table.rows) {
      // An empty or unreadable value counts as 0 and passes. A negative number has its high bits
      // set and is reported.
      long long bits = Bits(table, row, entry.column);
      if (bits & ~entry.defined)
        Report(findings, "ICE45", Severity::Error, table, row, entry.column,
               "Row " + Quote(table.KeyOf(row)) + " in table " + Quote(table.name) + " has bits set in the " +
                   Quote(entry.column) +
                   " column that are reserved; they must be 0 to ensure compatibility with future installer versions");
    }
  }
  // Controls: the bits above those any control type defines.
  const PackageTable& controls = tables["Control"];
  // All control types share one column, so only bits outside the common mask are judged here,
  // without regard to the control's type, and as a warning rather than an error.
  for (const Row& row : controls.rows)
    if (Bits(controls, row, "Attributes") & ~0xFFFFFFLL)
      Report(findings, "ICE45", Severity::Warning, controls, row, "Attributes",
             "Row " + Quote(controls.KeyOf(row)) +
                 " in table 'Control' has bits set in the 'Attributes' column that are reserved; they should be 0 to "
                 "ensure compatibility with future installer versions");
}

void CheckIce48(const PackageTables& tables, std::vector<Finding>& findings) {
  const PackageTable& directories = tables["Directory"];
  for (const Row& row : directories.rows) {
    const std::string& defaultDir = Text(directories, row, "DefaultDir");
    bool drive = false;
    // DefaultDir also uses a colon between target and source, so a letter before a colon is not
    // enough. It must begin a name, at the start or after '|' or ':', and a slash or the end must
    // follow the colon. "APP|C:\App" matches at the 'C'; "a:b" does not, being target "a" and
    // source "b".
    for (std::size_t i = 0; i + 1 < defaultDir.size(); ++i)
      drive |= std::isalpha(static_cast<unsigned char>(defaultDir[i])) && defaultDir[i + 1] == ':' &&
               (i + 2 == defaultDir.size() || defaultDir[i + 2] == '\\' || defaultDir[i + 2] == '/') &&
               (i == 0 || defaultDir[i - 1] == '|' || defaultDir[i - 1] == ':');
    // The rfind with position 0 tests only the beginning of the text, which is where a network
    // path would show.
    if (drive || defaultDir.rfind("\\\\", 0) == 0)
      Report(findings, "ICE48", Severity::Warning, directories, row, "DefaultDir",
             "Directory " + Quote(Text(directories, row, "Directory")) + " has a hard coded path " + Quote(defaultDir));
  }
}

void CheckIce71(const PackageTables& tables, std::vector<Finding>& findings) {
  const PackageTable& media = tables["Media"];
  if (media.rows.empty()) {
    // An empty Media table matters only when the package has files to install.
    if (!tables["File"].rows.empty())
      Report(findings, "ICE71", Severity::Error, "Media", "", "DiskId",
             "The Media table requires an entry with DiskId=1; it has none");
    return;
  }
  std::optional<long long> first;
  for (const Row& row : media.rows) {
    auto disk = Number(media, row, "DiskId");
    // An optional without a value never equals 1, so an unreadable DiskId neither satisfies the
    // rule nor enters the search below.
    if (disk == 1) return;
    // This keeps the lowest number, not that of the first row: the disks 3 and 2 are reported as
    // 2. If no row has a readable number, the message quotes an empty text.
    if (disk && (!first || *disk < *first)) first = disk;
  }
  Report(findings, "ICE71", Severity::Error, "Media", "", "DiskId",
         "The Media table requires an entry with DiskId=1; the first DiskId is " +
             Quote(first ? std::to_string(*first) : std::string()));
}
