// ImportRegistrationScript: each registration script that the document
// names becomes Registry rows (the values it sets) and RemoveRegistry rows
// (the keys and values it deletes), all of its REGFILE's component.
#include "base/messages.h"
#include "base/paths.h"
#include "base/readable_file.h"
#include "builder/package_builder.h"
#include "installer/msi_handle.h"
#include "installer/record_helpers.h"
#include "installer/unstorable_text.h"
#include "registry/registration_script.h"
#include "registry/registry_keys.h"
#include "registry/registry_rows.h"
#include "registry/remove_registry_rows.h"

namespace {

std::string DisplayName(const std::string& valueName) { return valueName.empty() ? "@" : "\"" + valueName + "\""; }

constexpr int kRootLocalMachine = 2;
constexpr int kRootUsers = 3;

std::string RootName(int root) { return root == kRootLocalMachine ? "HKEY_LOCAL_MACHINE" : "HKEY_USERS"; }

}  // namespace

std::string CPackageBuilder::ImportRegistrationScript(const FileKeyTable& fileKeys, const std::string& path,
                                                      InstallScope scope) {
  if (Count(path) == 0) return {};  // the product has no registration script

  MsiHandle valueView = OpenTableView(database(), "Registry");
  MsiHandle removalView = OpenTableView(database(), "RemoveRegistry");
  if (!valueView || !removalView) {
    ReportFailure(paths_.packagePath + ": cannot open the " + (valueView ? "RemoveRegistry" : "Registry") +
                  " table for the registration scripts");
    return {};
  }
  std::string unstorableSource;
  // Shared by all scripts: the default values "@" of two scripts' keys, say,
  // get keys of their own.
  RegistryKeySet valueKeys = TakenKeys(database(), "Registry");
  RegistryKeySet removalKeys = TakenKeys(database(), "RemoveRegistry");

  ForEachElement(path, [&](const std::string& itemPath) {
    std::string localPath = Text(itemPath + "/LOCALPATH");
    std::string name = Text(itemPath + "/NAME");
    std::string component = Text(itemPath + "/COMPONENT");
    if (StripSpaces(component).empty())
      return ReportElementFailure(itemPath, name,
                                  "the registration script names no COMPONENT, so nothing would write its values");
    // The rows name the component by its key: the installer compares keys
    // with case.
    if (std::string key = ResolveComponentKey(component); !key.empty()) component = key;

    // A script that the document names but that cannot be read would leave
    // the package silently without its registry values.
    std::string scriptPath = JoinPath(localPath, name);
    Result<std::string> bytes = ReadWholeFile(scriptPath);
    if (!bytes) return ReportFailure(scriptPath + ": the registration script cannot be read (" + bytes.error() + ")");
    RegistrationScript script = ReadRegistrationScript(*bytes);
    if (!script.hasHeader)
      return ReportFailure(scriptPath +
                           ": the registration script is no registry editor export (its first line is not \"" +
                           std::string(kEditorHeader) + "\" or \"" + std::string(kRegedit4Header) + "\")");
    // A script that would change something other than what it says fails
    // the pass whole: a part of it could be as wrong as the part refused.
    if (script.refusal)
      return ReportFailure(scriptPath + ", line " + std::to_string(script.refusal->line) + ": " +
                           script.refusal->reason);

    // An install for one user cannot write the machine's keys: the user may
    // not, and the next user would not see them.
    if (scope != InstallScope::kMachine) {
      bool refused = false;
      auto refuse = [&](int root, const std::string& keyPath, const std::string& what) {
        if (refused || (root != kRootLocalMachine && root != kRootUsers)) return;
        ReportFailure(scriptPath + ": " + what + RootName(root) + "\\" + keyPath +
                      " is the machine's, which an install for one user (HEADER/SCOPE " +
                      (scope == InstallScope::kUser ? "user" : "either") +
                      ") cannot change; use HKEY_CURRENT_USER, or install for the machine");
        refused = true;
      };
      for (const ScriptValue& value : script.values)
        refuse(value.root, value.keyPath, "the value " + DisplayName(value.name) + " of ");
      for (const ScriptDeletion& deletion : script.deletions)
        refuse(deletion.root, deletion.keyPath,
               deletion.wholeKey ? "the deleted key " : "the deleted value " + DisplayName(deletion.name) + " of ");
      if (refused) return;
    }
    bool storableBefore = UnstorableReason(database()).empty();
    for (const ScriptValue& value : script.values) {
      if (!value.keptAsBinary.empty())
        ShowMessage(scriptPath + ": the value " + DisplayName(value.name) + " of " + value.keyPath + " has the type " +
                    value.keptAsBinary + ", which the installer cannot write; it is stored as binary");
      // Keyed as the deletions are, by the identifier characters of the
      // value's name ("Default" for the default value, which has none): the
      // validation rules take a Registry key for an identifier, and a
      // component's key path names it as one.
      std::string key = RemoveRegistryKeyFor(value.keyPath, value.name == kWholeKey ? "" : value.name);
      if (!InsertRegistryRow(valueView.get(), valueKeys.Take(key), value.root, value.keyPath, value.name,
                             ExpandFileReferences(value.value, fileKeys), component))
        ReportFailure(paths_.packagePath + ": cannot write the Registry row of the value " + DisplayName(value.name) +
                      " of " + value.keyPath + " (" + scriptPath + ")");
    }
    for (const ScriptDeletion& deletion : script.deletions) {
      std::string valueName = deletion.wholeKey ? kWholeKey : deletion.name;
      if (!InsertRemoveRegistryRow(removalView.get(),
                                   removalKeys.Take(RemoveRegistryKeyFor(deletion.keyPath, valueName)), deletion.root,
                                   deletion.keyPath, valueName, component))
        ReportFailure(paths_.packagePath + ": cannot write the RemoveRegistry row of " + deletion.keyPath + " (" +
                      scriptPath + ")");
    }
    if (storableBefore && !UnstorableReason(database()).empty()) unstorableSource = scriptPath;
  });
  return unstorableSource;
}
