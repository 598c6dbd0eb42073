// AddLaunchAction: the launch program stored in the Binary table, a custom
// action that starts it, and the Finish button of the last dialog that runs
// the action.
#include "base/paths.h"
#include "base/readable_file.h"
#include "builder/package_builder.h"
#include "installer/record_helpers.h"
#include "registry/registry_rows.h"
#include "ui/dialog_rows.h"

namespace {

// An executable from the Binary table (2) whose exit code is ignored (64)
// and that the installer does not wait for (128).
constexpr int kLaunchActionType = 194;

// True in the session that installs the product, false in every session on
// the installed product.
constexpr char kAfterInstallOnly[] = "NOT Installed";

}  // namespace

void CPackageBuilder::AddLaunchAction(const FileKeyTable& fileKeys, const std::string& path) {
  std::string folder = Text(path + "/LOCALPATH");
  const std::string name = Text(path + "/NAME");
  std::string parameters = Text(path + "/PARAMETERS");
  // Without a program there is nothing to launch: an event or an action
  // naming none would end every install with an error at its last click.
  if (StripSpaces(name).empty()) return;
  std::string programPath = JoinPath(folder, name);
  if (Result<unsigned long long> readable = CheckReadableFile(programPath); !readable) {
    ReportFailure(programPath + ": the launch program cannot be read (" + readable.error() + ")");
    return;
  }

  auto cannotWrite = [&](const std::string& row) {
    ReportFailure(paths_.packagePath + ": cannot write the " + row + " of the launch program " + programPath);
  };
  MsiHandle events = OpenTableView(database(), "ControlEvent");
  // ExitDialog also ends a repair or a removal from the maintenance
  // pages; the program starts only after the product's install.
  if (!events ||
      !InsertControlEventRow(events.get(), "ExitDialog", "Finish", "DoAction", NameKey(name), kAfterInstallOnly, 1))
    cannotWrite("ControlEvent row");
  MsiHandle actions = OpenTableView(database(), "CustomAction");
  if (!actions) return cannotWrite("CustomAction row");
  InsertCustomActionRow(actions.get(), name, parameters, fileKeys);
  MsiHandle binaries = OpenTableView(database(), "Binary");
  if (!binaries) return cannotWrite("Binary row");
  if (!InsertStreamRowFromFile(binaries.get(), NameKey(name), programPath)) cannotWrite("Binary row");
}

void CPackageBuilder::InsertCustomActionRow(MSIHANDLE view, const std::string& name, const std::string& parameters,
                                            const FileKeyTable& fileKeys) {
  if (!InsertRow(view, 4, [&](MSIHANDLE record) {
        MsiRecordSetStringA(record, 1, NameKey(name).c_str());
        MsiRecordSetInteger(record, 2, kLaunchActionType);
        MsiRecordSetStringA(record, 3, NameKey(name).c_str());
        MsiRecordSetStringA(record, 4, ExpandFileReferences(parameters, fileKeys).c_str());
      }))
    ReportFailure(paths_.packagePath + ": cannot write the CustomAction row " + NameKey(name));
}
