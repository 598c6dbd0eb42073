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

std::string CPackageBuilder::ChoosePlatform(const std::string& path) {
  std::string platform = Text(path);
  state_.x64 = EqualsCaseBlind(platform, "x64");
  if (!platform.empty() && !state_.x64 && !EqualsCaseBlind(platform, "x86"))
    ReportElementFailure(path, platform, "is no platform (x86 or x64)");
  if (!state_.x64) return kProgramFilesFolder;
  AddStandardFolderRow(kProgramFiles64Folder);
  return kProgramFiles64Folder;
}

void CPackageBuilder::MarkPlatform() {
  if (!state_.x64) return;
  // The package's languages are those of its ProductLanguage.
  std::string language = FindRowCaseBlind(database(), "Property", 1, "ProductLanguage", 2);
  SetSummaryText(kSummaryTemplate, "x64;" + (language.empty() ? std::string("1033") : language));

  std::vector<std::string> components;
  ScanTable(database(), "Component", [&](MSIHANDLE record) {
    components.push_back(GetRecordString(record, 1));
    return false;
  });
  for (const std::string& component : components)
    FindOrAdd(
        database(), "select * from `Component` where `Component` = ?", {component},
        [&](MSIHANDLE view, MSIHANDLE record) {
          MsiRecordSetInteger(record, 4, MsiRecordGetInteger(record, 4) | kComponent64Bit);
          MsiViewModify(view, MSIMODIFY_UPDATE, record);
        },
        nullptr);
}
