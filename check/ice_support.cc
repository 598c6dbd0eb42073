// The helpers the consistency rules share.
#include "check/ice_support.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <set>

#include "base/text.h"

namespace ice {

// The map points into table.rows, so the table must outlive it and its rows must not be moved or
// changed in number meanwhile. emplace leaves an existing key alone, which is what keeps the first
// of several duplicates.
std::map<std::string, const Row*> RowsByKey(const PackageTable& table, std::string_view column) {
  std::map<std::string, const Row*> rows;
  for (const Row& row : table.rows) rows.emplace(Text(table, row, column), &row);
  return rows;
}

const std::string& Text(const PackageTable& table, const Row& row, std::string_view column) {
  // The shared empty string lives as long as the program, so callers may hold the returned
  // reference; otherwise it refers to the row's own cell and lasts only as long as that.
  static const std::string empty;
  int c = table.Column(column);
  // A row may be shorter than the table's column list, so its own size is tested as well.
  if (c < 0 || static_cast<std::size_t>(c) >= row.size()) return empty;
  return row[static_cast<std::size_t>(c)];
}

std::optional<long long> Number(const PackageTable& table, const Row& row, std::string_view column) {
  const std::string& text = Text(table, row, column);
  if (text.empty()) return std::nullopt;
  // strtoll reports overflow only through errno and does not clear it on success, so an older
  // error would otherwise make a good number look out of range.
  errno = 0;
  char* end = nullptr;
  long long value = std::strtoll(text.c_str(), &end, 10);
  // The whole text must be used up: "12" gives 12, but "12x" stops at the 'x' and gives none.
  if (errno != 0 || end == text.c_str() || *end != '\0') return std::nullopt;
  return value;
}

long long Bits(const PackageTable& table, const Row& row, std::string_view column) {
  return Number(table, row, column).value_or(0);
}

void Report(Findings& findings, std::string_view rule, Severity severity, const PackageTable& table, const Row& row,
            std::string_view column, std::string text) {
  Report(findings, rule, severity, table.name, table.KeyOf(row), column, std::move(text));
}

void Report(Findings& findings, std::string_view rule, Severity severity, std::string_view table, std::string key,
            std::string_view column, std::string text) {
  Finding finding;
  finding.severity = severity;
  finding.table = std::string(table);
  finding.key = std::move(key);
  finding.column = std::string(column);
  finding.text = std::move(text);
  finding.rule = std::string(rule);
  findings.push_back(std::move(finding));
}

std::optional<std::string> PropertyValue(const PackageTables& tables, std::string_view property) {
  const PackageTable& properties = tables["Property"];
  // A row whose Value is empty gives an empty string, which callers can tell from a property that
  // is not set.
  for (const Row& row : properties.rows)
    if (Text(properties, row, "Property") == property) return Text(properties, row, "Value");
  return std::nullopt;
}

bool IsPublicProperty(std::string_view name) {
  // Only ASCII a to z disqualify a name, so digits and underscores pass: "APP_DIR2" is public,
  // "AppDir" is not. An empty name is not public.
  return !name.empty() && std::none_of(name.begin(), name.end(), [](char c) { return c >= 'a' && c <= 'z'; });
}

std::string LongName(std::string_view name) {
  std::size_t bar = name.find('|');
  return std::string(bar == std::string_view::npos ? name : name.substr(bar + 1));
}

std::string Extension(std::string_view name) {
  std::size_t dot = name.rfind('.');
  // A separator after the last dot means that the dot belongs to a folder: "v1.2\readme" has no
  // extension, while "a.tar.gz" gives "gz".
  if (dot == std::string_view::npos || name.find_first_of("\\/", dot) != std::string_view::npos) return std::string();
  return LowerCase(name.substr(dot + 1));
}

bool IsUserProfileFolder(std::string_view directory) {
  static const std::set<std::string_view, std::less<>> kFolders = {
      "AppDataFolder", "DesktopFolder",   "FavoritesFolder", "LocalAppDataFolder", "MyPicturesFolder",
      "NetHoodFolder", "PersonalFolder",  "PrintHoodFolder", "ProgramMenuFolder",  "RecentFolder",
      "SendToFolder",  "StartMenuFolder", "StartupFolder",   "TemplateFolder",     "AdminToolsFolder"};
  return kFolders.count(directory) > 0;
}

const std::vector<std::string_view>& SequenceTables() {
  static const std::vector<std::string_view> kTables = {
      "AdminExecuteSequence", "AdminUISequence", "AdvtExecuteSequence", "InstallExecuteSequence", "InstallUISequence"};
  return kTables;
}

DirectoryTree::DirectoryTree(const PackageTables& tables) {
  const PackageTable& directories = tables["Directory"];
  for (const Row& row : directories.rows) {
    const std::string& key = Text(directories, row, "Directory");
    // Both maps are filled for the same key, and TargetPath relies on that when it reads name_
    // with at(). For duplicate keys the last row wins here.
    parent_[key] = Text(directories, row, "Directory_Parent");
    // "target:source", each "short|long"; the target is what installs.
    std::string_view defaultDir = Text(directories, row, "DefaultDir");
    std::size_t colon = defaultDir.find(':');
    // Without a colon, substr takes the whole text. "APPDIR~1|App Dir:src" is cut to "APPDIR~1|App
    // Dir" and stored as "app dir".
    name_[key] = LowerCase(LongName(defaultDir.substr(0, colon)));
  }
}

// Levels are collected from the folder upwards and joined in reverse. INSTALLDIR, named "App"
// under ProgramFilesFolder, which is "." under TARGETDIR, collects "app" and then
// "programfilesfolder", and gives "programfilesfolder\app".
std::string DirectoryTree::TargetPath(const std::string& key) const {
  std::vector<std::string> levels;
  std::string at = key;
  // A chain without a loop has no more steps than the table has keys, plus one for a parent
  // outside it; the count is what ends a chain that loops.
  for (std::size_t steps = 0; !at.empty() && steps <= parent_.size(); ++steps) {
    auto parent = parent_.find(at);
    if (parent == parent_.end()) {
      levels.push_back(LowerCase(at));  // a folder the tables do not hold: its key stands for it
      break;
    }
    // A standard folder (a child of the root whose name is ".") installs
    // where the installer puts it, whatever is above it.
    const std::string& name = name_.at(at);
    if (parent->second.empty() || parent->second == at || (name == "." && parent->second == "TARGETDIR")) {
      levels.push_back(LowerCase(at));
      break;
    }
    // A "." below any other parent means the parent's own folder, so it adds no level.
    if (name != ".") levels.push_back(name);
    at = parent->second;
  }
  std::string path;
  for (auto level = levels.rbegin(); level != levels.rend(); ++level) {
    if (!path.empty()) path += "\\";
    path += *level;
  }
  return path;
}

}  // namespace ice
