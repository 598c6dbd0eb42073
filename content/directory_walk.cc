// The directory walk: every DIRECTORY element of the document, depth first,
// each element's files before its own Directory row and its children. The
// source folder stack follows the build-machine folder of the directory
// being walked; the Directory keys and the places of the source files are
// both derived from it. The top directory's place and names are held by the
// public directory INSTALLDIR, and its own key is the same folder below it,
// so that the wizard's folder page and an INSTALLDIR=... on the command line
// move the whole tree while every key the document names stays as it is.
#include <string>

#include "base/paths.h"
#include "builder/package_builder.h"
#include "content/content_rows.h"
#include "content/directory_keys.h"
#include "content/document_values.h"
#include "installer/msi_handle.h"
#include "installer/record_helpers.h"

namespace {

const char* const kInstallFolderKey = "INSTALLDIR";

// A directory in the same folder as its parent (DefaultDir ".").
void InsertSameFolderDirectoryRow(MSIHANDLE view, const std::string& key, const std::string& parentKey) {
  InsertRow(view, 3, [&](MSIHANDLE record) {
    MsiRecordSetStringA(record, 1, key.c_str());
    MsiRecordSetStringA(record, 2, parentKey.c_str());
    MsiRecordSetStringA(record, 3, ".");
  });
}

}  // namespace

void CPackageBuilder::AddDirectoryTree(const std::string& path, const std::string& parentKeyText) {
  std::string localPath = Text(path + "/LOCALPATH");
  std::string name = Text(path + "/NAME");
  std::string shortName = Text(path + "/SHORTNAME");

  std::string stackEntry = JoinPath(localPath, name);
  std::string nameSuffix;
  bool top = state_.sourceFolderStack.empty() && state_.topInstallDirectoryPath.empty();
  if (top) {
    // The first element of the run, the top directory. Its path is its own
    // key text, so that features placed in the top install directory name
    // the row written below (with an empty LOCALPATH the joined form would
    // be "_" + NAME, a directory that does not exist).
    std::string topKeyText = stackEntry;
    state_.topInstallDirectoryPath = FlattenPath(topKeyText);
    nameSuffix = " " + Text("/KALVENSTOKE/HEADER/VERSION");
  }
  state_.sourceFolderStack.push_back(stackEntry);

  if (MsiHandle fileView = OpenTableView(database(), "File")) AddDirectoryFiles(fileView.get(), path);

  std::string keyText;
  if (MsiHandle directoryView = OpenTableView(database(), "Directory")) {
    keyText = CurrentSourceFolder();
    FlattenPath(keyText);
    if (top) {
      InsertDirectoryRow(directoryView.get(), kInstallFolderKey, name + nameSuffix, shortName, parentKeyText);
      InsertSameFolderDirectoryRow(directoryView.get(), MakeDirectoryKey(keyText), kInstallFolderKey);
    } else {
      InsertDirectoryRow(directoryView.get(), keyText, name + nameSuffix, shortName, parentKeyText);
    }
  }

  // Children get the key text before the key rule; InsertDirectoryRow applies
  // it to both ends, so a child's parent equals its parent's key.
  ForEachElement(path + "/DIRECTORY", [&](const std::string& childPath) { AddDirectoryTree(childPath, keyText); });

  state_.sourceFolderStack.pop_back();
}

void CPackageBuilder::AddDirectoryFiles(MSIHANDLE fileView, const std::string& directoryPath) {
  ForEachElement(directoryPath + "/FILE", [&](const std::string& elementPath) {
    std::string name = Text(elementPath + "/NAME");
    std::string shortName = Text(elementPath + "/SHORTNAME");
    std::string size = Text(elementPath + "/SIZE");
    std::string description = Text(elementPath + "/DESCRIPTION");
    std::string regModule = Text(elementPath + "/REGMODULE");
    std::string icon = Text(elementPath + "/ICON");
    std::string component = Text(elementPath + "/COMPONENT");

    std::string fileKey = StageFile(fileView, name, shortName, component, DecimalValue(size), "");

    int j = 0;
    ForEachElement(elementPath + "/SHORTCUT", [&](const std::string& shortcutPath) {
      ++j;
      std::string folderText = Text(shortcutPath);
      // A shortcut without a folder targets the file by name; the row is
      // refused for its null directory, as the database's rules say.
      std::string target = folderText.empty() ? name : fileKey;
      AddShortcut(name + std::to_string(j), shortName, description, icon, target, folderText, component);
      if (folderText == "ProgramGroup") AddProgramGroup(component);
    });

    if (regModule == "1") {
      if (MsiHandle selfRegView = OpenTableView(database(), "SelfReg")) InsertSelfRegRow(selfRegView.get(), fileKey);
    }
  });
}

std::string CPackageBuilder::CurrentSourceFolder() const {
  std::string folder;
  for (std::size_t i = 0; i < state_.sourceFolderStack.size(); ++i)
    folder = i == 0 ? state_.sourceFolderStack[i] : JoinPath(folder, state_.sourceFolderStack[i]);
  return folder;
}

void InsertDirectoryRow(MSIHANDLE view, const std::string& keyText, const std::string& longName,
                        const std::string& shortName, const std::string& parentKeyText) {
  InsertRow(view, 3, [&](MSIHANDLE record) {
    MsiRecordSetStringA(record, 1, MakeDirectoryKey(keyText).c_str());
    MsiRecordSetStringA(record, 2, MakeDirectoryKey(parentKeyText).c_str());
    MsiRecordSetStringA(record, 3, (shortName + "|" + longName).c_str());
  });
}
