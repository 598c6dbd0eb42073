// The cabinet pass: the cabinet goes into the package's stream table, under
// its file name without blanks, which is the name the Media row gives it
// after its "#".
#include "base/paths.h"
#include "base/readable_file.h"
#include "builder/package_builder.h"
#include "installer/record_helpers.h"

void CPackageBuilder::EmbedCabinet(const std::string& cabinetPath) {
  MsiHandle view = OpenTableView(database(), "_Streams");
  if (!view) return;
  // A path without a folder names a cabinet in the working folder.
  std::string folder = FolderOf(cabinetPath);
  std::string name = AfterLastSeparator(cabinetPath);
  // Without its cabinet the package installs nothing; a run that left it
  // out must not pass for a good one.
  unsigned long long size;
  std::string reason;
  if (!CheckReadableFile(JoinPath(folder, name), &size, &reason))
    return ReportFailure(cabinetPath + ": the cabinet cannot be read: " + reason);
  InsertStreamRow(view.get(), name, folder);
}
