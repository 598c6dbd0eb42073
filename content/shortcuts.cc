// Shortcuts to staged files, and the program group: the product's own
// folder in the programs menu, which exists while a component with a
// shortcut in it is installed and goes away with it.
#include "builder/package_builder.h"
#include "content/content_rows.h"
#include "content/directory_keys.h"
#include "installer/msi_handle.h"
#include "installer/record_helpers.h"

namespace {

// A short file name without its extension (up to its last "."), as the
// short half of a shortcut's name.
std::string WithoutExtension(const std::string& shortName) {
  std::size_t dot = shortName.find_last_of('.');
  return dot == std::string::npos ? shortName : shortName.substr(0, dot);
}

}  // namespace

void CPackageBuilder::AddShortcut(const std::string& name, const std::string& shortName, const std::string& description,
                                  const std::string& icon, const std::string& target, const std::string& folderText,
                                  const std::string& component) {
  if (MsiHandle view = OpenTableView(database(), "Shortcut"))
    InsertShortcutRow(view.get(), name, shortName, description, icon, target, folderText, component);
}

void InsertShortcutRow(MSIHANDLE view, const std::string& name, const std::string& shortName,
                       const std::string& description, const std::string& icon, const std::string& target,
                       const std::string& folderText, const std::string& component) {
  // The description is the long name users see, and the tooltip too.
  InsertRow(view, 12, [&](MSIHANDLE record) {
    MsiRecordSetStringA(record, 1, StripSpaces(name).c_str());
    MsiRecordSetStringA(record, 2, MakeDirectoryKey(folderText).c_str());
    MsiRecordSetStringA(record, 3, (WithoutExtension(shortName) + "|" + description).c_str());
    MsiRecordSetStringA(record, 4, StripSpaces(component).c_str());
    MsiRecordSetStringA(record, 5, StripSpaces(target).c_str());
    MsiRecordSetStringA(record, 7, description.c_str());
    MsiRecordSetStringA(record, 9, StripSpaces(icon).c_str());
  });
}

// Both rows have fixed keys, so the first shortcut of the run placed in the
// program group adds them and later inserts are refused: the folder belongs
// to the component of the first such file in walk order.
void CPackageBuilder::AddProgramGroup(const std::string& component) {
  std::string topName = Text("/KALVENSTOKE/INSTALL/DIRECTORY/NAME");
  std::string topShortName = Text("/KALVENSTOKE/INSTALL/DIRECTORY/SHORTNAME");
  if (MsiHandle view = OpenTableView(database(), "Directory")) {
    std::string version = Text("/KALVENSTOKE/HEADER/VERSION");
    InsertDirectoryRow(view.get(), "ProgramGroup", topName + " " + version, topShortName, "ProgramMenuFolder");
  }
  if (MsiHandle view = OpenTableView(database(), "RemoveFile"))
    InsertRemoveFileRow(view.get(), "ProgramGroup", component);
}

void InsertRemoveFileRow(MSIHANDLE view, const std::string& directoryText, const std::string& component) {
  // No file name: the row removes the folder itself.
  InsertRow(view, 5, [&](MSIHANDLE record) {
    MsiRecordSetStringA(record, 1, MakeDirectoryKey(directoryText).c_str());
    MsiRecordSetStringA(record, 2, StripSpaces(component).c_str());
    MsiRecordSetStringA(record, 4, MakeDirectoryKey(directoryText).c_str());
    MsiRecordSetInteger(record, 5, 2);
  });
}
