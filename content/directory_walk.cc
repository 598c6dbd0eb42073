// The directory walk: every DIRECTORY element of the document, depth first,
// each element's files before its own Directory row and its children. The
// source folder stack follows the build-machine folder of the directory
// being walked; the Directory keys and the places of the source files are
// both derived from it. The top directory's place and names are held by the
// public directory INSTALLDIR, and its own key is the same folder below it,
// so that the wizard's folder page and an INSTALLDIR=... on the command line
// move the whole tree while every key the document names stays as it is.
#include <string>
#include <unordered_map>

#include "base/messages.h"
#include "base/paths.h"
#include "base/text.h"
#include "builder/package_builder.h"
#include "content/content_rows.h"
#include "content/directory_keys.h"
#include "content/file_names.h"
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
  // The copies of the whole walk are made on workers; the outermost call
  // waits for them at its end.
  ParallelStaging staging(*this);
  IndexedLookups lookups(*this);  // the walk looks up only Component rows, and writes none
  if (state_.sourceFolderStack.empty()) {
    // The template's folders keep their keys: a tree folder that would get
    // one of them is keyed apart.
    ScanTable(database(), "Directory", [&](MSIHANDLE record) {
      state_.directoryKeys.Add(GetRecordString(record, 1));
      return false;
    });
    state_.directoryKeys.Add(kInstallFolderKey);
  }
  std::string localPath = Text(path + "/LOCALPATH");
  std::string name = Text(path + "/NAME");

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
    nameSuffix = Concatenate({" ", Text("/KALVENSTOKE/HEADER/VERSION")});
  }
  // Its short name is one of its parent's folder, whose element holds it.
  std::string shortName =
      ShortNameInFolder(path.substr(0, path.rfind('/')), Text(path + "/SHORTNAME"), name + nameSuffix);
  state_.sourceFolderStack.push_back(stackEntry);

  // The key comes before the files, which belong to the folder by it.
  std::string keyText = CurrentSourceFolder();
  FlattenPath(keyText);
  TakeDirectoryKey(path, keyText);
  std::size_t walkedIndex = state_.walkedDirectories.size() - 1;
  std::string key = state_.walkedDirectories[walkedIndex].key;
  bool refused = state_.walkedDirectories[walkedIndex].folder.empty();
  state_.walkedDirectories[walkedIndex].firstFile = state_.walkedFiles.size();
  if (!nameSuffix.empty() && key != MakeDirectoryKey(keyText)) state_.topInstallDirectoryPath = key;

  if (MsiHandle fileView = OpenTableView(database(), "File")) AddDirectoryFiles(fileView.get(), path);

  if (MsiHandle directoryView = OpenTableView(database(), "Directory"); directoryView && !refused) {
    if (top) {
      InsertDirectoryRow(directoryView.get(), kInstallFolderKey, name + nameSuffix, shortName, parentKeyText);
      InsertSameFolderDirectoryRow(directoryView.get(), key, kInstallFolderKey);
    } else {
      InsertDirectoryRow(directoryView.get(), key, name + nameSuffix, shortName, parentKeyText);
    }
  }

  // Children get their parent's key, which the key rule keeps as it is, so
  // a child's parent equals its parent's key.
  ForEachElement(path + "/DIRECTORY", [&](const std::string& childPath) { AddDirectoryTree(childPath, key); });

  state_.walkedDirectories[walkedIndex].endFile = state_.walkedFiles.size();
  state_.sourceFolderStack.pop_back();
  if (state_.sourceFolderStack.empty()) {
    CheckShortcutFolders();
    AddTreeFolders();
  }
}

void CPackageBuilder::AddDirectoryFiles(MSIHANDLE fileView, const std::string& directoryPath) {
  // The folder's file names, lower-cased, to the FILE element of each.
  std::unordered_map<std::string, std::string> names;
  ForEachElement(directoryPath + "/FILE", [&](const std::string& elementPath) {
    std::string name = Text(elementPath + "/NAME");
    // The names Windows cannot hold were refused before the walk
    // (CheckNames). One that another file of the folder has is refused here
    // and not staged: it would install over that file.
    if (auto [other, isNew] = names.try_emplace(LowerCase(name), elementPath); !isNew)
      return ReportElementFailure(
          elementPath + "/NAME", name,
          "Windows holds one file for it and the file of " + other->second + ", for file names compare without case");
    std::string shortName = ShortNameInFolder(directoryPath, Text(elementPath + "/SHORTNAME"), name);
    std::string description = Text(elementPath + "/DESCRIPTION");
    std::string regModule = Text(elementPath + "/REGMODULE");
    std::string icon = Text(elementPath + "/ICON");
    std::string component = Text(elementPath + "/COMPONENT");
    if (StripSpaces(component).empty())
      return ReportElementFailure(elementPath, name, "the file names no COMPONENT, so nothing would install it");

    // The rows name the component by its key: the installer compares keys
    // with case. A name the document does not define stays as written.
    if (std::string key = ResolveComponentKey(component); !key.empty()) component = key;
    std::string fileKey = StageFile(fileView, name, shortName, component, elementPath, "");
    state_.walkedFiles.push_back({elementPath, name, StripSpaces(component), state_.walkedDirectories.size() - 1});

    // The description is the shortcuts' long name; without one they are
    // named after the file.
    std::string shortcutName = description.empty() ? WithoutExtension(name) : description;
    int j = 0;
    ForEachElement(elementPath + "/SHORTCUT", [&](const std::string& shortcutPath) {
      ++j;
      std::string folderText = Text(shortcutPath);
      if (folderText.empty())
        return ReportElementFailure(shortcutPath, folderText, "a shortcut needs a folder to be placed in");
      AddShortcut(name + std::to_string(j), shortName, shortcutName, icon, fileKey, folderText, component);
      if (folderText == "ProgramGroup")
        AddProgramGroup(component);
      else if (IsStandardFolder(folderText))
        AddStandardFolderRow(folderText);
      else
        state_.shortcutFolders.emplace_back(shortcutPath, folderText);
    });

    if (regModule == "1") {
      if (MsiHandle selfRegView = OpenTableView(database(), "SelfReg")) InsertSelfRegRow(selfRegView.get(), fileKey);
    }
  });
}

void CPackageBuilder::TakeDirectoryKey(const std::string& elementPath, const std::string& keyText) {
  std::string folder = CurrentSourceFolder();
  std::string key = MakeDirectoryKey(keyText);
  // A standard name is the installer's folder, wherever the tree puts its own.
  if (IsStandardFolder(key)) state_.directoryKeys.Add(key);
  auto [known, isNew] = state_.walkedFolders.try_emplace(LowerCase(folder), state_.walkedDirectories.size());
  if (!isNew) {
    // Windows holds one folder for both: the files of one would overwrite
    // the other's. The refused folder is recorded without its own folder,
    // under the earlier one's key.
    const WalkedDirectory& earlier = state_.walkedDirectories[known->second];
    ReportElementFailure(elementPath, folder,
                         "Windows holds one folder for it and " + Quote(earlier.folder) + " (" + earlier.elementPath +
                             "), for folder names compare without case");
    state_.walkedDirectories.push_back({elementPath, "", keyText, earlier.key});
    return;
  }
  std::string taken = MakeDirectoryKey(state_.directoryKeys.Take(key));
  if (taken != key) {
    std::string holder = "the installer's own folder";
    for (const WalkedDirectory& earlier : state_.walkedDirectories)
      if (earlier.key == key && !earlier.folder.empty()) holder = "the folder " + Quote(earlier.folder);
    ShowMessage(paths_.documentPath + ": " + elementPath + " " + Quote(folder) + ": its Directory key " + key +
                " is that of " + holder + "; it is keyed " + taken);
  }
  state_.walkedDirectories.push_back({elementPath, folder, keyText, taken});
}

// Uninstalling removes the folders of the components it removes, but not
// always the folders above them that the install created on the way (the
// top folder, a folder that holds only folders). A folder that a component
// creates (a CreateFolder row) is removed with that component once it is
// empty, its such children first. So each folder of the tree is created by
// the component of its first file, or of the tree's first file when it
// holds none.
void CPackageBuilder::AddTreeFolders() {
  if (state_.walkedFiles.empty()) return;
  MsiHandle view = OpenTableView(database(), "CreateFolder");
  if (!view) return;
  for (const WalkedDirectory& walked : state_.walkedDirectories) {
    if (walked.folder.empty()) continue;  // refused: the folder is an earlier one's
    std::size_t file = walked.firstFile < walked.endFile ? walked.firstFile : 0;
    InsertCreateFolderRow(view.get(), walked.key, state_.walkedFiles[file].component);
  }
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
