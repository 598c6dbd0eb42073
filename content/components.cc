// Components: Component rows from the document's COMPONENT elements, the
// choice of each component's key path among the File and Registry rows, the
// CreateFolder row of a component without one, and the case-blind lookups
// that components and features share.
#include <string>
#include <unordered_map>
#include <vector>

#include "base/guid_form.h"
#include "base/text.h"
#include "builder/package_builder.h"
#include "content/component_ids.h"
#include "content/content_rows.h"
#include "content/directory_keys.h"
#include "installer/installer_rules.h"
#include "installer/msi_handle.h"
#include "installer/record_helpers.h"

namespace {

// The component that holds the values of custom dialogs: its key path is a
// Registry row that the dialogs add later in the pass, so it never needs a
// folder of its own. Compared with case.
constexpr char kDialogValuesComponent[] = "KalvenstokeRegistry";

// A component's key path: the first of its Registry rows, else the first
// of its File rows, else none; and the attributes that say which it is.
struct KeyPath {
  std::string key;
  int attributes = 0;
};

KeyPath ChooseKeyPath(CPackageBuilder& builder, const std::string& name) {
  std::string key = NameKey(name);
  if (std::string registryKey = builder.FindComponentRegistryKey(key); !registryKey.empty())
    return {registryKey, kRegistryKeyPath};
  return {builder.FindComponentFileKey(key), 0};
}

// A component without a key path gets a folder to create: the directory
// keyed by its own name, upper-cased, when there is one, else its own
// directory (a folder that does not exist would fail the install). The
// dialogs' values get their key path later. A system folder is never the
// folder of a removable component: removing the component removes its
// folder once empty (a fresh user's Desktop, say), so the folder's own
// permanent component creates it instead (KeepSystemFolders).
void AddFolderToCreate(CPackageBuilder& builder, const std::string& name, const std::string& directory) {
  if (NameKey(name) == kDialogValuesComponent) return;
  std::string folderKey = MakeDirectoryKey(UpperCaseLetters(name));
  if (!builder.DirectoryExists(folderKey)) folderKey = directory;
  if (IsSystemFolder(folderKey)) return;
  MsiHandle createFolders = OpenTableView(builder.database(), "CreateFolder");
  if (!createFolders || !InsertCreateFolderRow(createFolders.get(), folderKey, name))
    builder.ReportFailure(builder.paths().packagePath + ": cannot write the CreateFolder row of the component " +
                          StripSpaces(name) + " (" + folderKey + ")");
}

}  // namespace

// The walked folders by the key their key text gives, and the folders of
// each component's files in walk order: read once per step, so that
// placing each component does not go over every folder and file again.
struct WalkedFolderIndex {
  explicit WalkedFolderIndex(const DirectoryWalk& walk) {
    for (std::size_t i = 0; i < walk.directories.size(); ++i) {
      const WalkedDirectory& walked = walk.directories[i];
      if (!walked.folder.empty()) byKey[MakeDirectoryKey(walked.keyText)].push_back(i);
    }
    for (const WalkedFile& file : walk.files) {
      std::vector<std::size_t>& folders = fileFolders[LowerCase(file.component)];
      if (folders.empty() || folders.back() != file.directory) folders.push_back(file.directory);
    }
  }
  std::unordered_map<std::string, std::vector<std::size_t>> byKey;
  // By the component's key lower-cased.
  std::unordered_map<std::string, std::vector<std::size_t>> fileFolders;
};

void CPackageBuilder::AddComponents(const DirectoryWalk& walk, const std::string& path) {
  MsiHandle view = OpenTableView(database(), "Component");
  if (!view) return ReportFailure(paths_.packagePath + ": cannot open the Component table for the components");
  IndexedLookups lookups(*this);  // no File or Registry row is added while components are written
  // Each component's Directory key, by its key lower-cased, and the
  // COMPONENT element of each.
  std::unordered_map<std::string, std::string> directories;
  std::unordered_map<std::string, std::string> elements;
  const WalkedFolderIndex walked(walk);
  ForEachElement(path + "/COMPONENT", [&](const std::string& itemPath) {
    std::string name = Text(itemPath + "/NAME");
    std::string directory = Text(itemPath + "/DIRECTORY");
    std::string guid = UpperCaseGuid(Text(itemPath + "/GUID"));
    // The installer compares component keys with case, the document's names
    // are compared without: two such names would split one component's
    // files and values between two rows.
    if (auto [other, isNew] = elements.try_emplace(LowerCase(StripSpaces(name)), itemPath);
        !isNew && !StripSpaces(name).empty())
      return ReportElementFailure(
          itemPath + "/NAME", name,
          "the COMPONENT of " + other->second + " has the same NAME, for names compare without blanks and case");
    std::string directoryKey = ComponentDirectoryKey(walk, directory, StripSpaces(name), walked);
    if (IsSystemFolder(directoryKey)) AddStandardFolderRow(directoryKey);
    // The row is written all the same, so that links to the component and
    // its files' folders do not fail too.
    if (directoryKey == kTargetDirectory)
      ReportElementFailure(itemPath + "/DIRECTORY", directory,
                           "is the root of the target drive, which holds every system folder: removing the "
                           "component would remove each of them that is empty (name the product's own folder, or "
                           "a standard folder)");
    else if (DirectoryExists(directoryKey))
      directories.emplace(LowerCase(StripSpaces(name)), directoryKey);
    else
      ReportElementFailure(itemPath + "/DIRECTORY", directory,
                           "names no directory (a standard folder name, or a directory's key text: its flattened "
                           "source folder)");
    // The row is written with its key path at once; a row of that key that
    // stood there already (and refused this one) gets it as it always did.
    KeyPath keyPath = ChooseKeyPath(*this, name);
    if (!InsertComponentRow(view.get(), name, guid, directoryKey, keyPath.attributes, keyPath.key))
      SetComponentKeyPath(name);
    else if (keyPath.key.empty())
      AddFolderToCreate(*this, name, MakeDirectoryKey(directoryKey));
  });
  AddFontComponent();
  CheckFileFolders(walk, directories);
}

// A file installs into its component's directory: one whose component
// belongs to another folder would land there, not where the document puts
// it.
void CPackageBuilder::CheckFileFolders(const DirectoryWalk& walk,
                                       const std::unordered_map<std::string, std::string>& componentDirectories) {
  auto describe = [&](const std::string& key) {
    for (const WalkedDirectory& walked : walk.directories)
      if (walked.key == key && !walked.folder.empty()) return Quote(walked.folder) + " (" + key + ")";
    return key;
  };
  for (const WalkedFile& file : walk.files) {
    auto component = componentDirectories.find(LowerCase(file.component));
    if (component == componentDirectories.end()) continue;
    const WalkedDirectory& folder = walk.directories[file.directory];
    if (folder.key == component->second) continue;
    ReportElementFailure(walk.ElementPathOf(file), file.name,
                         "its COMPONENT " + file.component + " installs into " + describe(component->second) +
                             ", not into the file's folder " + describe(folder.key));
  }
}

// Fonts install with the component "Font": the document's, when it
// declares one, else one the product owns, since under one identifier
// every product's fonts would share a component (a second product's fonts
// would count as installed already and never land, and removing one
// product would unregister the others' fonts). Its identifier is derived
// from the product's codes (the same document gives the same package), its
// key path is its first font. A product without fonts gets none: the
// component would key on FontsFolder for nothing.
void CPackageBuilder::AddFontComponent() {
  std::string firstFont = FindComponentFileKey(kFontComponent);
  if (firstFont.empty()) return;
  if (FindByKey(database(), "select * from `Component` where `Component` = ?", {kFontComponent}, nullptr)) return;
  std::string guid = FontComponentGuid(Text("/KALVENSTOKE/HEADER/UPGRADECODE"), Text("/KALVENSTOKE/HEADER/PRODUCTCODE"),
                                       kFontComponent);
  MsiHandle view = OpenTableView(database(), "Component");
  if (!view || !InsertComponentRow(view.get(), kFontComponent, guid, kFontsFolder, 0, firstFont))
    ReportFailure(paths_.packagePath + ": cannot write the Component row " + kFontComponent);
}

std::string CPackageBuilder::ComponentDirectoryKey(const DirectoryWalk& walk, const std::string& directoryText,
                                                   const std::string& componentKey, const WalkedFolderIndex& walked) {
  std::string key = MakeDirectoryKey(directoryText);
  // Folders whose key text gives the key: the first of them has it, the
  // others were keyed with a suffix. The text means the one that holds the
  // component's files.
  auto found = walked.byKey.find(key);
  if (found == walked.byKey.end()) return key;
  const std::vector<std::size_t>& folders = found->second;
  if (folders.size() > 1) {
    if (auto files = walked.fileFolders.find(LowerCase(componentKey)); files != walked.fileFolders.end())
      for (std::size_t directory : files->second)
        for (std::size_t folder : folders)
          if (directory == folder) return walk.directories[folder].key;
  }
  return walk.directories[folders.front()].key;
}

bool InsertComponentRow(MSIHANDLE view, const std::string& name, const std::string& guid, const std::string& directory,
                        int attributes, const std::string& keyPath) {
  return InsertRow(view, 6, [&](MSIHANDLE record) {
    MsiRecordSetStringA(record, 1, NameKey(name).c_str());
    MsiRecordSetStringA(record, 2, guid.c_str());
    MsiRecordSetStringA(record, 3, MakeDirectoryKey(directory).c_str());
    MsiRecordSetInteger(record, 4, attributes);
    if (!keyPath.empty()) MsiRecordSetStringA(record, 6, keyPath.c_str());
  });
}

void CPackageBuilder::SetComponentKeyPath(const std::string& name) {
  KeyPath keyPath = ChooseKeyPath(*this, name);
  std::string directory;
  bool updated = false;
  const bool found = FindByKey(database(), "select * from `Component` where `Component` = ?", {NameKey(name)},
                               [&](MSIHANDLE view, MSIHANDLE record) {
                                 directory = GetRecordString(record, 3);
                                 MsiRecordSetInteger(record, 4, keyPath.attributes);
                                 MsiRecordSetStringA(record, 6, keyPath.key.c_str());
                                 updated = MsiViewModify(view, MSIMODIFY_UPDATE, record) == ERROR_SUCCESS;
                               });
  if (found && !updated)
    ReportFailure(paths_.packagePath + ": cannot write the key path of the Component row " + NameKey(name));
  if (keyPath.key.empty()) AddFolderToCreate(*this, name, directory);
}

bool InsertCreateFolderRow(MSIHANDLE view, const std::string& directoryKey, const std::string& component) {
  return InsertRow(view, 2, [&](MSIHANDLE record) {
    MsiRecordSetStringA(record, 1, directoryKey.c_str());
    MsiRecordSetStringA(record, 2, NameKey(component).c_str());
  });
}

std::string CPackageBuilder::ResolveComponentKey(const std::string& name) {
  std::string key = FindFirstCaseBlind("Component", 1, NameKey(name), 1);
  if (!key.empty()) return key;
  if (!documentComponentKeysRead_) {
    documentComponentKeysRead_ = true;
    ForEachElement("/KALVENSTOKE/INSTALL/COMPONENT", [&](const std::string& itemPath) {
      std::string componentKey = NameKey(Text(itemPath + "/NAME"));
      if (!componentKey.empty()) documentComponentKeys_.try_emplace(LowerCase(componentKey), componentKey);
    });
  }
  auto found = documentComponentKeys_.find(LowerCase(NameKey(name)));
  return found == documentComponentKeys_.end() ? std::string() : found->second;
}

bool CPackageBuilder::DirectoryExists(const std::string& key) {
  if (key.empty()) return false;
  return FindByKey(database(), "select * from `Directory` where `Directory` = ?", {key}, nullptr);
}

std::string CPackageBuilder::FindComponentFileKey(const std::string& name) {
  return FindFirstCaseBlind("File", 2, NameKey(name), 1);
}

std::string CPackageBuilder::FindComponentRegistryKey(const std::string& name) {
  return FindFirstCaseBlind("Registry", 6, NameKey(name), 1);
}

std::string CPackageBuilder::FindFirstCaseBlind(const std::string& table, UINT compareField, const std::string& sought,
                                                UINT resultField) {
  return lookups_.Find(database(), table, compareField, sought, resultField);
}
