// Settings in .ini files (CPackageBuilder::AddIniFiles): an IniFile row for
// each INSTALL/INIFILE, the line KEY=VALUE in SECTION of the file NAME in
// the folder DIRECTORY, written when its component is installed and taken
// out when it goes. A file in a folder of the product's own is removed
// with the product too, so that the folder can go; one in a system folder
// (win.ini) is other programs' as well and stays.
#include <string>

#include "base/text.h"
#include "builder/package_builder.h"
#include "content/child_element.h"
#include "content/directory_keys.h"
#include "content/file_names.h"
#include "content/short_names.h"
#include "installer/msi_handle.h"
#include "installer/record_helpers.h"

namespace {

// IniFile's Action: the line added, or replacing the key's line (0); added
// only where the key has none (1); the value added to the key's
// comma-separated list (3).
struct IniAction {
  const char* name;
  int number;
};
constexpr IniAction kIniActions[] = {{"addline", 0}, {"createline", 1}, {"addtag", 3}};
// RemoveFile's InstallMode: on removal only.
constexpr int kOnRemoval = 2;
constexpr char kInstallFolder[] = "INSTALLDIR";

}  // namespace

void CPackageBuilder::AddIniFiles(const std::string& installPath) {
  int ordinal = 0;
  ForEachElement(installPath + "/INIFILE", [&](const std::string& itemPath) {
    ++ordinal;
    auto refuse = [&](const char* child, const std::string& value, const std::string& reason) {
      ReportElementFailure(DescribeChild(*this, itemPath, child), value, reason);
    };
    // The name reaches the installer as a file name in a folder: a path, a
    // device or ".." would write somewhere else.
    const std::string name = Text(itemPath + "/NAME");
    if (std::string fault = WindowsNameFault(name); !fault.empty()) return refuse("NAME", name, "a file name " + fault);

    const std::string section = Text(itemPath + "/SECTION");
    if (section.empty()) return refuse("SECTION", section, "an INIFILE needs the SECTION of its line");
    if (section.find_first_of("[]") != std::string::npos || HasControlCharacter(section))
      return refuse("SECTION", section, "a SECTION is named without its brackets, on one line");
    const std::string key = Text(itemPath + "/KEY");
    if (key.empty()) return refuse("KEY", key, "an INIFILE needs the KEY of its line");
    if (key.find('=') != std::string::npos || key.front() == ';' || key.front() == '[' || HasControlCharacter(key))
      return refuse("KEY", key, "a KEY holds no \"=\", starts with neither \";\" nor \"[\", and is one line");
    const std::string value = Text(itemPath + "/VALUE");
    if (HasControlCharacter(value)) return refuse("VALUE", value, "a VALUE is one line");

    const std::string actionText = Text(itemPath + "/ACTION");
    const IniAction* action = actionText.empty() ? &kIniActions[0] : nullptr;
    for (const IniAction& known : kIniActions)
      if (EqualsCaseBlind(actionText, known.name)) action = &known;
    if (!action) return refuse("ACTION", actionText, "the ACTION of an INIFILE is addline, createline or addtag");
    if (action->number == 3 && value.empty()) return refuse("VALUE", value, "addtag needs the VALUE it adds");

    // The folder: a standard folder by its name, or a directory of the tree
    // by its key text; the install folder when none is given.
    const std::string folderText = Text(itemPath + "/DIRECTORY");
    const std::string folder = folderText.empty()             ? kInstallFolder
                               : IsStandardFolder(folderText) ? folderText
                                                              : MakeDirectoryKey(folderText);
    if (IsSystemFolder(folder)) AddStandardFolderRow(folder);
    if (!DirectoryExists(folder))
      return refuse("DIRECTORY", folderText,
                    "names neither a standard folder nor a DIRECTORY of the document (by its key text)");

    const std::string componentText = Text(itemPath + "/COMPONENT");
    const std::string component = ResolveComponentKey(componentText);
    if (component.empty()) return refuse("COMPONENT", componentText, "the document has no COMPONENT of that NAME");

    const std::string names = IsShortName(name) ? name : GenerateShortName(name, {}) + "|" + name;
    const std::string rowKey = "IniFile" + std::to_string(ordinal);
    MsiHandle view = OpenTableView(database(), "IniFile");
    bool written = view && InsertRow(view.get(), 8, [&](MSIHANDLE record) {
                     MsiRecordSetStringA(record, 1, rowKey.c_str());
                     MsiRecordSetStringA(record, 2, names.c_str());
                     MsiRecordSetStringA(record, 3, folder.c_str());
                     MsiRecordSetStringA(record, 4, section.c_str());
                     MsiRecordSetStringA(record, 5, key.c_str());
                     MsiRecordSetStringA(record, 6, value.c_str());
                     MsiRecordSetInteger(record, 7, action->number);
                     MsiRecordSetStringA(record, 8, component.c_str());
                   });
    if (written && !IsSystemFolder(folder)) {
      MsiHandle removals = OpenTableView(database(), "RemoveFile");
      written = removals && InsertRow(removals.get(), 5, [&](MSIHANDLE record) {
                  MsiRecordSetStringA(record, 1, rowKey.c_str());
                  MsiRecordSetStringA(record, 2, component.c_str());
                  MsiRecordSetStringA(record, 3, names.c_str());
                  MsiRecordSetStringA(record, 4, folder.c_str());
                  MsiRecordSetInteger(record, 5, kOnRemoval);
                });
    }
    if (!written) ReportFailure(paths_.packagePath + ": cannot write the IniFile row of " + DescribeElement(itemPath));
  });
}
