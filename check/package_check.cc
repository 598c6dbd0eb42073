// The findings of the package check, one function a group: references
// between rows, the files and the cabinets (their data blocks too), the
// shape of the feature and directory trees, identifiers, codes and the
// version, and the dialogs.
#include "check/package_check.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <map>
#include <set>
#include <tuple>

#include "base/cabinet_names.h"
#include "base/glib_owner.h"
#include "base/guid_form.h"
#include "base/identifier.h"
#include "base/paths.h"
#include "base/text.h"
#include "check/cabinet_data.h"
#include "check/ice_rule.h"
#include "check/media_cabinet.h"
#include "check/package_tables.h"
#include "installer/installer_rules.h"
#include "installer/msi_handle.h"
#include "installer/record_helpers.h"

namespace {

using Row = PackageTable::Row;
using Severity = Finding::Severity;

// Control attributes: a push button, check box or option shows an icon or
// a bitmap, and its text is then the key of a Binary row.
constexpr int kImageAttributes = 0x40000 | 0x80000;
// Control attribute: the control's property names the property to use.
constexpr int kIndirect = 0x8;

class Checker {
 public:
  Checker(const PackageTables& tables, std::vector<Finding>* findings) : t_(tables), findings_(findings) {}

  void Report(Severity severity, const PackageTable& table, const Row& row, const std::string& column,
              const std::string& text) {
    findings_->push_back(Finding{severity, table.name, table.KeyOf(row), column, text, "", "", rule_});
  }
  void Report(Severity severity, const std::string& table, const std::string& key, const std::string& column,
              const std::string& text) {
    findings_->push_back(Finding{severity, table, key, column, text, "", "", rule_});
  }

  // Each row of `table` whose `column` is not empty must name a row of
  // `target` by its `targetColumn`.
  void ForeignKey(const std::string& table, const std::string& column, const std::string& target,
                  const std::string& targetColumn) {
    const PackageTable& from = t_[table];
    int c = from.Column(column);
    if (!from.present || c < 0) return;
    const PackageTable& to = t_[target];
    for (const Row& row : from.rows) {
      const std::string& value = row[static_cast<std::size_t>(c)];
      if (value.empty() || to.Holds(targetColumn, value)) continue;
      Report(Severity::Error, from, row, column, Quote(value) + " names no " + target + " row");
    }
  }

  // The rule the findings that follow break: a consistency rule's number,
  // or the check's own name for what no such rule covers.
  void Rule(const char* rule) { rule_ = rule; }

  void References();
  void KeyPaths();
  // `packageFolder` holds the cabinets that the package keeps beside it.
  void Files(MSIHANDLE database, const std::string& packageFolder);
  void Trees();
  void Identifiers();
  void Codes(MSIHANDLE database);
  void Dialogs();

 private:
  // Whether a row sets the property for the installer: the Property table,
  // a search, a Type 51 custom action, or a directory (directories are
  // properties at install time).
  bool PropertySet(const std::string& property) const;
  int Integer(const Row& row, int column) const {
    if (column < 0 || row[static_cast<std::size_t>(column)].empty()) return 0;
    return std::atoi(row[static_cast<std::size_t>(column)].c_str());
  }
  const std::string& Text(const Row& row, int column) const {
    static const std::string empty;
    return column < 0 ? empty : row[static_cast<std::size_t>(column)];
  }

  void ReportDamage(const Row& disk, const MediaCabinet& cabinet);
  // The long name of the File row keyed `file`, or empty.
  std::string LongFileName(const std::string& file);

  const PackageTables& t_;
  std::vector<Finding>* findings_;
  std::string rule_;
  std::map<std::string, std::string> longNames_;  // of File keys
};

bool Checker::PropertySet(const std::string& property) const {
  if (t_["Property"].Holds("Property", property) || t_["AppSearch"].Holds("Property", property) ||
      t_["Directory"].Holds("Directory", property))
    return true;
  const PackageTable& actions = t_["CustomAction"];
  int type = actions.Column("Type"), source = actions.Column("Source");
  for (const Row& row : actions.rows)
    if ((Integer(row, type) & 0x3F) == 51 && Text(row, source) == property) return true;
  return false;
}

// Every reference between rows: a row that names no row is one the
// installer cannot carry out (it stops the install, or leaves out what the
// row stood for).
void Checker::References() {
  static const struct {
    const char *table, *column, *target, *targetColumn;
  } kReferences[] = {
      {"File", "Component_", "Component", "Component"},
      {"Component", "Directory_", "Directory", "Directory"},
      {"Directory", "Directory_Parent", "Directory", "Directory"},
      {"FeatureComponents", "Feature_", "Feature", "Feature"},
      {"FeatureComponents", "Component_", "Component", "Component"},
      {"Feature", "Feature_Parent", "Feature", "Feature"},
      {"Feature", "Directory_", "Directory", "Directory"},
      {"Shortcut", "Directory_", "Directory", "Directory"},
      {"Shortcut", "Component_", "Component", "Component"},
      {"Shortcut", "Icon_", "Icon", "Name"},
      {"Registry", "Component_", "Component", "Component"},
      {"RemoveRegistry", "Component_", "Component", "Component"},
      {"CreateFolder", "Directory_", "Directory", "Directory"},
      {"CreateFolder", "Component_", "Component", "Component"},
      {"RemoveFile", "Component_", "Component", "Component"},
      {"SelfReg", "File_", "File", "File"},
      {"Font", "File_", "File", "File"},
      {"Control", "Dialog_", "Dialog", "Dialog"},
      {"ControlEvent", "Dialog_", "Dialog", "Dialog"},
  };
  Rule("ICE03");
  for (const auto& reference : kReferences)
    ForeignKey(reference.table, reference.column, reference.target, reference.targetColumn);

  // An advertised shortcut's target is a feature; one of any other kind is
  // formatted text naming a file or folder ("[#file]", "[FOLDER]").
  const PackageTable& shortcuts = t_["Shortcut"];
  int target = shortcuts.Column("Target");
  for (const Row& row : shortcuts.rows) {
    const std::string& value = Text(row, target);
    if (value.empty() || value.find('[') != std::string::npos) continue;
    if (!t_["Feature"].Holds("Feature", value))
      Report(Severity::Error, shortcuts, row, "Target",
             Quote(value) + " names no Feature row (an advertised shortcut's target is its feature)");
  }

  // The folder the installer removes files from is a property's value; a
  // property that nothing sets leaves the row without a folder, and the
  // removal is skipped.
  Rule("reference");
  const PackageTable& removals = t_["RemoveFile"];
  int dirProperty = removals.Column("DirProperty");
  for (const Row& row : removals.rows) {
    const std::string& value = Text(row, dirProperty);
    if (!value.empty() && !PropertySet(value))
      Report(Severity::Error, removals, row, "DirProperty",
             Quote(value) + " names no Directory row and no property that a row sets");
  }

  // Custom actions that run a DLL, a program or a script stored in the
  // package name its Binary row in Source.
  const PackageTable& actions = t_["CustomAction"];
  int type = actions.Column("Type"), source = actions.Column("Source");
  for (const Row& row : actions.rows) {
    int kind = Integer(row, type);
    int base = kind & 0x7;
    bool fromBinary = (kind & 0x30) == 0 && (base == 1 || base == 2 || base == 5 || base == 6);
    const std::string& value = Text(row, source);
    if (fromBinary && !t_["Binary"].Holds("Name", value))
      Report(Severity::Error, actions, row, "Source", Quote(value) + " names no Binary row");
  }
}

// The key path tells the installer whether a component is installed: one
// that names nothing, or another component's row, breaks that for good.
void Checker::KeyPaths() {
  const PackageTable& components = t_["Component"];
  int attributes = components.Column("Attributes"), keyPath = components.Column("KeyPath"),
      name = components.Column("Component");
  std::map<std::string, std::string> fileComponent, registryComponent;
  auto owners = [](const PackageTable& table, const char* key, std::map<std::string, std::string>& owner) {
    int k = table.Column(key), c = table.Column("Component_");
    if (k < 0 || c < 0) return;
    for (const Row& row : table.rows) owner[row[static_cast<std::size_t>(k)]] = row[static_cast<std::size_t>(c)];
  };
  owners(t_["File"], "File", fileComponent);
  owners(t_["Registry"], "Registry", registryComponent);
  for (const Row& row : components.rows) {
    const std::string& path = Text(row, keyPath);
    int bits = Integer(row, attributes);
    if (path.empty() || (bits & kOdbcKeyPath)) continue;  // empty: the component's folder is its key path
    bool registry = bits & kRegistryKeyPath;
    const auto& owner = registry ? registryComponent : fileComponent;
    const char* table = registry ? "Registry" : "File";
    auto found = owner.find(path);
    Rule(found == owner.end() ? "ICE03" : "key-path");
    if (found == owner.end())
      Report(Severity::Error, components, row, "KeyPath",
             Quote(path) + " names no " + table + " row" +
                 (registry ? " (Attributes 4: the key path is a Registry row)" : ""));
    else if (found->second != Text(row, name))
      Report(Severity::Error, components, row, "KeyPath",
             Quote(path) + " names a " + table + " row of the component " + Quote(found->second));
  }
}

// Every file lies on a Media row's disk and in that disk's cabinet under
// its File key, the cabinet a stream of the package ("#name") or a file
// beside it; a cabinet entry that no File row names is only space taken, so
// it is a warning. Each cabinet is read through to its last data block, so
// that damage the installer would stop at is seen here.
void Checker::Files(MSIHANDLE database, const std::string& packageFolder) {
  Rule("cabinet");
  const PackageTable& media = t_["Media"];
  const int lastSequence = media.Column("LastSequence"), diskId = media.Column("DiskId"),
            cabinetColumn = media.Column("Cabinet");
  auto order = [&](const Row* disk) { return std::pair{Integer(*disk, lastSequence), Integer(*disk, diskId)}; };
  std::vector<const Row*> disks;
  for (const Row& row : media.rows) disks.push_back(&row);
  SortInMediaOrder(disks, order);

  // Each disk's cabinet, listed once: when a file lies on the disk first
  // (`needed`: then a missing cabinet is an error), else at the end.
  std::map<const Row*, MediaCabinet> cabinets;
  auto cabinetOf = [&](const Row* disk, bool needed) -> MediaCabinet* {
    const std::string& name = Text(*disk, cabinetColumn);
    if (name.empty() || name == "#") return nullptr;  // no cabinet: the files lie on the source media as they are
    if (auto known = cabinets.find(disk); known != cabinets.end())
      return known->second.found == MediaCabinet::Found::kListed ? &known->second : nullptr;
    MediaCabinet cabinet = ListMediaCabinet(database, packageFolder, name);
    if (cabinet.found == MediaCabinet::Found::kAbsent && !needed) return nullptr;
    if (cabinet.found != MediaCabinet::Found::kListed)
      Report(Severity::Error, media, *disk, "Cabinet", cabinet.problem);
    ReportDamage(*disk, cabinet);
    MediaCabinet& kept = cabinets[disk] = std::move(cabinet);
    return kept.found == MediaCabinet::Found::kListed ? &kept : nullptr;
  };

  const PackageTable& files = t_["File"];
  const int sequence = files.Column("Sequence"), fileAttributes = files.Column("Attributes"),
            key = files.Column("File");
  std::map<const Row*, std::set<std::string>> named;  // of each disk, the entries a File row names
  for (const Row& row : files.rows) {
    const int number = Integer(row, sequence);
    auto disk = DiskOfFile(disks, number, order);
    if (disk == disks.end()) {
      Report(Severity::Error, files, row, "Sequence",
             std::to_string(number) + " lies above every Media row's LastSequence" +
                 (disks.empty() ? std::string(" (the Media table has no row)")
                                : " (" + std::to_string(Integer(*disks.back(), lastSequence)) + ")"));
      continue;
    }
    if (Integer(row, fileAttributes) & kNoncompressed) continue;
    const MediaCabinet* cabinet = cabinetOf(*disk, true);
    if (!cabinet) continue;
    if (cabinet->names.count(Text(row, key)))
      named[*disk].insert(Text(row, key));
    else
      Report(Severity::Error, files, row, "", "the file is missing from the cabinet " + Text(**disk, cabinetColumn));
  }
  // Cabinets no file lies in are listed too, so that their entries count.
  for (const Row* disk : disks) cabinetOf(disk, false);
  for (const auto& [disk, cabinet] : cabinets)
    for (const std::string& name : cabinet.names)
      if (!named[disk].count(name))
        Report(Severity::Warning, media, *disk, "Cabinet",
               "the cabinet's entry " + Quote(name) + " is named by no File row");
}

// A damaged block stops the install at the first file whose bytes lie in
// it: the finding names those files by key and, where the File table has
// one, long name.
void Checker::ReportDamage(const Row& disk, const MediaCabinet& cabinet) {
  const PackageTable& media = t_["Media"];
  for (const CabinetDamage& fault : cabinet.damage) {
    std::string spoiled;
    for (std::size_t i = 0; i < fault.files.size(); ++i) {
      spoiled += i == 0 ? "" : i + 1 == fault.files.size() ? " and " : ", ";
      spoiled += Quote(fault.files[i]);
      if (std::string name = LongFileName(fault.files[i]); !name.empty()) spoiled += " (" + name + ")";
    }
    if (!spoiled.empty())
      spoiled = fault.files.size() == 1 ? ", which spoils the file " + spoiled : ", which spoils the files " + spoiled;
    Report(Severity::Error, media, disk, "Cabinet", cabinet.damageLead + fault.text + spoiled);
  }
}

// Read when a cabinet is first found damaged.
std::string Checker::LongFileName(const std::string& file) {
  if (longNames_.empty()) {
    const PackageTable& files = t_["File"];
    int k = files.Column("File"), n = files.Column("FileName");
    for (const Row& row : files.rows) {
      const std::string& name = Text(row, n);
      longNames_[Text(row, k)] = name.substr(name.find('|') + 1);
    }
  }
  auto found = longNames_.find(file);
  return found == longNames_.end() ? std::string() : found->second;
}

// The feature tree holds every component, and every directory's chain of
// parents ends at TARGETDIR.
void Checker::Trees() {
  const PackageTable& components = t_["Component"];
  const PackageTable& links = t_["FeatureComponents"];
  Rule("ICE21");
  for (const Row& row : components.rows) {
    // Nothing installs a component that no feature holds: its files,
    // values and shortcuts are lost. One with nothing in it loses nothing
    // and is left alone (the template's font component in a product
    // without fonts).
    const std::string& component = Text(row, components.Column("Component"));
    if (links.Holds("Component_", component)) continue;
    bool holdsSomething = false;
    for (const char* table : {"File", "Registry", "RemoveRegistry", "Shortcut", "CreateFolder", "RemoveFile"})
      holdsSomething |= t_[table].Holds("Component_", component);
    if (holdsSomething)
      Report(Severity::Error, components, row, "", "no feature holds the component (no FeatureComponents row)");
  }
  const PackageTable& features = t_["Feature"];
  Rule("feature-tree");
  for (const Row& row : features.rows) {
    // A feature that only groups others holds no component of its own.
    const std::string& feature = Text(row, features.Column("Feature"));
    if (!links.Holds("Feature_", feature) && !features.Holds("Feature_Parent", feature))
      Report(Severity::Warning, features, row, "", "the feature holds no component (no FeatureComponents row)");
  }

  const PackageTable& directories = t_["Directory"];
  Rule("directory-tree");
  int keyColumn = directories.Column("Directory"), parentColumn = directories.Column("Directory_Parent");
  std::map<std::string, std::string> parentOf;
  for (const Row& row : directories.rows) parentOf[Text(row, keyColumn)] = Text(row, parentColumn);
  // 0 not walked, 1 on the walk under way, 2 done.
  std::map<std::string, int> state;
  auto rowOf = [&](const std::string& key) -> const Row& {
    for (const Row& candidate : directories.rows)
      if (Text(candidate, keyColumn) == key) return candidate;
    return directories.rows.front();  // every key walked is a row's
  };
  for (const Row& row : directories.rows) {
    std::vector<std::string> walk;
    std::string at = Text(row, keyColumn);
    bool looped = false;
    while (true) {
      int& seen = state[at];
      if (seen == 2) break;
      if (seen == 1) {
        looped = true;
        break;
      }
      seen = 1;
      walk.push_back(at);
      auto parent = parentOf.find(at);
      if (parent == parentOf.end()) break;  // a parent that names no row: reported as a reference
      const std::string& next = parent->second;
      if (next.empty() || next == at) {
        // A root the installer places by its property or on a drive: only
        // TARGETDIR is the product's.
        if (at != "TARGETDIR")
          Report(Severity::Warning, directories, rowOf(at), "Directory_Parent",
                 "the directory is a root other than TARGETDIR");
        break;
      }
      at = next;
    }
    // Back at a directory of this same walk: its chain of parents loops,
    // and the installer cannot resolve any directory on or under it. The
    // loop is reported once, at the first of its directories met twice.
    if (looped)
      Report(Severity::Error, directories, rowOf(at), "Directory_Parent",
             "the chain of parents loops and never reaches TARGETDIR");
    for (const std::string& walked : walk) state[walked] = 2;
  }
}

// Characters, not bytes, count against a column's width.
std::size_t CharacterCount(const std::string& text) {
  return static_cast<std::size_t>(
      std::count_if(text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

// Keys must be identifiers. The installer itself stores and looks up keys
// as plain text, so a key of other characters (a "-" from a folder's name,
// say) installs; only the validation rules refuse it: a warning. A text
// longer than its column is stored all the same, so that too is a warning.
void Checker::Identifiers() {
  static const struct {
    const char *table, *column;
  } kKeys[] = {
      {"Directory", "Directory"}, {"Property", "Property"},   {"Component", "Component"}, {"Feature", "Feature"},
      {"File", "File"},           {"CustomAction", "Action"}, {"Dialog", "Dialog"},       {"Control", "Control"},
      {"Binary", "Name"},         {"Icon", "Name"},
  };
  // Shortcut, Registry, RemoveRegistry and RemoveFile keys only tell rows
  // apart: no property, formatted text or event names them, so any text
  // serves (registry values are keyed by their names, "@" for a key's
  // default value) and they are left out.
  Rule("ICE03");
  for (const auto& key : kKeys) {
    const PackageTable& table = t_[key.table];
    int c = table.Column(key.column);
    for (const Row& row : table.rows)
      if (c >= 0 && !IsIdentifier(Text(row, c)))
        Report(Severity::Warning, table, row, key.column,
               Quote(Text(row, c)) + " is no identifier (a letter or _, then letters, digits, _ and .)");
  }
  for (const auto& [name, table] : t_.tables()) {
    for (std::size_t c = 0; c < table.types.size(); ++c) {
      const std::string& type = table.types[c];
      char kind = type.empty() ? 'i' : static_cast<char>(std::tolower(static_cast<unsigned char>(type[0])));
      std::size_t width = type.size() > 1 ? std::strtoul(type.c_str() + 1, nullptr, 10) : 0;
      if ((kind != 's' && kind != 'l') || width == 0) continue;
      for (const Row& row : table.rows) {
        std::size_t length = c < row.size() ? CharacterCount(row[c]) : 0;
        if (length > width)
          Report(
              Severity::Warning, table, row, table.columns[c],
              "the value is " + std::to_string(length) + " characters long, the column holds " + std::to_string(width));
      }
    }
  }
}

// A code out of the form is one the installer cannot register the product
// or component under; lower-case letters it takes, but the validation
// rules ask for upper case (codes are compared as text).
void CheckGuid(Checker& checker, const std::string& table, const std::string& key, const std::string& column,
               const std::string& value) {
  GuidForm form = GuidFormOf(value);
  if (form == GuidForm::kMalformed)
    checker.Report(Severity::Error, table, key, column, Quote(value) + " " + kGuidFormReason);
  else if (form == GuidForm::kLowerCase)
    checker.Report(Severity::Warning, table, key, column, Quote(value) + " has lower-case letters");
}

void Checker::Codes(MSIHANDLE database) {
  const PackageTable& properties = t_["Property"];
  auto property = [&](const std::string& name, bool* found) {
    int k = properties.Column("Property"), v = properties.Column("Value");
    for (const Row& row : properties.rows)
      if (Text(row, k) == name) {
        *found = true;
        return Text(row, v);
      }
    *found = false;
    return std::string();
  };
  // The product's code and version are ICE24's: its findings at the same
  // places say the same again.
  Rule("ICE24");
  bool found = false;
  std::string productCode = property("ProductCode", &found);
  if (!found || productCode.empty())
    Report(Severity::Error, "Property", "ProductCode", "Value", "the package has no ProductCode");
  else
    CheckGuid(*this, "Property", "ProductCode", "Value", productCode);
  std::string version = property("ProductVersion", &found);
  if (!found || version.empty()) {
    Report(Severity::Error, "Property", "ProductVersion", "Value", "the package has no ProductVersion");
  } else if (Status accepted = CheckInstallerVersion(version); !accepted) {
    Report(Severity::Error, "Property", "ProductVersion", "Value",
           Quote(version) + " is no version the installer accepts (major.minor.build): " + accepted.error());
  }
  Rule("codes");
  std::string upgradeCode = property("UpgradeCode", &found);
  if (found) CheckGuid(*this, "Property", "UpgradeCode", "Value", upgradeCode);

  const PackageTable& components = t_["Component"];
  int id = components.Column("ComponentId");
  // The installer keeps one count of the products that installed a
  // component, by its code: two components of one code would share it, and
  // removing one would remove or keep the other's files as well.
  std::map<std::string, std::string> componentOfCode;
  for (const Row& row : components.rows) {
    const std::string& code = Text(row, id);
    if (code.empty()) continue;
    Rule("ICE03");
    CheckGuid(*this, "Component", components.KeyOf(row), "ComponentId", code);
    Rule("ICE08");
    auto [first, isNew] = componentOfCode.try_emplace(UpperCaseGuid(code), components.KeyOf(row));
    if (!isNew)
      Report(Severity::Error, components, row, "ComponentId",
             Quote(code) + " is the ComponentId of Component " + Quote(first->second) + " too");
  }

  Rule("codes");
  std::string packageCode;
  MsiHandle summary;
  if (MsiGetSummaryInformationA(database, nullptr, 0, summary.out()) == ERROR_SUCCESS) {
    UINT type = 0;
    DWORD length = 0;
    char none[1] = {0};
    if (MsiSummaryInfoGetPropertyA(summary.get(), kSummaryRevisionNumber, &type, nullptr, nullptr, none, &length) ==
            ERROR_MORE_DATA &&
        type == VT_LPSTR) {
      packageCode.resize(length + 1);
      DWORD capacity = length + 1;
      MsiSummaryInfoGetPropertyA(summary.get(), kSummaryRevisionNumber, &type, nullptr, nullptr, packageCode.data(),
                                 &capacity);
      packageCode.resize(length);
    }
  }
  if (packageCode.empty())
    Report(Severity::Error, "SummaryInformation", "Revision Number", "",
           "the package has no package code (the summary's Revision Number)");
  else
    CheckGuid(*this, "SummaryInformation", "Revision Number", "", packageCode);
}

// The installer builds a dialog from its rows when it shows it; a row that
// names a control, dialog, action or bitmap the package lacks makes that
// fail, and the install with it.
void Checker::Dialogs() {
  const PackageTable& dialogs = t_["Dialog"];
  const PackageTable& controls = t_["Control"];
  int controlDialog = controls.Column("Dialog_"), controlName = controls.Column("Control");
  std::set<std::pair<std::string, std::string>> controlsOf;
  for (const Row& row : controls.rows) controlsOf.emplace(Text(row, controlDialog), Text(row, controlName));
  auto hasControl = [&](const std::string& dialog, const std::string& control) {
    return controlsOf.count({dialog, control}) > 0;
  };

  Rule("ICE03");
  int dialogName = dialogs.Column("Dialog");
  for (const Row& row : dialogs.rows) {
    for (const char* column : {"Control_First", "Control_Default", "Control_Cancel"}) {
      const std::string& control = Text(row, dialogs.Column(column));
      if (!control.empty() && !hasControl(Text(row, dialogName), control))
        Report(Severity::Error, dialogs, row, column, Quote(control) + " names no control of the dialog");
    }
  }
  int next = controls.Column("Control_Next"), type = controls.Column("Type"), text = controls.Column("Text"),
      attributes = controls.Column("Attributes"), property = controls.Column("Property");
  for (const Row& row : controls.rows) {
    const std::string& dialog = Text(row, controlDialog);
    const std::string& following = Text(row, next);
    Rule("ICE03");
    if (!following.empty() && !hasControl(dialog, following))
      Report(Severity::Error, controls, row, "Control_Next", Quote(following) + " names no control of the dialog");

    const std::string& kind = Text(row, type);
    bool image = kind == "Bitmap" || kind == "Icon" ||
                 ((kind == "PushButton" || kind == "CheckBox" || kind == "RadioButtonGroup") &&
                  (Integer(row, attributes) & kImageAttributes));
    std::string binary = Text(row, text);
    Rule("dialog");
    // The text may be a property's name in brackets holding the key.
    if (binary.size() > 2 && binary.front() == '[' && binary.back() == ']') {
      std::string name = binary.substr(1, binary.size() - 2);
      binary.clear();
      const PackageTable& properties = t_["Property"];
      for (const Row& p : properties.rows)
        if (Text(p, properties.Column("Property")) == name) binary = Text(p, properties.Column("Value"));
    }
    // A check box or option group shows its image only with the
    // attribute; a Bitmap or Icon control always does.
    if (image && kind != "RadioButtonGroup" && !binary.empty() && !t_["Binary"].Holds("Name", binary))
      Report(Severity::Error, controls, row, "Text", Quote(binary) + " names no Binary row");

    // An option group is made of its RadioButton rows; without them the
    // installer cannot show the dialog. Without a value for the property,
    // no option is chosen: the validation rules ask for one.
    const std::string& name = Text(row, property);
    if (kind == "RadioButtonGroup" && !name.empty() && !(Integer(row, attributes) & kIndirect)) {
      if (!t_["RadioButton"].Holds("Property", name))
        Report(Severity::Error, controls, row, "Property", Quote(name) + " has no RadioButton rows");
      else if (!PropertySet(name))
        Report(Severity::Warning, controls, row, "Property", Quote(name) + " is set by no row");
    }
  }

  const PackageTable& events = t_["ControlEvent"];
  int eventDialog = events.Column("Dialog_"), eventControl = events.Column("Control_"),
      eventName = events.Column("Event"), argument = events.Column("Argument");
  // Standard actions a DoAction event may run as well as custom ones.
  static const std::set<std::string> kStandardActions = {
      "ValidateProductID",    "CostInitialize", "FileCost",         "CostFinalize",
      "ResolveSource",        "AppSearch",      "LaunchConditions", "FindRelatedProducts",
      "MigrateFeatureStates", "ExecuteAction"};
  for (const Row& row : events.rows) {
    const std::string& dialog = Text(row, eventDialog);
    Rule("ICE03");
    if (t_["Dialog"].Holds("Dialog", dialog) && !hasControl(dialog, Text(row, eventControl)))
      Report(Severity::Error, events, row, "Control_",
             Quote(Text(row, eventControl)) + " names no control of the dialog");
    Rule("dialog");
    const std::string& event = Text(row, eventName);
    const std::string& value = Text(row, argument);
    if (value.empty() || value.find('[') != std::string::npos) continue;  // formatted: known only at install time
    if ((event == "NewDialog" || event == "SpawnDialog" || event == "SpawnWaitDialog") &&
        !t_["Dialog"].Holds("Dialog", value))
      Report(Severity::Error, events, row, "Argument", Quote(value) + " names no Dialog row");
    if (event == "DoAction" && !t_["CustomAction"].Holds("Action", value) && !kStandardActions.count(value))
      Report(Severity::Error, events, row, "Argument", Quote(value) + " names no CustomAction row");
  }
}

// The installed path of each File row by its key, as Finding::name
// describes it.
std::map<std::string, std::string> InstalledFileNames(const PackageTables& t) {
  auto column = [&](const PackageTable& table, const char* name) {
    return static_cast<std::size_t>(std::max(table.Column(name), 0));
  };
  const PackageTable& directories = t["Directory"];
  std::map<std::string, std::pair<std::string, std::string>> folderOf;  // key: parent, long target name
  for (const PackageTable::Row& row : directories.rows) {
    if (row.size() < directories.columns.size() || directories.Column("DefaultDir") < 0) continue;
    std::string name = row[column(directories, "DefaultDir")];
    name = name.substr(0, name.find(':'));
    name = name.substr(name.find('|') + 1);
    folderOf[row[column(directories, "Directory")]] = {row[column(directories, "Directory_Parent")], name};
  }
  std::map<std::string, std::string> directoryOfComponent;
  const PackageTable& components = t["Component"];
  if (components.Column("Directory_") >= 0)
    for (const PackageTable::Row& row : components.rows)
      directoryOfComponent[row[column(components, "Component")]] = row[column(components, "Directory_")];

  std::map<std::string, std::string> names;
  const PackageTable& files = t["File"];
  if (files.Column("FileName") < 0 || files.Column("Component_") < 0) return names;
  for (const PackageTable::Row& row : files.rows) {
    std::string name = row[column(files, "FileName")];
    name = name.substr(name.find('|') + 1);
    const std::string directory = directoryOfComponent[row[column(files, "Component_")]];
    std::string path;
    std::string key = directory;
    // Up to the standard folder under the root, each folder at most once.
    for (std::set<std::string> seen; folderOf.count(key) && seen.insert(key).second;) {
      const auto& [parent, folder] = folderOf[key];
      if (parent.empty() || parent == "TARGETDIR" || parent == key) break;
      if (folder != ".") path = path.empty() ? folder : folder + "\\" + path;
      key = parent;
    }
    if (path.empty()) path = directory;
    names[row[column(files, "File")]] = path.empty() ? name : path + "\\" + name;
  }
  return names;
}

}  // namespace

bool CheckChoice::Runs(std::string_view rule) const {
  auto named = [&](const std::vector<std::string>& rules) {
    return std::any_of(rules.begin(), rules.end(), [&](const std::string& r) { return EqualsCaseBlind(r, rule); });
  };
  return (only.empty() || named(only)) && !named(skipped);
}

bool IsOwnCheckName(std::string_view name) {
  static const char* const kNames[] = {"reference",      "key-path", "cabinet", "feature-tree",
                                       "directory-tree", "codes",    "dialog"};
  return std::any_of(std::begin(kNames), std::end(kNames), [&](const char* n) { return EqualsCaseBlind(n, name); });
}

namespace {

// A Media row's cabinet kept beside the package, named as the package is:
// beside a package named without a folder, the cabinet's name alone.
void AddCabinetBeside(const std::string& packagePath, const std::string& name, std::vector<std::string>* cabinets) {
  if (!name.empty() && name[0] != '#')
    cabinets->push_back(packagePath.find_first_of("/\\") == std::string::npos ? name
                                                                              : JoinPath(FolderOf(packagePath), name));
}

}  // namespace

Result<std::vector<Finding>> CheckPackage(const std::string& path, const CheckChoice& choice) {
  return CheckPackage(path, choice, nullptr);
}

Result<std::vector<Finding>> CheckPackage(const std::string& path, const CheckChoice& choice,
                                          std::vector<std::string>* cabinetsBeside) {
  std::vector<Finding> findings;
  MsiHandle database;
  if (MsiOpenDatabaseA(path.c_str(), MSIDBOPEN_READONLY, database.out()) != ERROR_SUCCESS)
    return Failure{"the package cannot be opened"};
  PackageTables tables;
  if (Status loaded = tables.Load(database.get()); !loaded) return Failure{loaded.error()};
  if (cabinetsBeside) {
    const PackageTable& media = tables["Media"];
    if (const int cabinet = media.Column("Cabinet"); cabinet >= 0)
      for (const PackageTable::Row& row : media.rows) AddCabinetBeside(path, row[cabinet], cabinetsBeside);
  }
  Checker checker(tables, &findings);
  checker.References();
  checker.KeyPaths();
  checker.Files(database.get(), FolderOf(path));
  checker.Trees();
  checker.Identifiers();
  checker.Codes(database.get());
  checker.Dialogs();
  for (const IceRule& rule : IceRules()) {
    if (!rule.check || !choice.Runs(rule.id)) continue;
    std::size_t first = findings.size();
    rule.check(tables, findings);
    for (std::size_t i = first; i < findings.size(); ++i)
      if (findings[i].rule.empty()) findings[i].rule = rule.id;
  }
  // A rule's finding at a place where a finding of the same rule was made
  // already (the check's own, more particular one) says nothing new.
  std::set<std::tuple<std::string, std::string, std::string, std::string>> places;
  std::erase_if(findings, [&](const Finding& f) {
    return !choice.Runs(f.rule) || !places.emplace(f.rule, f.table, f.key, f.column).second;
  });
  std::map<std::string, std::string> fileNames;
  for (Finding& finding : findings) {
    if (finding.table != "File") continue;
    if (fileNames.empty()) fileNames = InstalledFileNames(tables);
    if (auto found = fileNames.find(finding.key); found != fileNames.end()) finding.name = found->second;
  }
  // Errors first, each group in the order of its tables.
  std::stable_sort(findings.begin(), findings.end(),
                   [](const Finding& a, const Finding& b) { return a.severity < b.severity; });
  return findings;
}

std::string FormatFinding(const Finding& finding) {
  std::string line = finding.severity == Severity::Error ? "error: " : "warning: ";
  line += finding.table;
  if (!finding.name.empty())
    line += Concatenate(
        {" ", Quote(finding.name), " (", finding.key, finding.source.empty() ? "" : ", ", finding.source, ")"});
  else if (!finding.key.empty())
    line += Concatenate({" ", Quote(finding.key)});
  if (!finding.column.empty()) line += Concatenate({", column ", finding.column});
  return Concatenate({line, ": ", finding.text});
}

bool FindingsFail(const std::vector<Finding>& findings, bool strict) {
  return std::any_of(findings.begin(), findings.end(),
                     [&](const Finding& f) { return strict || f.severity == Severity::Error; });
}

std::vector<std::string> CabinetsBesidePackage(const std::string& path) {
  std::vector<std::string> cabinets;
  MsiHandle database;
  if (MsiOpenDatabaseA(path.c_str(), MSIDBOPEN_READONLY, database.out()) != ERROR_SUCCESS) return cabinets;
  ScanTable(database.get(), "Media", [&](MSIHANDLE record) {
    AddCabinetBeside(path, GetRecordString(record, 4), &cabinets);
    return false;
  });
  return cabinets;
}
