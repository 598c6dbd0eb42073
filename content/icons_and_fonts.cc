// Icons and fonts, the support files listed under SUPPORTFILES rather than
// in the directory tree: Icon rows that shortcuts show, and font files that
// are staged like any install file and registered through Font rows.
#include <string>

#include "base/paths.h"
#include "base/readable_file.h"
#include "builder/package_builder.h"
#include "content/content_rows.h"
#include "installer/msi_handle.h"
#include "installer/record_helpers.h"

std::string IconKey(const std::string& name) {
  const std::string key = StripSpaces(name);
  const std::size_t dot = key.rfind('.');
  const std::string extension = dot == std::string::npos ? "" : key.substr(dot);
  if (NameKey(key) == key || extension.size() < 2 || extension.size() > 8 || NameKey(extension) != extension)
    return NameKey(key);
  return NameKey(key.substr(0, dot), 72 - extension.size()) + extension;
}

void CPackageBuilder::AddIcons(const std::string& path) {
  if (Count(path + "/ICON") == 0) return;
  MsiHandle view = OpenTableView(database(), "Icon");
  if (!view) return ReportFailure(paths_.packagePath + ": cannot open the Icon table for the icons");
  ForEachElement(path + "/ICON", [&](const std::string& itemPath) {
    std::string folder = Text(itemPath + "/LOCALPATH");
    std::string name = Text(itemPath + "/NAME");
    // An icon without bytes leaves its row empty and the shortcuts that
    // show it without a picture: the user must hear of it.
    std::string iconPath = JoinPath(folder, name);
    if (Result<unsigned long long> readable = CheckReadableFile(iconPath); !readable)
      ReportFailure("cannot read the icon " + iconPath + ": " + readable.error());
    // A name given twice keeps the first icon: that refusal is the table's.
    if (!InsertStreamRowFromFile(view.get(), IconKey(name), iconPath) &&
        !FindByKey(database(), "select `Name` from `Icon` where `Name` = ?", {IconKey(name)},
                   [](MSIHANDLE, MSIHANDLE) {}))
      ReportFailure(paths_.packagePath + ": cannot write the Icon row of " + iconPath);
  });
}

void CPackageBuilder::AddFonts(FileStaging& staging, const std::string& path) {
  if (Count(path + "/FONT") == 0) return;
  MsiHandle fileView = OpenTableView(database(), "File");
  MsiHandle fontView = OpenTableView(database(), "Font");
  if (!fileView || !fontView)
    return ReportFailure(paths_.packagePath + ": cannot open the " + (fileView ? "Font" : "File") +
                         " table for the fonts");
  ParallelStaging copies(*this);
  // The fonts' folder is none of the walk's: its short names are its own.
  ShortNameSets shortNames;
  ForEachElement(path + "/FONT", [&](const std::string& itemPath) {
    std::string folder = Text(itemPath + "/LOCALPATH");
    std::string name = Text(itemPath + "/NAME");
    std::string shortName = ShortNameInFolder(shortNames, path, Text(itemPath + "/SHORTNAME"), name);
    // Fonts install as files of the component "Font", whose directory
    // (normally FontsFolder) decides where they land.
    std::string fileKey = StageFile(staging, fileView.get(), name, shortName, "Font", itemPath, folder);
    if (!InsertFontRow(fontView.get(), fileKey))
      ReportFailure(paths_.packagePath + ": cannot write the Font row of " + JoinPath(folder, name));
  });
}

bool InsertFontRow(MSIHANDLE view, const std::string& fileKey) {
  // A null title lets the installer read the title from the font file.
  return InsertRow(view, 2, [&](MSIHANDLE record) { MsiRecordSetStringA(record, 1, fileKey.c_str()); });
}
