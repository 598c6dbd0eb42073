// The product's entry among installed programs (CPackageBuilder::
// AddProgramEntry): the properties from which the installer writes its
// icon and links (its publisher and version come from Manufacturer and
// ProductVersion), and the entry's DisplayIcon value.
#include <string>
#include <vector>

#include "base/text.h"
#include "builder/package_builder.h"
#include "content/component_ids.h"
#include "content/content_rows.h"
#include "installer/msi_handle.h"
#include "installer/record_helpers.h"
#include "registry/registry_rows.h"

namespace {

// The component of the DisplayIcon value; a document's component names
// hold no leading underscore in practice.
constexpr char kProgramEntryComponent[] = "_ProgramEntry";
constexpr int kLocalMachine = 2;
constexpr int kUserOrMachine = -1;  // HKCU in a per-user install, HKLM in a per-machine one
constexpr char kInstallFolder[] = "INSTALLDIR";
constexpr char kProgramFilesFolder[] = "ProgramFilesFolder";

}  // namespace

void CPackageBuilder::AddProgramEntry(const std::string& headerPath, InstallScope scope) {
  if (std::string link = Text(headerPath + "/HELPLINK"); !link.empty()) SetProperty("ARPHELPLINK", link);
  if (std::string link = Text(headerPath + "/ABOUTLINK"); !link.empty()) SetProperty("ARPURLINFOABOUT", link);

  const std::string iconPath = headerPath + "/ICON";
  std::string icon = Text(iconPath);
  if (icon.empty()) return;
  // The entry shows a row of the Icon table, which holds the ICON elements
  // under their names without blanks.
  std::string key;
  ForEachElement("/KALVENSTOKE/SUPPORTFILES/ICON", [&](const std::string& itemPath) {
    std::string name = Text(itemPath + "/NAME");
    if (key.empty() && EqualsCaseBlind(name, icon)) key = IconKey(name);
  });
  if (key.empty()) return ReportElementFailure(iconPath, icon, "names no ICON element of SUPPORTFILES");
  SetProperty("ARPPRODUCTICON", key);

  // The installer publishes ARPPRODUCTICON with the product only; the entry
  // itself names the icon's cached copy in DisplayIcon, written by a
  // component of every feature so that any install carries it. It lives in
  // the install folder: removing a component removes its folder and every
  // empty folder below it in the Directory table, which under TARGETDIR
  // holds the user's Desktop and Startup folders. A product without an
  // install tree keeps it in Program Files, a system folder the product's
  // own component holds (KeepSystemFolders).
  std::string folder = DirectoryExists(kInstallFolder) ? kInstallFolder : kProgramFilesFolder;
  MsiHandle components = OpenTableView(database(), "Component");
  if (!components || !InsertComponentRow(
                         components.get(), kProgramEntryComponent,
                         NameBasedGuid(Text("/KALVENSTOKE/HEADER/PRODUCTCODE") + "/" + kProgramEntryComponent), folder))
    return ReportFailure(paths_.packagePath + ": cannot write the Component row " + kProgramEntryComponent +
                         " of the entry among installed programs");
  MsiHandle values = OpenTableView(database(), "Registry");
  if (!values || !InsertRegistryRow(
                     values.get(), "ProgramEntryIcon", scope == InstallScope::kMachine ? kLocalMachine : kUserOrMachine,
                     "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\[ProductCode]", "DisplayIcon",
                     "[WindowsFolder]Installer\\[ProductCode]\\" + key, kProgramEntryComponent))
    return ReportFailure(paths_.packagePath +
                         ": cannot write the DisplayIcon Registry row of the entry among "
                         "installed programs");
  // No key path of its own: a component whose key path is a Registry row
  // makes Wine's wizard take every feature that holds it for one run from
  // its source, and a removal from the maintenance pages then keeps them
  // all. Its folder serves as its key path instead, so the component
  // creates it: a key path folder that no row creates is missing whenever
  // no file went into it, and the installer then takes the component for
  // absent. (Program Files is a system folder, which only its permanent
  // component creates.)
  if (folder == kInstallFolder)
    if (MsiHandle view = OpenTableView(database(), "CreateFolder"))
      InsertCreateFolderRow(view.get(), folder, kProgramEntryComponent);
  std::vector<std::string> features;
  ScanTable(database(), "Feature", [&](MSIHANDLE record) {
    features.push_back(GetRecordString(record, 1));
    return false;
  });
  for (const std::string& feature : features) LinkFeatureComponent(feature, kProgramEntryComponent);
}
