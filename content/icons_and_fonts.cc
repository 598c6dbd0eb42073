// Icons and fonts, the support files listed under SUPPORTFILES rather than
// in the directory tree: Icon rows that shortcuts show, and font files that
// are staged like any install file and registered through Font rows.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "app/package_builder.h"
#include "app/paths.h"
#include "content/document_values.h"
#include "installer/msi_handle.h"
#include "installer/record_helpers.h"

namespace {

// Why the file at `path` cannot serve as a stream's bytes, or empty.
std::string UnreadableReason(const std::string& path) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::strerror(errno);
  struct stat status;
  bool regular = fstat(fd, &status) == 0 && S_ISREG(status.st_mode);
  close(fd);
  return regular ? std::string() : "not a regular file";
}

}  // namespace

void CPackageBuilder::AddIcons(const std::string& path) {
  std::string listPath = path + "/ICON";
  int count = Count(listPath);
  MsiHandle view = OpenTableView(database, "Icon");
  if (!view) return;
  for (int i = 1; i <= count; ++i) {
    std::string itemPath = listPath + ListPosition(i);
    std::string folder = Text(itemPath + "/LOCALPATH");
    std::string name = Text(itemPath + "/NAME");
    // An icon without bytes leaves its row empty and the shortcuts that
    // show it without a picture: the user must hear of it.
    std::string iconPath = JoinPath(folder, name);
    if (std::string reason = UnreadableReason(iconPath); !reason.empty())
      ReportFailure("cannot read the icon " + iconPath + ": " + reason);
    InsertStreamRow(view.get(), name, folder);
  }
}

void CPackageBuilder::AddFonts(const std::string& path) {
  std::string listPath = path + "/FONT";
  int count = Count(listPath);
  MsiHandle fileView = OpenTableView(database, "File");
  if (!fileView) return;
  MsiHandle fontView = OpenTableView(database, "Font");
  if (!fontView) return;
  for (int i = 1; i <= count; ++i) {
    std::string itemPath = listPath + ListPosition(i);
    std::string folder = Text(itemPath + "/LOCALPATH");
    std::string name = Text(itemPath + "/NAME");
    std::string shortName = Text(itemPath + "/SHORTNAME");
    int size = DecimalValue(Text(itemPath + "/SIZE"));
    // Fonts install as files of the component "Font", whose directory
    // (normally FontsFolder) decides where they land.
    std::string fileKey = StageFile(fileView.get(), name, shortName, "Font", size, folder);
    InsertFontRow(fontView.get(), fileKey);
  }
}

void CPackageBuilder::InsertFontRow(MSIHANDLE view, const std::string& fileKey) {
  // A null title lets the installer read the title from the font file.
  InsertRow(view, 2, [&](MSIHANDLE record) { MsiRecordSetStringA(record, 1, fileKey.c_str()); });
}
