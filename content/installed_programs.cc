// The installed program that a SERVICE, a FILETYPE or an ACTION names: a
// FILE element of the document, found by its NAME as Windows compares
// names, with the File row the walk wrote for it and that row's component.
#include "base/text.h"
#include "builder/package_builder.h"
#include "installer/record_helpers.h"

CPackageBuilder::InstalledProgram CPackageBuilder::FindInstalledProgram(const FileKeyTable& fileKeys,
                                                                        const std::string& elementPath,
                                                                        const std::string& what) {
  const std::string name = Text(elementPath);
  if (name.empty()) {
    // An element that is absent has no line of its own: its parent's is shown.
    const std::size_t slash = elementPath.rfind('/');
    ReportElementFailure(
        DescribeElement(elementPath.substr(0, slash)), "",
        "has no " + elementPath.substr(slash + 1) + ": " + what + " must be the NAME of a FILE of the document");
    return {};
  }
  auto found = fileKeys.find(name);
  if (found == fileKeys.end())
    for (auto entry = fileKeys.begin(); entry != fileKeys.end(); ++entry)
      if (EqualsCaseBlind(entry->first, name)) {
        found = entry;
        break;
      }
  if (found == fileKeys.end()) {
    ReportElementFailure(DescribeElement(elementPath), name,
                         "names no FILE of the document: " + what + " must be one it installs");
    return {};
  }
  InstalledProgram program{found->second, {}};
  FindByKey(database(), "select * from `File` where `File` = ?", {program.fileKey},
            [&](MSIHANDLE, MSIHANDLE record) { program.component = GetRecordString(record, 2); });
  return program;
}
