// ImportRegistrationScript: the registration script that the document names
// becomes Registry rows of one component.
#include "base/paths.h"
#include "base/readable_file.h"
#include "builder/package_builder.h"
#include "installer/msi_handle.h"
#include "installer/record_helpers.h"
#include "registry/registration_script.h"
#include "registry/registry_keys.h"
#include "registry/registry_rows.h"

void CPackageBuilder::ImportRegistrationScript(const std::string& path) {
  if (Count(path) == 0) return;  // the product has no registration script
  std::string localPath = Text(path + "/LOCALPATH");
  std::string name = Text(path + "/NAME");
  std::string component = Text(path + "/COMPONENT");
  if (StripSpaces(component).empty())
    return ReportElementFailure(path, name, "the registration script names no COMPONENT, so nothing would write its values");
  // The rows name the component by its key: the installer compares keys
  // with case.
  if (std::string key = ResolveComponentKey(component); !key.empty()) component = key;

  MsiHandle view = OpenTableView(database(), "Registry");
  if (!view) return;

  // A script that the document names but that cannot be read would leave
  // the package silently without its registry values.
  std::string scriptPath = JoinPath(localPath, name);
  std::string bytes, reason;
  if (!ReadWholeFile(scriptPath, &bytes, &reason)) {
    ReportFailure(scriptPath + ": the registration script cannot be read (" + reason + ")");
    return;
  }

  RegistryKeySet keys;
  ScanTable(database(), "Registry", [&](MSIHANDLE record) {
    keys.Add(GetRecordString(record, 1));
    return false;
  });
  for (const ScriptValue& value : ReadRegistrationScript(bytes)) {
    // The default value has no name, and a name of blanks has nothing left
    // without them: both are keyed by the editor's "@".
    std::string key = StripSpaces(value.name);
    if (key.empty()) key = "@";
    InsertRegistryRow(view.get(), keys.Take(key), value.root, value.keyPath, value.name,
                      ExpandFileReferences(value.value, state_.fileKeyTable), component);
  }
}
