// The consistency rules of components: their codes, key paths, features,
// where they install (the system folder, the user's profile, 32 or 64
// bits) and what kinds of data they mix.
#include <map>
#include <set>

#include "base/text.h"
#include "check/ice_checks.h"
#include "check/ice_support.h"

using namespace ice;

namespace {

// Bits of Component.Attributes: 0x10 is the 16 that ICE09's message speaks of, and 0x100 (256)
// marks a 64-bit component.
constexpr long long kPermanent = 0x10;
constexpr long long k64Bit = 0x100;

// The Registry row of each key, for key paths.
std::map<std::string, const Row*> RegistryRows(const PackageTable& registry) {
  // The pointers go into registry.rows, so the map must not outlive the tables. If a key occurs
  // twice, emplace keeps the first row.
  std::map<std::string, const Row*> rows;
  for (const Row& row : registry.rows) rows.emplace(Text(registry, row, "Registry"), &row);
  return rows;
}

// The components that have a row in `table` (its Component_ column).
bool HasRows(const PackageTables& tables, std::string_view table, const std::string& component) {
  return tables[table].Holds("Component_", component);
}

}  // namespace

// Finds shared component codes in a single pass, comparing them in upper case so that two
// spellings of one GUID count as equal. Components without a code are passed over, since any
// number of them may lack one.
void CheckIce08(const PackageTables& tables, std::vector<Finding>& findings) {
  const PackageTable& components = tables["Component"];
  std::map<std::string, std::string> owner;  // upper-cased code → first component
  for (const Row& row : components.rows) {
    const std::string& code = Text(components, row, "ComponentId");
    if (code.empty()) continue;
    // emplace leaves an existing entry alone, so for a repeated code at->second is still the first
    // component. With three components on one code, the second and the third are reported, both
    // naming the first.
    auto [at, fresh] = owner.emplace(UpperCase(code), Text(components, row, "Component"));
    if (!fresh)
      Report(findings, "ICE08", Severity::Error, components, row, "ComponentId",
             "Component " + Quote(Text(components, row, "Component")) + " has a duplicate GUID " + Quote(code) +
                 ", the code of " + Quote(at->second));
  }
}

// Looks from each component's folder up through its parents for a system folder, and warns unless
// the permanent bit is set. Attributes of 272 (256 + 16) pass, while 256 alone gives the warning.
void CheckIce09(const PackageTables& tables, std::vector<Finding>& findings) {
  const PackageTable& components = tables["Component"];
  DirectoryTree tree(tables);
  for (const Row& row : components.rows) {
    std::string system = tree.FindUp(Text(components, row, "Directory_"), [](const std::string& at) {
      return at == "SystemFolder" || at == "System16Folder" || at == "System64Folder";
    });
    if (!system.empty() && !(Bits(components, row, "Attributes") & kPermanent))
      Report(findings, "ICE09", Severity::Warning, components, row, "Attributes",
             "Component " + Quote(Text(components, row, "Component")) + " installs into " + system +
                 " and is a non-permanent system component (Attributes lack 16, permanent)");
  }
}

// A component with an empty KeyPath has its folder as key path, and the installer does not keep an
// empty folder unless CreateFolder lists it. Only components with neither files nor a matching
// removal nor a CreateFolder row are reported.
void CheckIce18(const PackageTables& tables, std::vector<Finding>& findings) {
  const PackageTable& components = tables["Component"];
  const PackageTable& folders = tables["CreateFolder"];
  // Pairs of directory and component, in that order; the lookup below must build its pair the same
  // way round, as both halves are strings and a swap would compile.
  std::set<std::pair<std::string, std::string>> created;
  for (const Row& row : folders.rows)
    created.emplace(Text(folders, row, "Directory_"), Text(folders, row, "Component_"));
  const PackageTable& removals = tables["RemoveFile"];
  for (const Row& row : components.rows) {
    if (!Text(components, row, "KeyPath").empty()) continue;
    const std::string& component = Text(components, row, "Component");
    const std::string& directory = Text(components, row, "Directory_");
    // A folder that files go into, or that files are removed from, is not
    // empty to the installer.
    if (HasRows(tables, "File", component)) continue;
    bool removes = false;
    // Both columns have to match in the same row: another component's removal from this folder
    // does not count, nor does this component's removal from another folder.
    for (const Row& removal : removals.rows)
      removes |=
          Text(removals, removal, "Component_") == component && Text(removals, removal, "DirProperty") == directory;
    if (removes || created.count({directory, component})) continue;
    Report(findings, "ICE18", Severity::Error, components, row, "KeyPath",
           "KeyPath for Component " + Quote(component) + " is Directory " + Quote(directory) +
               "; the Directory/Component pair must be listed in the CreateFolder table");
  }
}

// Collects the rows that advertise a component and tests the component behind each one. The
// finding is placed on the advertising row, so a component advertised from three tables can be
// reported three times.
void CheckIce19(const PackageTables& tables, std::vector<Finding>& findings) {
  const PackageTable& components = tables["Component"];
  // Component rows by name, so each reference is resolved without another walk through the table.
  std::map<std::string, const Row*> componentRow;
  for (const Row& row : components.rows) componentRow.emplace(Text(components, row, "Component"), &row);
  auto check = [&](const PackageTable& table, const Row& row) {
    const std::string& component = Text(table, row, "Component_");
    auto found = componentRow.find(component);
    if (found == componentRow.end()) return;  // a reference to no row is another rule's
    const Row& target = *found->second;
    std::string what = table.name + " " + Quote(table.KeyOf(row)) + " advertises component " + Quote(component);
    // A missing ComponentId is tested first and the key path only after it, so one row gives at
    // most one finding.
    if (Text(components, target, "ComponentId").empty())
      Report(findings, "ICE19", Severity::Error, table, row, "Component_",
             what + ", which has no ComponentId and cannot be advertised");
    else if (Text(components, target, "KeyPath").empty() ||
             (Bits(components, target, "Attributes") & (kRegistryKeyPath | kOdbcKeyPath)))
      Report(findings, "ICE19", Severity::Error, table, row, "Component_",
             what + "; this component cannot be advertised because the KeyPath type disallows it (it must be a file)");
  };
  for (std::string_view name : {"Class", "Extension", "PublishComponent", "TypeLib"})
    for (const Row& row : tables[name].rows) check(tables[name], row);
  const PackageTable& shortcuts = tables["Shortcut"];
  const PackageTable& features = tables["Feature"];
  // A shortcut is advertised when its Target names a feature. One whose Target is something else,
  // such as "[#main.exe]", opens a file directly and is left out.
  for (const Row& row : shortcuts.rows)
    if (features.Holds("Feature", Text(shortcuts, row, "Target"))) check(shortcuts, row);
}

// One row in FeatureComponents is enough, whichever feature it names. The column is left empty in
// the finding because the fault lies with the whole component and not with one of its values.
void CheckIce21(const PackageTables& tables, std::vector<Finding>& findings) {
  const PackageTable& components = tables["Component"];
  const PackageTable& links = tables["FeatureComponents"];
  for (const Row& row : components.rows) {
    const std::string& component = Text(components, row, "Component");
    if (!links.Holds("Component_", component))
      Report(findings, "ICE21", Severity::Error, components, row, "",
             "Component " + Quote(component) + " does not belong to any Feature");
  }
}

// Judges components under a user profile folder in three steps: the registry bit is set, the
// KeyPath is filled, and the row it names is under HKCU. Each step relies on the one before, so
// the first that fails is the only one reported.
void CheckIce38(const PackageTables& tables, std::vector<Finding>& findings) {
  const PackageTable& components = tables["Component"];
  const PackageTable& registry = tables["Registry"];
  auto registryRows = RegistryRows(registry);
  DirectoryTree tree(tables);
  for (const Row& row : components.rows) {
    if (tree.UserProfileFolderOf(Text(components, row, "Directory_")).empty()) continue;
    const std::string& component = Text(components, row, "Component");
    const std::string& keyPath = Text(components, row, "KeyPath");
    std::string start = "Component " + Quote(component) + " installs to user profile. ";
    // Without this bit KeyPath is not a key of the Registry table, so looking it up there would
    // mean nothing; hence the continue.
    if (!(Bits(components, row, "Attributes") & kRegistryKeyPath)) {
      Report(findings, "ICE38", Severity::Error, components, row, "KeyPath",
             start + "It must use a registry key under HKCU as its KeyPath, not a file");
      continue;
    }
    if (keyPath.empty()) {
      Report(findings, "ICE38", Severity::Error, components, row, "KeyPath",
             start + "It must use a registry key under HKCU as its KeyPath; the KeyPath is null");
      continue;
    }
    auto found = registryRows.find(keyPath);
    if (found == registryRows.end()) continue;  // a key path that names no row is another check's
    auto root = Number(registry, *found->second, "Root");
    // HKMU passes as well as HKCU. A Root that gives no number compares unequal to both and is
    // reported.
    if (root != kRootCurrentUser && root != kRootPerUserOrMachine)
      Report(findings, "ICE38", Severity::Error, components, row, "KeyPath",
             start + "Its KeyPath registry key " + Quote(keyPath) + " must fall under HKCU");
  }
}

// Whose data a component's rows are: the current user's, the machine's, or
// either (HKMU, decided by ALLUSERS at install time).
enum class Owner { User, Machine, Either };

// Works in two passes: first it gathers, for each component, whose data its registry rows and
// shortcuts are, then it adds the component's files, settles whose the key path is, and compares
// the two. Rows of other tables do not enter into it.
void CheckIce57(const PackageTables& tables, std::vector<Finding>& findings) {
  const PackageTable& components = tables["Component"];
  const PackageTable& registry = tables["Registry"];
  const PackageTable& shortcuts = tables["Shortcut"];
  const PackageTable& features = tables["Feature"];
  DirectoryTree tree(tables);
  // In a per-machine package the profile folders are the All Users ones.
  std::optional<std::string> allUsers = PropertyValue(tables, "ALLUSERS");
  // An ALLUSERS that is absent or empty means a per-user install, so the two are treated alike.
  bool perMachine = allUsers && !allUsers->empty();
  auto folderOwner = [&](const std::string& directory) {
    return !perMachine && !tree.UserProfileFolderOf(directory).empty() ? Owner::User : Owner::Machine;
  };
  // Any root other than HKCU and HKMU counts as the machine's, including a Root that gives no
  // number.
  auto rootOwner = [](std::optional<long long> root) {
    if (root == kRootCurrentUser) return Owner::User;
    if (root == kRootPerUserOrMachine) return Owner::Either;
    return Owner::Machine;
  };
  std::map<std::string, std::set<Owner>> data;
  std::map<std::string, Owner> registryOwner;
  for (const Row& row : registry.rows) {
    Owner owner = rootOwner(Number(registry, row, "Root"));
    registryOwner[Text(registry, row, "Registry")] = owner;
    data[Text(registry, row, "Component_")].insert(owner);
  }
  // Advertised shortcuts, whose Target names a feature, are left out; the others count as data of
  // the folder they are placed in.
  for (const Row& row : shortcuts.rows)
    if (!features.Holds("Feature", Text(shortcuts, row, "Target")))
      data[Text(shortcuts, row, "Component_")].insert(folderOwner(Text(shortcuts, row, "Directory_")));
  for (const Row& row : components.rows) {
    const std::string& component = Text(components, row, "Component");
    const std::string& keyPath = Text(components, row, "KeyPath");
    long long attributes = Bits(components, row, "Attributes");
    // operator[] adds an empty set for a component that has no registry rows or shortcuts, so the
    // reference is valid and the folder's owner can be inserted through it below.
    std::set<Owner>& owners = data[component];
    // The folder decides unless the key path is a registry value, in which case that value's root
    // replaces it.
    Owner keyOwner = folderOwner(Text(components, row, "Directory_"));
    if (attributes & kRegistryKeyPath) {
      auto found = registryOwner.find(keyPath);
      // With a key path that names no Registry row there is no owner to compare, so the component
      // is skipped.
      if (found == registryOwner.end()) continue;
      keyOwner = found->second;
    } else if (!(attributes & kOdbcKeyPath)) {
      // The files, and a folder that is the key path, lie in the
      // component's folder.
      if (HasRows(tables, "File", component) || keyPath.empty()) owners.insert(keyOwner);
    }
    bool user = owners.count(Owner::User), machine = owners.count(Owner::Machine);
    std::string start = "Component " + Quote(component) + " has ";
    // The first branch that fits is the only one reported. A file under Program Files together
    // with an HKCU value gives both User and Machine: with the file as key path that is the error,
    // with the HKCU value as key path it is only the warning.
    if (user && machine && keyOwner == Owner::Machine)
      Report(findings, "ICE57", Severity::Error, components, row, "KeyPath",
             start + "both per-user and per-machine data with a per-machine KeyPath");
    else if (user && machine && keyOwner == Owner::User)
      Report(findings, "ICE57", Severity::Warning, components, row, "KeyPath",
             start + "both per-user and per-machine data with an HKCU Registry KeyPath");
    else if (user && keyOwner == Owner::Either)
      Report(findings, "ICE57", Severity::Error, components, row, "KeyPath",
             start + "both per-user data and a keypath that can be either per-user or per-machine");
    else if (!perMachine && owners.count(Owner::Either) && keyOwner == Owner::Machine)
      Report(findings, "ICE57", Severity::Error, components, row, "KeyPath",
             start + "a registry entry that can be either per-user or per-machine and a per-machine KeyPath");
  }
}

// Every directory below a profile folder needs a RemoveFile row of its own; a row for its parent
// does not cover it. The standard profile folders themselves are exempt, as they are not the
// package's to remove.
void CheckIce64(const PackageTables& tables, std::vector<Finding>& findings) {
  const PackageTable& directories = tables["Directory"];
  const PackageTable& removals = tables["RemoveFile"];
  DirectoryTree tree(tables);
  for (const Row& row : directories.rows) {
    const std::string& key = Text(directories, row, "Directory");
    if (IsUserProfileFolder(key) || tree.UserProfileFolderOf(key).empty()) continue;
    if (!removals.Holds("DirProperty", key))
      Report(findings, "ICE64", Severity::Error, directories, row, "",
             "The directory " + Quote(key) + " is in the user profile but is not listed in the RemoveFile table");
  }
}

// Three checks in one: each component's width against its folder, 64-bit content against the
// summary's platform, and ProductLanguage against the summary's languages. The first needs only
// the tables; the other two are skipped when there is no Template.
void CheckIce80(const PackageTables& tables, std::vector<Finding>& findings) {
  // The bit of CustomAction.Type (4096) that marks a script to be run as 64-bit.
  constexpr long long k64BitScript = 0x1000;
  const PackageTable& components = tables["Component"];
  DirectoryTree tree(tables);
  for (const Row& row : components.rows) {
    const std::string& directory = Text(components, row, "Directory_");
    bool wide = Bits(components, row, "Attributes") & k64Bit;
    // The search is for a folder of the opposite width: a 64-bit component is at fault under
    // ProgramFilesFolder, a 32-bit one under ProgramFiles64Folder. An empty result means none was
    // met on the way up.
    std::string folder = tree.FindUp(directory, [&](const std::string& at) {
      static const std::set<std::string, std::less<>> k32 = {"ProgramFilesFolder", "CommonFilesFolder", "SystemFolder"};
      static const std::set<std::string, std::less<>> k64 = {"ProgramFiles64Folder", "CommonFiles64Folder",
                                                             "System64Folder"};
      return wide ? k32.count(at) > 0 : k64.count(at) > 0;
    });
    if (folder.empty()) continue;
    const std::string& component = Text(components, row, "Component");
    Report(findings, "ICE80", Severity::Error, components, row, "Directory_",
           (wide ? "This 64-bit component " : "This 32-bit component ") + Quote(component) + " uses the " +
               (wide ? "32-bit" : "64-bit") + " directory " + Quote(directory) + " (under " + folder + ")");
  }

  // The summary's Template: "platform;language,language".
  const std::optional<std::string>& summary = tables.templateSummary();
  if (!summary) return;
  // "x64;1033,1031" splits into the platform "x64" and the languages "1033,1031". Without a
  // semicolon the whole text is the platform, because substr takes npos as "to the end", and the
  // language list is empty.
  std::size_t semicolon = summary->find(';');
  std::string platform = summary->substr(0, semicolon);
  std::string languages = semicolon == std::string::npos ? std::string() : summary->substr(semicolon + 1);
  bool wideTemplate = false;
  for (std::string_view wide : {"x64", "Intel64", "Arm64", "AMD64"}) wideTemplate |= EqualsCaseBlind(platform, wide);
  // Only this direction is tested: a 32-bit component in a 64-bit package is allowed, while a
  // 64-bit one in a package for "Intel" is reported.
  if (!wideTemplate) {
    const std::string tail =
        ", but the Template summary property " + Quote(*summary) + " does not contain Intel64, x64 or Arm64";
    for (const Row& row : components.rows)
      if (Bits(components, row, "Attributes") & k64Bit)
        Report(findings, "ICE80", Severity::Error, components, row, "Attributes",
               "This package contains the 64-bit component " + Quote(Text(components, row, "Component")) + tail);
    const PackageTable& actions = tables["CustomAction"];
    for (const Row& row : actions.rows)
      if (Bits(actions, row, "Type") & k64BitScript)
        Report(findings, "ICE80", Severity::Error, actions, row, "Type",
               "This package contains the 64-bit custom action script " + Quote(Text(actions, row, "Action")) + tail);
  }
  std::optional<std::string> language = PropertyValue(tables, "ProductLanguage");
  // Without a ProductLanguage there is nothing to look for in the list.
  if (!language || language->empty()) return;
  bool listed = false;
  std::size_t at = 0;
  // Whole items are compared, so 103 does not match 1033. For "1033,1031" (9 characters) the items
  // start at 0 and 5, and `at` then becomes 10 and ends the loop. An empty list still gets one
  // pass with an empty item, which cannot equal the non-empty language.
  while (at <= languages.size()) {
    std::size_t end = languages.find(',', at);
    if (end == std::string::npos) end = languages.size();
    listed |= languages.substr(at, end - at) == *language;
    at = end + 1;
  }
  if (!listed)
    Report(findings, "ICE80", Severity::Error, "Property", "ProductLanguage", "Value",
           "The ProductLanguage property has the value " + Quote(*language) + ", which the Template summary property " +
               Quote(*summary) + " does not contain");
}
