// The directory walk: every DIRECTORY element of the document, depth first,
// each element's files before its own Directory row and its children; it
// answers what it walked (DirectoryWalk), and the driver runs the checks
// that need the whole tree after it. The source folder stack follows the build-machine folder of the directory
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
#include "content/shortcut_details.h"
#include "installer/msi_handle.h"
#include "installer/record_helpers.h"

namespace {

const char* const kInstallFolderKey = "INSTALLDIR";

// A directory in the same folder as its parent (DefaultDir ".").
bool InsertSameFolderDirectoryRow(MSIHANDLE view, const std::string& key, const std::string& parentKey) {
  return InsertRow(view, 3, [&](MSIHANDLE record) {
    MsiRecordSetStringA(record, 1, key.c_str());
    MsiRecordSetStringA(record, 2, parentKey.c_str());
    MsiRecordSetStringA(record, 3, ".");
  });
}

// The build-machine folder of the directory being walked: its entry and
// those of the directories around it, joined.
std::string SourceFolderOf(const DirectoryWalk& walk) {
  std::string folder;
  for (std::size_t i = 0; i < walk.sourceFolderStack.size(); ++i)
    folder = i == 0 ? walk.sourceFolderStack[i] : JoinPath(folder, walk.sourceFolderStack[i]);
  return folder;
}

}  // namespace

DirectoryWalk CPackageBuilder::AddDirectoryTree(FileStaging& staging, const std::string& path,
                                                const std::string& parentKeyText) {
  // The copies of the whole walk are made on workers, waited for at its end.
  ParallelStaging copies(*this);
  IndexedLookups lookups(*this);  // the walk looks up only Component rows, and writes none
  DirectoryWalk walk;
  // The template's folders keep their keys: a tree folder that would get
  // one of them is keyed apart.
  ScanTable(database(), "Directory", [&](MSIHANDLE record) {
    walk.directoryKeys.Add(GetRecordString(record, 1));
    return false;
  });
  walk.directoryKeys.Add(kInstallFolderKey);
  WalkDirectory(walk, staging, path, parentKeyText, /*top=*/true);
  return walk;
}

void CPackageBuilder::WalkDirectory(DirectoryWalk& walk, FileStaging& staging, const std::string& path,
                                    const std::string& parentKeyText, bool top) {
  std::string localPath = Text(path + "/LOCALPATH");
  std::string name = Text(path + "/NAME");
  std::string stackEntry = JoinPath(localPath, name);
  // The top directory's path is its own key text, so that features placed
  // in the top install directory name the row written below (with an empty
  // LOCALPATH the joined form would be "_" + NAME, a directory that does
  // not exist). Its installed name carries the version, unless its
  // INSTALLNAME gives one that every version shares.
  std::string installedName = name;
  if (top) {
    std::string topKeyText = stackEntry;
    walk.topFolderKeyText = FlattenPath(topKeyText);
    std::string installName = Text(path + "/INSTALLNAME");
    installedName = installName.empty() ? Concatenate({name, " ", Text("/KALVENSTOKE/HEADER/VERSION")}) : installName;
  }
  // Its short name is one of its parent's folder, whose element holds it.
  std::string shortName =
      ShortNameInFolder(walk.shortNames, path.substr(0, path.rfind('/')), Text(path + "/SHORTNAME"), installedName);
  walk.sourceFolderStack.push_back(stackEntry);

  // The key comes before the files, which belong to the folder by it.
  std::string keyText = SourceFolderOf(walk);
  FlattenPath(keyText);
  TakeDirectoryKey(walk, path, keyText);
  std::size_t walkedIndex = walk.directories.size() - 1;
  std::string key = walk.directories[walkedIndex].key;
  bool refused = walk.directories[walkedIndex].folder.empty();
  walk.directories[walkedIndex].firstFile = walk.files.size();
  if (top && key != MakeDirectoryKey(keyText)) walk.topFolderKeyText = key;

  if (MsiHandle fileView = OpenTableView(database(), "File"))
    AddDirectoryFiles(walk, staging, fileView.get(), path);
  else
    ReportFailure(paths_.packagePath + ": cannot open the File table for the files of " + DescribeElement(path));

  if (!refused) {
    MsiHandle directoryView = OpenTableView(database(), "Directory");
    bool written = static_cast<bool>(directoryView);
    if (written && top) {
      written = InsertDirectoryRow(directoryView.get(), kInstallFolderKey, installedName, shortName, parentKeyText) &&
                InsertSameFolderDirectoryRow(directoryView.get(), key, kInstallFolderKey);
    } else if (written) {
      written = InsertDirectoryRow(directoryView.get(), key, installedName, shortName, parentKeyText);
    }
    if (!written) ReportFailure(paths_.packagePath + ": cannot write the Directory row of " + DescribeElement(path));
  }

  // Children get their parent's key, which the key rule keeps as it is, so
  // a child's parent equals its parent's key.
  ForEachElement(path + "/DIRECTORY",
                 [&](const std::string& childPath) { WalkDirectory(walk, staging, childPath, key, /*top=*/false); });

  walk.directories[walkedIndex].endFile = walk.files.size();
  walk.sourceFolderStack.pop_back();
  // Its short names are taken only while its files and folders are: held
  // to the walk's end, every folder's would add up to every file's.
  walk.shortNames.erase(path);
}

void CPackageBuilder::AddDirectoryFiles(DirectoryWalk& walk, FileStaging& staging, MSIHANDLE fileView,
                                        const std::string& directoryPath) {
  const std::string sourceFolder = SourceFolderOf(walk);
  // The folder's file names, lower-cased, to the FILE element of each.
  std::unordered_map<std::string, std::string> names;
  int position = 0;
  ForEachElement(directoryPath + "/FILE", [&](const std::string& elementPath) {
    ++position;
    std::string name = Text(elementPath + "/NAME");
    // The names Windows cannot hold were refused before the walk
    // (CheckNames). One that another file of the folder has is refused here
    // and not staged: it would install over that file.
    if (auto [other, isNew] = names.try_emplace(LowerCase(name), elementPath); !isNew)
      return ReportElementFailure(
          elementPath + "/NAME", name,
          "Windows holds one file for it and the file of " + other->second + ", for file names compare without case");
    std::string shortName = ShortNameInFolder(walk.shortNames, directoryPath, Text(elementPath + "/SHORTNAME"), name);
    std::string description = Text(elementPath + "/DESCRIPTION");
    std::string regModule = Text(elementPath + "/REGMODULE");
    std::string icon = Text(elementPath + "/ICON");
    std::string component = Text(elementPath + "/COMPONENT");
    if (StripSpaces(component).empty())
      return ReportElementFailure(elementPath, name, "the file names no COMPONENT, so nothing would install it");

    // The rows name the component by its key: the installer compares keys
    // with case. A name the document does not define stays as written.
    if (std::string key = ResolveComponentKey(component); !key.empty()) component = key;
    std::string fileKey = StageFile(staging, fileView, name, shortName, component, elementPath, sourceFolder);
    walk.files.push_back({position, name, NameKey(component), walk.directories.size() - 1});

    // The description is the shortcuts' long name; without one they are
    // named after the file.
    std::string shortcutName = description.empty() ? WithoutExtension(name) : description;
    ShortcutDetails details;
    if (Count(elementPath + "/SHORTCUT") > 0)
      details = ReadShortcutDetails(elementPath, walk.directories.back().key, walk.shortcutFolders);
    int j = 0;
    ForEachElement(elementPath + "/SHORTCUT", [&](const std::string& shortcutPath) {
      ++j;
      std::string folderText = Text(shortcutPath);
      if (folderText.empty())
        return ReportElementFailure(shortcutPath, folderText, "a shortcut needs a folder to be placed in");
      AddShortcut(name + std::to_string(j), shortName, shortcutName, icon, fileKey, folderText, component, details);
      if (folderText == "ProgramGroup")
        AddProgramGroup(walk.shortNames, component);
      else if (IsStandardFolder(folderText))
        AddStandardFolderRow(folderText);
      else
        walk.shortcutFolders.emplace_back(shortcutPath, folderText);
    });

    if (regModule == "1") {
      MsiHandle selfRegView = OpenTableView(database(), "SelfReg");
      if (!selfRegView || !InsertSelfRegRow(selfRegView.get(), fileKey))
        ReportFailure(paths_.packagePath + ": cannot write the SelfReg row of " + JoinPath(sourceFolder, name));
    }
  });
}

void CPackageBuilder::TakeDirectoryKey(DirectoryWalk& walk, const std::string& elementPath,
                                       const std::string& keyText) {
  std::string folder = SourceFolderOf(walk);
  std::string key = MakeDirectoryKey(keyText);
  // A standard name is the installer's folder, wherever the tree puts its own.
  if (IsStandardFolder(key)) walk.directoryKeys.Add(key);
  auto [known, isNew] = walk.folderIndex.try_emplace(LowerCase(folder), walk.directories.size());
  if (!isNew) {
    // Windows holds one folder for both: the files of one would overwrite
    // the other's. The refused folder is recorded without its own folder,
    // under the earlier one's key.
    const WalkedDirectory& earlier = walk.directories[known->second];
    ReportElementFailure(elementPath, folder,
                         "Windows holds one folder for it and " + Quote(earlier.folder) + " (" + earlier.elementPath +
                             "), for folder names compare without case");
    walk.directories.push_back({elementPath, "", keyText, earlier.key});
    return;
  }
  std::string taken = MakeDirectoryKey(walk.directoryKeys.Take(key));
  if (taken != key) {
    std::string holder = "the installer's own folder";
    for (const WalkedDirectory& earlier : walk.directories)
      if (earlier.key == key && !earlier.folder.empty()) holder = "the folder " + Quote(earlier.folder);
    ShowMessage(paths_.documentPath + ": " + elementPath + " " + Quote(folder) + ": its Directory key " + key +
                " is that of " + holder + "; it is keyed " + taken);
  }
  walk.directories.push_back({elementPath, folder, keyText, taken});
}

// Uninstalling removes the folders of the components it removes, but not
// always the folders above them that the install created on the way (the
// top folder, a folder that holds only folders). A folder that a component
// creates (a CreateFolder row) is removed with that component once it is
// empty, its such children first. So each folder of the tree is created by
// the component of its first file, or of the tree's first file when it
// holds none.
void CPackageBuilder::AddTreeFolders(const DirectoryWalk& walk) {
  if (walk.files.empty()) return;
  MsiHandle view = OpenTableView(database(), "CreateFolder");
  if (!view) return ReportFailure(paths_.packagePath + ": cannot open the CreateFolder table for the tree's folders");
  for (const WalkedDirectory& walked : walk.directories) {
    if (walked.folder.empty()) continue;  // refused: the folder is an earlier one's
    std::size_t file = walked.firstFile < walked.endFile ? walked.firstFile : 0;
    if (!InsertCreateFolderRow(view.get(), walked.key, walk.files[file].component))
      ReportFailure(paths_.packagePath + ": cannot write the CreateFolder row of " + Quote(walked.folder) + " (" +
                    walked.key + ")");
  }
}

bool InsertDirectoryRow(MSIHANDLE view, const std::string& keyText, const std::string& longName,
                        const std::string& shortName, const std::string& parentKeyText) {
  return InsertRow(view, 3, [&](MSIHANDLE record) {
    MsiRecordSetStringA(record, 1, MakeDirectoryKey(keyText).c_str());
    MsiRecordSetStringA(record, 2, MakeDirectoryKey(parentKeyText).c_str());
    MsiRecordSetStringA(record, 3, (shortName + "|" + longName).c_str());
  });
}
