// The summary information's times: when the package was made, last saved
// and last printed, all the build's one time, so that a build repeated with
// the same SOURCE_DATE_EPOCH gives the same bytes.
#include "base/build_time.h"
#include "builder/package_builder.h"
#include "installer/installer_rules.h"
#include "installer/msi_handle.h"

void CPackageBuilder::SetSummaryTimes() {
  MsiHandle summary;
  bool written = MsiGetSummaryInformationA(database(), paths_.packagePath.c_str(), 10, summary.out()) == ERROR_SUCCESS;
  const std::uint64_t now = BuildFileTime();
  FILETIME time{static_cast<DWORD>(now), static_cast<DWORD>(now >> 32)};
  for (UINT id : {kSummaryLastPrinted, kSummaryCreated, kSummaryLastSaved})
    written = written && MsiSummaryInfoSetPropertyA(summary.get(), id, VT_FILETIME, 0, &time, nullptr) == ERROR_SUCCESS;
  if (!written || MsiSummaryInfoPersist(summary.get()) != ERROR_SUCCESS)
    ReportFailure(paths_.packagePath + ": cannot write the summary information's times");
}
