// The package's platform (CPackageBuilder::ChoosePlatform, MarkPlatform):
// a 32-bit package as the template makes it, or a 64-bit one that installs
// into the 64-bit Program Files folder and the 64-bit registry view.
#include <string>
#include <vector>

#include "base/text.h"
#include "builder/package_builder.h"
#include "installer/installer_rules.h"
#include "installer/msi_handle.h"
#include "installer/record_helpers.h"

namespace {

constexpr char kProgramFilesFolder[] = "ProgramFilesFolder";
constexpr char kProgramFiles64Folder[] = "ProgramFiles64Folder";

}  // namespace

PlatformChoice CPackageBuilder::ChoosePlatform(const std::string& path) {
  std::string text = Text(path);
  PlatformChoice platform;
  platform.x64 = EqualsCaseBlind(text, "x64");
  if (!text.empty() && !platform.x64 && !EqualsCaseBlind(text, "x86"))
    ReportElementFailure(path, text, "is no platform (x86 or x64)");
  platform.programFilesFolder = platform.x64 ? kProgramFiles64Folder : kProgramFilesFolder;
  if (platform.x64) AddStandardFolderRow(kProgramFiles64Folder);
  return platform;
}

void CPackageBuilder::MarkPlatform(const PlatformChoice& platform) {
  if (!platform.x64) return;
  // The package's languages are those of its ProductLanguage.
  std::string language = FindRowCaseBlind(database(), "Property", 1, "ProductLanguage", 2);
  SetSummaryText(kSummaryTemplate, "x64;" + (language.empty() ? std::string("1033") : language));

  std::vector<std::string> components;
  ScanTable(database(), "Component", [&](MSIHANDLE record) {
    components.push_back(GetRecordString(record, 1));
    return false;
  });
  for (const std::string& component : components) {
    bool marked = false;
    FindByKey(database(), "select * from `Component` where `Component` = ?", {component},
              [&](MSIHANDLE view, MSIHANDLE record) {
                MsiRecordSetInteger(record, 4, MsiRecordGetInteger(record, 4) | kComponent64Bit);
                marked = MsiViewModify(view, MSIMODIFY_UPDATE, record) == ERROR_SUCCESS;
              });
    if (!marked) ReportFailure(paths_.packagePath + ": cannot mark the Component row " + component + " 64-bit");
  }
}
