// The consistency rules of shortcuts and of the references in formatted
// text: key paths of components with shortcuts for one user, the icons of
// advertised shortcuts, the features they advertise, targets outside the
// shortcut's component, and folders named by public properties.
#include <map>
#include <set>

#include "base/text.h"
#include "check/ice_checks.h"
#include "check/ice_support.h"

using namespace ice;

namespace {

// An advertised shortcut names the feature it advertises as its target.
bool Advertised(const PackageTables& tables, const PackageTable& shortcuts, const Row& row) {
  // The answer rests on the Feature table alone: a Target such as "[#app.exe]" is no feature key,
  // so its shortcut counts as non-advertised.
  return tables["Feature"].Holds("Feature", Text(shortcuts, row, "Target"));
}

// The file keys ("[#key]", "[!key]") and component keys ("[$key]") that
// formatted text names.
struct Reference {
  char kind;  // '#' for a file, '$' for a component
  std::string key;
};
// The names come back in text order, duplicates included, and none is looked up here, so callers
// must allow for a key that no table holds. "[#app][!app]" gives two entries of kind '#';
// "[INSTALLDIR]" gives none.
std::vector<Reference> References(std::string_view text) {
  std::vector<Reference> references;
  for (std::size_t at = text.find('['); at != std::string_view::npos; at = text.find('[', at + 1)) {
    // Without a character after the kind there can be no key, and a later bracket would be nearer
    // still to the end, so the scan stops.
    if (at + 2 >= text.size()) break;
    char kind = text[at + 1];
    if (kind != '#' && kind != '!' && kind != '$') continue;
    std::size_t end = text.find(']', at);
    // With no closing bracket from here on, no later reference can be complete either.
    if (end == std::string_view::npos) break;
    std::string key(text.substr(at + 2, end - at - 2));
    // The scan resumes just after this opening bracket, not after the closing one, so nested
    // references are still reached. In "[#[$Main]]" the outer key would be "[$Main" and is
    // dropped; the inner bracket then yields '$' with "Main".
    if (!key.empty() && key.find('[') == std::string::npos) references.push_back({kind == '$' ? '$' : '#', key});
  }
  return references;
}

}  // namespace

// Looks at the components of non-advertised shortcuts that lie in or under a user profile folder.
// The tests go from the component's row to its registry row, and the first that fails supplies the
// text, so a component gets at most one finding however many shortcuts it has.
void CheckIce43(const PackageTables& tables, std::vector<Finding>& findings) {
  const PackageTable& shortcuts = tables["Shortcut"];
  const PackageTable& components = tables["Component"];
  const PackageTable& registry = tables["Registry"];
  auto componentRows = RowsByKey(components, "Component");
  auto registryRows = RowsByKey(registry, "Registry");
  DirectoryTree tree(tables);
  std::set<std::string> reported;
  for (const Row& row : shortcuts.rows) {
    // UserProfileFolderOf climbs the directory tree, so a shortcut in a custom folder below
    // ProgramMenuFolder counts as much as one directly in it.
    if (Advertised(tables, shortcuts, row) || tree.UserProfileFolderOf(Text(shortcuts, row, "Directory_")).empty())
      continue;
    const std::string& component = Text(shortcuts, row, "Component_");
    auto found = componentRows.find(component);
    // A component without a row of its own is skipped, as there is no row to report against.
    if (found == componentRows.end() || reported.count(component)) continue;
    const Row& target = *found->second;
    const std::string& keyPath = Text(components, target, "KeyPath");
    std::string start = "Component " + Quote(component) + " has non-advertised shortcuts. ";
    std::string problem;
    // The order of this chain matters. KeyPath names a Registry row only when the bit is set, so
    // the bit comes before any lookup, and the last two tests use the row that the lookup found.
    // Empty or damaged Attributes read as 0 and fail here. An empty or unreadable Root equals
    // neither permitted value and is reported too.
    if (!(Bits(components, target, "Attributes") & kRegistryKeyPath))
      problem = start + "It must use a registry key under HKCU as its KeyPath, not a file";
    else if (keyPath.empty())
      problem = start + "It must use a registry key under HKCU as its KeyPath; the KeyPath is null";
    else if (auto key = registryRows.find(keyPath); key == registryRows.end())
      problem =
          "The KeyPath registry entry " + Quote(keyPath) + " of component " + Quote(component) + " does not exist";
    else if (auto root = Number(registry, *key->second, "Root");
             root != kRootCurrentUser && root != kRootPerUserOrMachine)
      problem = start + "Its KeyPath registry key must fall under HKCU";
    else if (Text(registry, *key->second, "Component_") != component)
      problem = "The registry entry " + Quote(keyPath) + " is the KeyPath of component " + Quote(component) +
                ", but it belongs to " + Quote(Text(registry, *key->second, "Component_"));
    if (problem.empty()) continue;
    reported.insert(component);
    Report(findings, "ICE43", Severity::Error, components, target, "KeyPath", problem);
  }
}

// Each advertised shortcut gets at most one finding: a missing icon ends its checks, and the
// extension is judged only for an icon that the Icon table holds.
void CheckIce50(const PackageTables& tables, std::vector<Finding>& findings) {
  const PackageTable& shortcuts = tables["Shortcut"];
  const PackageTable& components = tables["Component"];
  const PackageTable& files = tables["File"];
  const PackageTable& icons = tables["Icon"];
  auto componentRows = RowsByKey(components, "Component");
  auto fileRows = RowsByKey(files, "File");
  for (const Row& row : shortcuts.rows) {
    if (!Advertised(tables, shortcuts, row)) continue;
    const std::string& shortcut = Text(shortcuts, row, "Shortcut");
    const std::string& component = Text(shortcuts, row, "Component_");
    const std::string& icon = Text(shortcuts, row, "Icon_");
    if (icon.empty() || !icons.Holds("Name", icon)) {
      Report(findings, "ICE50", Severity::Error, shortcuts, row, "Icon_",
             "Component " + Quote(component) + " has an advertised shortcut, but no valid icon");
      continue;
    }
    // The shell takes the icon file's kind, and the shortcut's menu, from
    // the icon's extension: it must be the key file's.
    auto owner = componentRows.find(component);
    if (owner == componentRows.end()) continue;
    auto keyFile = fileRows.find(Text(components, *owner->second, "KeyPath"));
    // A KeyPath that matches no File row, as when it names a registry entry, gives no extension to
    // compare with, so the shortcut passes.
    if (keyFile == fileRows.end()) continue;
    // The long name must be taken first, because the short half can carry a cut extension:
    // "README~1.HTM|Readme.html" has to give "html". Both extensions arrive in lowercase, so the
    // icon "Main.EXE" agrees with the key file "app.exe".
    std::string target = Extension(LongName(Text(files, *keyFile->second, "FileName")));
    std::string extension = Extension(icon);
    // The warning is reached only when the two extensions agree. The icon "doc.txt" is an error
    // for the key file "app.exe", but only a warning for "readme.txt".
    if (extension != target)
      Report(findings, "ICE50", Severity::Error, shortcuts, row, "Icon_",
             "The extension of Icon " + Quote(icon) + " for Shortcut " + Quote(shortcut) +
                 " does not match the extension of the Key File for component " + Quote(component));
    else if (extension != "exe" && extension != "ico")
      Report(findings, "ICE50", Severity::Warning, shortcuts, row, "Icon_",
             "The extension of Icon " + Quote(icon) + " for Shortcut " + Quote(shortcut) +
                 " is not \"exe\" or \"ico\"; the icon will not be displayed correctly");
  }
}

void CheckIce59(const PackageTables& tables, std::vector<Finding>& findings) {
  const PackageTable& shortcuts = tables["Shortcut"];
  const PackageTable& links = tables["FeatureComponents"];
  // Feature and component are kept as a pair, since finding each somewhere in the table would not
  // prove that one row links them.
  std::set<std::pair<std::string, std::string>> mapped;
  for (const Row& row : links.rows) mapped.emplace(Text(links, row, "Feature_"), Text(links, row, "Component_"));
  for (const Row& row : shortcuts.rows) {
    if (!Advertised(tables, shortcuts, row)) continue;
    const std::string& feature = Text(shortcuts, row, "Target");
    const std::string& component = Text(shortcuts, row, "Component_");
    if (!mapped.count({feature, component}))
      Report(findings, "ICE59", Severity::Error, shortcuts, row, "Target",
             "The shortcut " + Quote(Text(shortcuts, row, "Shortcut")) + " activates component " + Quote(component) +
                 " and advertises feature " + Quote(feature) +
                 ", but there is no mapping between them in the FeatureComponents table");
  }
}

// Compares the component of each non-advertised shortcut with the components that own the files
// named in its Target. Keys that the File table does not hold are passed over.
void CheckIce67(const PackageTables& tables, std::vector<Finding>& findings) {
  const PackageTable& shortcuts = tables["Shortcut"];
  const PackageTable& files = tables["File"];
  auto fileRows = RowsByKey(files, "File");
  for (const Row& row : shortcuts.rows) {
    if (Advertised(tables, shortcuts, row)) continue;
    const std::string& component = Text(shortcuts, row, "Component_");
    for (const Reference& reference : References(Text(shortcuts, row, "Target"))) {
      if (reference.kind != '#') continue;
      auto file = fileRows.find(reference.key);
      if (file == fileRows.end()) continue;
      const std::string& owner = Text(files, *file->second, "Component_");
      if (owner != component) {
        Report(findings, "ICE67", Severity::Warning, shortcuts, row, "Target",
               "The shortcut " + Quote(Text(shortcuts, row, "Shortcut")) +
                   " is a non-advertised shortcut with a target outside of its component: the file " +
                   Quote(reference.key) + " belongs to " + Quote(owner));
        // One foreign file is enough: the shortcut gets a single finding, for the first such
        // reference in its Target.
        break;
      }
    }
  }
}

// Applies one test to several tables: whatever a formatted text refers to must belong to the
// component of the row holding the text. Unlike ICE67, it reports each mismatched reference, so
// one value can give several findings.
void CheckIce69(const PackageTables& tables, std::vector<Finding>& findings) {
  const PackageTable& files = tables["File"];
  const PackageTable& components = tables["Component"];
  auto fileRows = RowsByKey(files, "File");
  // To cover another table, add its name and its formatted columns here; the loop also needs that
  // table to have a Component_ column, because an absent one reads as empty and would make each
  // resolved reference look foreign.
  static const struct {
    const char* table;
    std::vector<const char*> columns;
  } kTexts[] = {{"Shortcut", {"Target", "Arguments", "WkDir"}},
                {"Registry", {"Key", "Name", "Value"}},
                {"IniFile", {"Value"}},
                {"Environment", {"Value"}}};
  for (const auto& entry : kTexts) {
    const PackageTable& table = tables[entry.table];
    for (const Row& row : table.rows) {
      const std::string& component = Text(table, row, "Component_");
      for (const char* column : entry.columns) {
        for (const Reference& reference : References(Text(table, row, column))) {
          std::string owner;
          // A '$' reference names its owner directly, while a file key must first be led back to
          // its component. Keys that resolve to no row are skipped, as there is no owner to
          // compare.
          if (reference.kind == '$') {
            if (!components.Holds("Component", reference.key)) continue;
            owner = reference.key;
          } else {
            auto file = fileRows.find(reference.key);
            if (file == fileRows.end()) continue;
            owner = Text(files, *file->second, "Component_");
          }
          if (owner == component) continue;
          Report(findings, "ICE69", Severity::Warning, table, row, column,
                 "Mismatched component reference: the entry " + Quote(table.KeyOf(row)) + " of the " + table.name +
                     " table belongs to component " + Quote(component) + ", but the formatted string in column " +
                     Quote(column) + " references " +
                     (reference.kind == '$'
                          ? "component " + Quote(owner)
                          : "file " + Quote(reference.key) + ", which belongs to component " + Quote(owner)));
        }
      }
    }
  }
}

void CheckIce90(const PackageTables& tables, std::vector<Finding>& findings) {
  const PackageTable& shortcuts = tables["Shortcut"];
  // Without a Directory table there are no parents to climb, so no folder can be placed under the
  // profile.
  if (!tables["Directory"].present) return;
  DirectoryTree tree(tables);
  for (const Row& row : shortcuts.rows) {
    const std::string& directory = Text(shortcuts, row, "Directory_");
    // The property must be a descendant of a profile folder. "APPMENU" with the parent
    // "ProgramMenuFolder" is reported; "AppMenu" in the same place is not, as its lowercase
    // letters make it a private property.
    if (IsPublicProperty(directory) && !IsUserProfileFolder(directory) && !tree.UserProfileFolderOf(directory).empty())
      Report(findings, "ICE90", Severity::Warning, shortcuts, row, "Directory_",
             "The shortcut " + Quote(Text(shortcuts, row, "Shortcut")) + " has a directory " + Quote(directory) +
                 " that is a public property (ALL CAPS) and is under the user profile directory; this results in a "
                 "problem if the value of the ALLUSERS property changes in the UI sequence");
  }
}
