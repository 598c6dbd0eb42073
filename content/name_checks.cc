// The names the document gives to files and folders of the target machine,
// checked before the pass reads or copies anything: a name that Windows
// reads as a path (".." or "a\b"), as a device ("aux.txt") or shortens
// ("a.txt.") would install somewhere else, as another file, or not at all;
// and the names of the build machine's support files, which the pass joins
// to their folders, must not reach outside them.
#include <string>

#include "base/text.h"
#include "builder/package_builder.h"
#include "content/file_names.h"
#include "content/short_names.h"

void CPackageBuilder::CheckNames(const std::string& directoryPath, const std::string& supportPath) {
  if (Count(directoryPath) > 0) {
    CheckTopFolderName(directoryPath + "/NAME", "/KALVENSTOKE/HEADER/VERSION");
    CheckShortName(directoryPath + "/SHORTNAME");
    CheckDirectoryContentNames(directoryPath);
  }
  ForEachElement(supportPath + "/FONT", [&](const std::string& fontPath) {
    CheckName(fontPath + "/NAME", "a file name");
    CheckShortName(fontPath + "/SHORTNAME");
  });
  ForEachElement(supportPath + "/ICON",
                 [&](const std::string& iconPath) { CheckName(iconPath + "/NAME", "a file name"); });
  // Without a NAME there is no license and no launch program.
  for (const char* optional : {"/LICENSEFILE/NAME", "/LAUNCHEXE/NAME"})
    if (!Text(supportPath + optional).empty()) CheckName(supportPath + optional, "a file name");
}

// The top folder, and the program group after it, are named NAME + " " +
// VERSION: that is the name Windows must hold (".. 1.0" is one). Without a
// VERSION the trailing blank, which Windows drops, leaves NAME. A fault
// that NAME alone does not show is the VERSION's. An INSTALLNAME beside
// NAME names the top folder instead, the same for every version.
void CPackageBuilder::CheckTopFolderName(const std::string& namePath, const std::string& versionPath) {
  const std::string installNamePath = namePath.substr(0, namePath.rfind('/')) + "/INSTALLNAME";
  if (!Text(installNamePath).empty()) {
    CheckName(installNamePath, "the top folder's name");
    return;
  }
  std::string name = Text(namePath);
  std::string version = Text(versionPath);
  std::string folderName = version.empty() ? name : name + " " + version;
  std::string fault = WindowsNameFault(folderName);
  if (fault.empty()) return;
  bool versionsFault = !version.empty() && WindowsNameFault(name).empty();
  ReportElementFailure(DescribeElement(versionsFault ? versionPath : namePath), versionsFault ? version : name,
                       "the top folder's name " + Quote(folderName) + " " + fault);
}

void CPackageBuilder::CheckDirectoryContentNames(const std::string& path) {
  ForEachElement(path + "/FILE", [&](const std::string& filePath) {
    bool named = CheckName(filePath + "/NAME", "a file name");
    CheckShortName(filePath + "/SHORTNAME");
    if (named && Count(filePath + "/SHORTCUT") > 0) CheckShortcutName(filePath);
  });
  ForEachElement(path + "/DIRECTORY", [&](const std::string& childPath) {
    CheckName(childPath + "/NAME", "a folder name");
    // Only the top folder's installed name differs from its NAME.
    if (std::string installName = Text(childPath + "/INSTALLNAME"); !installName.empty())
      ReportElementFailure(DescribeElement(childPath + "/INSTALLNAME"), installName,
                           "only the top DIRECTORY has an INSTALLNAME; a nested folder installs under its NAME");
    CheckShortName(childPath + "/SHORTNAME");
    CheckDirectoryContentNames(childPath);
  });
}

bool CPackageBuilder::CheckName(const std::string& path, const std::string& what) {
  std::string name = Text(path);
  std::string fault = WindowsNameFault(name);
  if (!fault.empty()) ReportElementFailure(DescribeElement(path), name, what + " " + fault);
  return fault.empty();
}

// A SHORTNAME that is no 8.3 name is replaced by a generated one, which is
// never a device; one that is an 8.3 name goes into the package as written.
void CPackageBuilder::CheckShortName(const std::string& path) {
  std::string shortName = Text(path);
  if (!IsShortName(shortName)) return;
  if (std::string fault = WindowsNameFault(shortName); !fault.empty())
    ReportElementFailure(DescribeElement(path), shortName, "a short name " + fault);
}

// The shortcuts' name is the DESCRIPTION; without one, the file's NAME
// without its extension.
void CPackageBuilder::CheckShortcutName(const std::string& filePath) {
  std::string descriptionPath = filePath + "/DESCRIPTION";
  if (std::string description = Text(descriptionPath); !description.empty()) {
    if (std::string fault = ShortcutNameFault(description); !fault.empty())
      ReportElementFailure(DescribeElement(descriptionPath), description, "a shortcut's name " + fault);
    return;
  }
  std::string namePath = filePath + "/NAME";
  std::string name = Text(namePath);
  if (std::string fault = ShortcutNameFault(WithoutExtension(name)); !fault.empty())
    ReportElementFailure(DescribeElement(namePath), name,
                         "the name of its shortcuts, " + Quote(WithoutExtension(name)) +
                             " (the NAME without its extension, for want of a DESCRIPTION), " + fault);
}
