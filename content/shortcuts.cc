// Shortcuts to staged files, and the program group: the product's own
// folder in the programs menu, which exists while a component with a
// shortcut in it is installed and goes away with it.
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "builder/package_builder.h"
#include "content/content_rows.h"
#include "content/directory_keys.h"
#include "content/file_names.h"
#include "content/shortcut_details.h"
#include "installer/msi_handle.h"
#include "installer/record_helpers.h"
#include "registry/registry_rows.h"

namespace {

constexpr char kProgramGroup[] = "ProgramGroup";

}  // namespace

void CPackageBuilder::AddShortcut(const std::string& name, const std::string& shortName, const std::string& description,
                                  const std::string& icon, const std::string& target, const std::string& folderText,
                                  const std::string& component, const ShortcutDetails& details) {
  MsiHandle view = OpenTableView(database(), "Shortcut");
  if (!view ||
      !InsertShortcutRow(view.get(), name, shortName, description, icon, target, folderText, component, details))
    ReportFailure(paths_.packagePath + ": cannot write the Shortcut row " + NameKey(name) + " to " + target);
}

bool InsertShortcutRow(MSIHANDLE view, const std::string& name, const std::string& shortName,
                       const std::string& description, const std::string& icon, const std::string& target,
                       const std::string& folderText, const std::string& component, const ShortcutDetails& details) {
  // The description is the long name users see, and the tooltip too; the
  // short file name without its extension is the short name.
  return InsertRow(view, 12, [&](MSIHANDLE record) {
    MsiRecordSetStringA(record, 1, NameKey(name).c_str());
    MsiRecordSetStringA(record, 2, MakeDirectoryKey(folderText).c_str());
    MsiRecordSetStringA(record, 3, (WithoutExtension(shortName) + "|" + description).c_str());
    MsiRecordSetStringA(record, 4, NameKey(component).c_str());
    MsiRecordSetStringA(record, 5, StripSpaces(target).c_str());
    MsiRecordSetStringA(record, 6, details.arguments.c_str());
    MsiRecordSetStringA(record, 7, description.c_str());
    if (details.hotkey) MsiRecordSetInteger(record, 8, *details.hotkey);
    MsiRecordSetStringA(record, 9, IconKey(icon).c_str());
    if (details.showCommand) MsiRecordSetInteger(record, 11, *details.showCommand);
    MsiRecordSetStringA(record, 12, details.workingDirectory.c_str());
  });
}

ShortcutDetails CPackageBuilder::ReadShortcutDetails(const std::string& filePath, const std::string& fileFolderKey,
                                                     std::vector<std::pair<std::string, std::string>>& foldersToCheck) {
  ShortcutDetails details;
  details.arguments = Text(filePath + "/ARGUMENTS");
  // Programs look for their own files beside them: without a word of the
  // document the shortcut starts in the file's folder.
  details.workingDirectory = fileFolderKey;
  const std::string folderPath = filePath + "/WORKINGDIRECTORY";
  if (std::string folderText = Text(folderPath); !folderText.empty()) {
    details.workingDirectory = MakeDirectoryKey(folderText);
    // The program group exists only when a shortcut is placed in it.
    if (IsStandardFolder(folderText) && folderText != kProgramGroup)
      AddStandardFolderRow(folderText);
    else
      foldersToCheck.emplace_back(folderPath, folderText);
  }
  const std::string showPath = filePath + "/SHOW";
  if (std::string show = Text(showPath); !show.empty()) {
    details.showCommand = ShowCommandOf(show);
    if (!details.showCommand)
      ReportElementFailure(showPath, show, "is no window a shortcut opens (normal, minimised or maximised)");
  }
  const std::string hotkeyPath = filePath + "/HOTKEY";
  if (std::string hotkey = Text(hotkeyPath); !hotkey.empty()) {
    details.hotkey = HotkeyOf(hotkey);
    if (!details.hotkey)
      ReportElementFailure(hotkeyPath, hotkey,
                           "is no hot key: Ctrl, Alt and Shift joined by \"+\" to a letter, a digit or F1 to F24 "
                           "(a letter or digit with Ctrl or Alt), such as Ctrl+Alt+K");
  }
  return details;
}

// Both rows have fixed keys, so the first shortcut of the run placed in the
// program group adds them: the folder belongs to the component of the first
// such file in walk order.
void CPackageBuilder::AddProgramGroup(ShortNameSets& shortNames, const std::string& component) {
  if (DirectoryExists(kProgramGroup)) return;
  std::string topName = Text("/KALVENSTOKE/INSTALL/DIRECTORY/NAME");
  std::string version = Text("/KALVENSTOKE/HEADER/VERSION");
  std::string topShortName = ShortNameInFolder(
      shortNames, "ProgramMenuFolder", Text("/KALVENSTOKE/INSTALL/DIRECTORY/SHORTNAME"), topName + " " + version);
  MsiHandle directories = OpenTableView(database(), "Directory");
  if (!directories ||
      !InsertDirectoryRow(directories.get(), kProgramGroup, topName + " " + version, topShortName, "ProgramMenuFolder"))
    ReportFailure(paths_.packagePath + ": cannot write the Directory row of the program group");
  MsiHandle removals = OpenTableView(database(), "RemoveFile");
  if (!removals || !InsertRemoveFileRow(removals.get(), kProgramGroup, component))
    ReportFailure(paths_.packagePath + ": cannot write the RemoveFile row of the program group");
}

bool InsertRemoveFileRow(MSIHANDLE view, const std::string& directoryText, const std::string& component) {
  // No file name: the row removes the folder itself.
  return InsertRow(view, 5, [&](MSIHANDLE record) {
    MsiRecordSetStringA(record, 1, MakeDirectoryKey(directoryText).c_str());
    MsiRecordSetStringA(record, 2, NameKey(component).c_str());
    MsiRecordSetStringA(record, 4, MakeDirectoryKey(directoryText).c_str());
    MsiRecordSetInteger(record, 5, 2);
  });
}

void CPackageBuilder::AddStandardFolderRow(const std::string& key) {
  if (DirectoryExists(key)) return;
  MsiHandle view = OpenTableView(database(), "Directory");
  if (!view || !InsertStandardFolderRow(view.get(), key))
    ReportFailure(paths_.packagePath + ": cannot write the Directory row of the standard folder " + key);
}

bool InsertStandardFolderRow(MSIHANDLE view, const std::string& key) {
  // The installer sets the folder's path itself; the row only makes the key
  // a directory that rows may name.
  return InsertRow(view, 3, [&](MSIHANDLE record) {
    MsiRecordSetStringA(record, 1, key.c_str());
    MsiRecordSetStringA(record, 2, "TARGETDIR");
    MsiRecordSetStringA(record, 3, ".");
  });
}

// Once the walk has given every file its key: a shortcut's arguments may
// name any installed file, one walked after it too.
void CPackageBuilder::ExpandShortcutArguments(const FileKeyTable& fileKeys) {
  std::vector<std::pair<std::string, std::string>> expanded;  // shortcut key, arguments
  ScanTable(database(), "Shortcut", [&](MSIHANDLE record) {
    std::string arguments = GetRecordString(record, 6);
    if (arguments.find("[#") != std::string::npos)
      expanded.emplace_back(GetRecordString(record, 1), ExpandFileReferences(arguments, fileKeys));
    return false;
  });
  for (const auto& entry : expanded) {
    const std::string& arguments = entry.second;
    bool updated = false;
    FindByKey(database(), "select * from `Shortcut` where `Shortcut` = ?", {entry.first},
              [&](MSIHANDLE view, MSIHANDLE record) {
                MsiRecordSetStringA(record, 6, arguments.c_str());
                updated = MsiViewModify(view, MSIMODIFY_UPDATE, record) == ERROR_SUCCESS;
              });
    if (!updated) ReportFailure(paths_.packagePath + ": cannot write the arguments of the Shortcut row " + entry.first);
  }
}

void CPackageBuilder::CheckShortcutFolders(const DirectoryWalk& walk) {
  for (const auto& [shortcutPath, folderText] : walk.shortcutFolders)
    if (!DirectoryExists(MakeDirectoryKey(folderText)))
      ReportElementFailure(shortcutPath, folderText,
                           "names no folder (a standard folder name, or a directory's key text: its flattened source "
                           "folder)");
}

// An advertised shortcut names a feature, the one keyed by its file's File
// key (a feature shortcut). Without such a feature the installer would find
// nothing to start; the shortcut then targets the installed file itself.
void CPackageBuilder::TargetFileOfShortcutsWithoutFeature() {
  std::unordered_set<std::string> features;
  ScanTable(database(), "Feature", [&](MSIHANDLE record) {
    features.insert(GetRecordString(record, 1));
    return false;
  });
  std::vector<std::pair<std::string, std::string>> plain;  // shortcut key, File key
  ScanTable(database(), "Shortcut", [&](MSIHANDLE record) {
    std::string target = GetRecordString(record, 5);
    if (!target.empty() && target.find('[') == std::string::npos && !features.contains(target))
      plain.emplace_back(GetRecordString(record, 1), target);
    return false;
  });
  // No structured binding here: clang before 16 cannot capture one in a lambda.
  for (const auto& entry : plain) {
    const std::string& fileKey = entry.second;
    bool updated = false;
    FindByKey(database(), "select * from `Shortcut` where `Shortcut` = ?", {entry.first},
              [&](MSIHANDLE view, MSIHANDLE record) {
                MsiRecordSetStringA(record, 5, ("[#" + fileKey + "]").c_str());
                updated = MsiViewModify(view, MSIMODIFY_UPDATE, record) == ERROR_SUCCESS;
              });
    if (!updated)
      ReportFailure(paths_.packagePath + ": cannot point the Shortcut row " + entry.first + " at its file " + fileKey);
  }
}
