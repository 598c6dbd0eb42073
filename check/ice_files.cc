// The consistency rules of files: fonts in the fonts folder, one file a
// target path, compressed files that cannot run from source, and files
// in the folders of one user only.
#include <map>
#include <set>

#include "base/text.h"
#include "check/ice_checks.h"
#include "check/ice_support.h"

using namespace ice;

namespace {

// File attributes: the file is not compressed, or is, whatever the package's
// default.
constexpr long long kNoncompressed = 0x2000;
// CheckIce35 tests this bit before the other, so a file that carries both counts as compressed.
constexpr long long kCompressed = 0x4000;
// Component attributes: it runs from source only, or may.
constexpr long long kSourceOnly = 0x1;
// CheckIce35 tests both component bits as one mask, so either alone brings a component under its
// rule.
constexpr long long kOptional = 0x2;

}  // namespace

// Follows each Font row to its File row and on to that file's Component row, whose Directory_
// decides. A break in that chain is passed over without a finding, because then there is no
// directory to judge.
void CheckIce07(const PackageTables& tables, std::vector<Finding>& findings) {
  const PackageTable& fonts = tables["Font"];
  const PackageTable& files = tables["File"];
  const PackageTable& components = tables["Component"];
  auto fileRows = RowsByKey(files, "File");
  auto componentRows = RowsByKey(components, "Component");
  for (const Row& row : fonts.rows) {
    const std::string& file = Text(fonts, row, "File_");
    auto found = fileRows.find(file);
    if (found == fileRows.end()) continue;
    auto component = componentRows.find(Text(files, *found->second, "Component_"));
    if (component == componentRows.end()) continue;
    const std::string& directory = Text(components, *component->second, "Directory_");
    // The key must match exactly: a folder below FontsFolder with a key of its own is reported
    // too.
    if (directory != "FontsFolder")
      Report(findings, "ICE07", Severity::Error, fonts, row, "File_",
             Quote(file) + " is a Font and must be installed to the FontsFolder; its install directory is " +
                 Quote(directory));
  }
}

// Gives each file a target path, made of its component's resolved directory and its long name, and
// remembers who claimed that path first. If component A installs README.TXT and component B
// readme.txt into the same folder, the names fold to one path and B's row is reported against A.
void CheckIce30(const PackageTables& tables, std::vector<Finding>& findings) {
  const PackageTable& files = tables["File"];
  const PackageTable& components = tables["Component"];
  auto componentRows = RowsByKey(components, "Component");
  DirectoryTree tree(tables);
  // Many files share a directory, so each key is resolved once and kept. Two different keys may
  // lead to the same path, which is why componentAt is keyed by path and not by directory key.
  std::map<std::string, std::string> pathOfDirectory;
  std::map<std::string, std::string> componentAt;  // target path → the first component installing there
  for (const Row& row : files.rows) {
    const std::string& component = Text(files, row, "Component_");
    auto found = componentRows.find(component);
    if (found == componentRows.end()) continue;
    const std::string& directory = Text(components, *found->second, "Directory_");
    auto path = pathOfDirectory.find(directory);
    if (path == pathOfDirectory.end()) path = pathOfDirectory.emplace(directory, tree.TargetPath(directory)).first;
    std::string name = LowerCase(LongName(Text(files, row, "FileName")));
    // emplace leaves an existing entry alone, so the first component keeps the path: a second and
    // a third claimant are each reported against it. A component that installs to the same path
    // twice raises nothing here.
    auto [at, fresh] = componentAt.emplace(path->second + "\\" + name, component);
    if (!fresh && at->second != component)
      Report(findings, "ICE30", Severity::Error, files, row, "FileName",
             "The target file " + Quote(name) + " is installed in " + Quote(path->second) +
                 " by two different components, " + Quote(at->second) + " and " + Quote(component) +
                 "; this breaks component reference counting");
  }
}

// Settles for each file whether it is compressed, then looks at its component's source bits. The
// finding is placed on the Component row, since that is where the attribute stands.
void CheckIce35(const PackageTables& tables, std::vector<Finding>& findings) {
  const PackageTable& files = tables["File"];
  const PackageTable& components = tables["Component"];
  const PackageTable& media = tables["Media"];
  auto componentRows = RowsByKey(components, "Component");
  // A file without a compression bit of its own is compressed when its
  // disk keeps it in a cabinet.
  std::map<long long, bool> diskHasCabinet;  // LastSequence → a cabinet
  // A row without a number in LastSequence adds no disk, and of two rows with the same number the
  // later one counts. The map must stay ordered, because the lookup below searches it by range.
  for (const Row& row : media.rows)
    if (auto last = Number(media, row, "LastSequence")) diskHasCabinet[*last] = !Text(media, row, "Cabinet").empty();
  // Holds the components already reported, so that one with many compressed files gets a single
  // finding, which names the first such file.
  std::set<std::string> reported;
  for (const Row& row : files.rows) {
    long long attributes = Bits(files, row, "Attributes");
    bool compressed = attributes & kCompressed;
    if (!compressed && !(attributes & kNoncompressed)) {
      // A file belongs to the first disk whose LastSequence is not below its own Sequence. With
      // disks ending at 10 (cabinet) and 20 (no cabinet), file 10 is compressed and file 11 is
      // not; file 21 lies past the last disk and counts as not compressed.
      auto disk = diskHasCabinet.lower_bound(Bits(files, row, "Sequence"));
      compressed = disk != diskHasCabinet.end() && disk->second;
    }
    if (!compressed) continue;
    const std::string& component = Text(files, row, "Component_");
    auto found = componentRows.find(component);
    if (found == componentRows.end()) continue;
    if ((Bits(components, *found->second, "Attributes") & (kSourceOnly | kOptional)) &&
        reported.insert(component).second)
      Report(findings, "ICE35", Severity::Error, components, *found->second, "Attributes",
             "Component " + Quote(component) + " cannot be Run From Source because it contains the compressed file " +
                 Quote(Text(files, row, "File")));
  }
}

// Asks the same question of three tables: does the row's directory lie in, or below, a folder that
// belongs to one user? Files reach their directory through their component, while IniFile and
// Shortcut rows name theirs directly.
void CheckIce91(const PackageTables& tables, std::vector<Finding>& findings) {
  static const std::set<std::string, std::less<>> kOneUserFolders = {
      "AppDataFolder", "FavoritesFolder", "NetHoodFolder",    "PersonalFolder",    "PrintHoodFolder",
      "RecentFolder",  "SendToFolder",    "MyPicturesFolder", "LocalAppDataFolder"};
  DirectoryTree tree(tables);
  // Gives the folder found on the way up from the directory; the callers take an empty result to
  // mean that there is none.
  auto oneUserFolder = [&](const std::string& directory) {
    return tree.FindUp(directory, [](const std::string& at) { return kOneUserFolders.count(at) > 0; });
  };
  auto tail = [](const std::string& folder) {
    return " will be installed to the per user directory " + Quote(folder) +
           " that does not vary based on ALLUSERS value; it won't be copied to each user's profile even if a per "
           "machine installation is desired";
  };
  const PackageTable& files = tables["File"];
  const PackageTable& components = tables["Component"];
  auto componentRows = RowsByKey(components, "Component");
  for (const Row& row : files.rows) {
    auto found = componentRows.find(Text(files, row, "Component_"));
    if (found == componentRows.end()) continue;
    std::string folder = oneUserFolder(Text(components, *found->second, "Directory_"));
    if (!folder.empty())
      Report(findings, "ICE91", Severity::Warning, files, row, "Component_",
             "The file " + Quote(Text(files, row, "File")) + tail(folder));
  }
  const PackageTable& iniFiles = tables["IniFile"];
  for (const Row& row : iniFiles.rows) {
    std::string folder = oneUserFolder(Text(iniFiles, row, "DirProperty"));
    if (!folder.empty())
      Report(findings, "ICE91", Severity::Warning, iniFiles, row, "DirProperty",
             "The IniFile " + Quote(Text(iniFiles, row, "IniFile")) + tail(folder));
  }
  const PackageTable& shortcuts = tables["Shortcut"];
  for (const Row& row : shortcuts.rows) {
    std::string folder = oneUserFolder(Text(shortcuts, row, "Directory_"));
    if (!folder.empty())
      Report(findings, "ICE91", Severity::Warning, shortcuts, row, "Directory_",
             "The shortcut " + Quote(Text(shortcuts, row, "Shortcut")) + tail(folder));
  }
}
