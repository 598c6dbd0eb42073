// What the consistency rules share: reading a row's values whatever the
// package holds (a missing column reads as empty, a damaged number as
// none), reporting a finding under a rule's number, the properties, and
// the directory tree walked safely (a parent chain that loops ends).
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "check/package_check.h"
#include "check/package_tables.h"

namespace ice {

using Row = PackageTable::Row;
using Severity = Finding::Severity;
using Findings = std::vector<Finding>;

// The row's text in the column, empty where the table has no such column.
const std::string& Text(const PackageTable& table, const Row& row, std::string_view column);
// The row's number in the column; none when it is empty, not a number or
// out of range.
std::optional<long long> Number(const PackageTable& table, const Row& row, std::string_view column);
// The number, or 0 where there is none (attribute bits).
long long Bits(const PackageTable& table, const Row& row, std::string_view column);
// The table's rows by their text in the column; of rows with the same text,
// the first.
std::map<std::string, const Row*> RowsByKey(const PackageTable& table, std::string_view column);

void Report(Findings& findings, std::string_view rule, Severity severity, const PackageTable& table, const Row& row,
            std::string_view column, std::string text);
void Report(Findings& findings, std::string_view rule, Severity severity, std::string_view table, std::string key,
            std::string_view column, std::string text);

// The Property table's value, or none when the package does not set it.
std::optional<std::string> PropertyValue(const PackageTables& tables, std::string_view property);
// A public property is named without lowercase letters.
bool IsPublicProperty(std::string_view name);
// The long half of a "short|long" name.
std::string LongName(std::string_view name);
// The extension of a file name, lowercase, without the dot; empty when none.
std::string Extension(std::string_view name);

// The folders of the user's profile, where what a component installs is
// the current user's.
bool IsUserProfileFolder(std::string_view directory);

// The sequence tables, by name.
const std::vector<std::string_view>& SequenceTables();

// A component's key path kinds (Component.Attributes).
constexpr long long kRegistryKeyPath = 0x4;
constexpr long long kOdbcKeyPath = 0x20;

// The Registry table's roots.
constexpr long long kRootPerUserOrMachine = -1;
constexpr long long kRootCurrentUser = 1;

// The directory tree, each key with its parent row; walks stop at a row
// seen before, so a loop ends.
class DirectoryTree {
 public:
  explicit DirectoryTree(const PackageTables& tables);
  // The key itself or its nearest ancestor for which `test` answers true;
  // empty when none does.
  template <typename Test>
  std::string FindUp(const std::string& key, Test test) const {
    std::string at = key;
    for (std::size_t steps = 0; !at.empty() && steps <= parent_.size(); ++steps) {
      if (test(at)) return at;
      auto found = parent_.find(at);
      if (found == parent_.end() || found->second == at) break;
      at = found->second;
    }
    return std::string();
  }
  // The nearest of the user's profile folders at or above the key.
  std::string UserProfileFolderOf(const std::string& key) const {
    return FindUp(key, [](const std::string& at) { return IsUserProfileFolder(at); });
  }
  // Where the directory installs, as far as the tables tell: from the
  // nearest standard folder down, each level's long target name,
  // lowercase, joined by "\".
  std::string TargetPath(const std::string& key) const;
  bool Holds(const std::string& key) const { return parent_.count(key) > 0; }

 private:
  std::unordered_map<std::string, std::string> parent_;
  std::unordered_map<std::string, std::string> name_;  // the long target name, "." for the parent's folder
};

}  // namespace ice
