// The consistency rules of properties: the product's code, version and
// language, properties a package must not set, names that differ from a
// defined one only by case, searches' and upgrades' properties, and
// directories named like the installer's own properties.
#include <algorithm>
#include <cctype>
#include <map>
#include <set>

#include "base/guid_form.h"
#include "base/text.h"
#include "check/ice_checks.h"
#include "check/ice_support.h"

using namespace ice;

namespace {

// The installer's own properties, which a package reads but must not reuse
// for something else. (The standard folders are properties too, but a
// directory is meant to carry their names.)
const std::set<std::string, std::less<>>& InstallerProperties() {
  // Built on the first call and shared by the later ones. The spelling matters: CheckIce99 looks
  // names up exactly as written here, while CheckIce46 folds the case itself and shows these
  // spellings in its messages.
  static const std::set<std::string, std::less<>> kProperties = {"ACTION",
                                                                 "ADDDEFAULT",
                                                                 "ADDLOCAL",
                                                                 "ADDSOURCE",
                                                                 "AdminUser",
                                                                 "ADVERTISE",
                                                                 "AFTERREBOOT",
                                                                 "ALLUSERS",
                                                                 "ARPAUTHORIZEDCDFPREFIX",
                                                                 "ARPCOMMENTS",
                                                                 "ARPCONTACT",
                                                                 "ARPHELPLINK",
                                                                 "ARPHELPTELEPHONE",
                                                                 "ARPINSTALLLOCATION",
                                                                 "ARPNOMODIFY",
                                                                 "ARPNOREMOVE",
                                                                 "ARPNOREPAIR",
                                                                 "ARPPRODUCTICON",
                                                                 "ARPREADME",
                                                                 "ARPSIZE",
                                                                 "ARPSYSTEMCOMPONENT",
                                                                 "ARPURLINFOABOUT",
                                                                 "ARPURLUPDATEINFO",
                                                                 "COMPADDLOCAL",
                                                                 "COMPADDSOURCE",
                                                                 "COMPANYNAME",
                                                                 "ColorBits",
                                                                 "ComputerName",
                                                                 "CostingComplete",
                                                                 "CustomActionData",
                                                                 "Date",
                                                                 "DISABLEADVTSHORTCUTS",
                                                                 "DISABLEMEDIA",
                                                                 "DISABLEROLLBACK",
                                                                 "DiskPrompt",
                                                                 "EXECUTEACTION",
                                                                 "EXECUTEMODE",
                                                                 "FILEADDDEFAULT",
                                                                 "FILEADDLOCAL",
                                                                 "FILEADDSOURCE",
                                                                 "INSTALLLEVEL",
                                                                 "Installed",
                                                                 "Intel",
                                                                 "Intel64",
                                                                 "LIMITUI",
                                                                 "LOGACTION",
                                                                 "LogonUser",
                                                                 "Manufacturer",
                                                                 "MEDIAPACKAGEPATH",
                                                                 "MsiNetAssemblySupport",
                                                                 "MsiNTProductType",
                                                                 "Msix64",
                                                                 "OLEAdvtSupport",
                                                                 "OutOfDiskSpace",
                                                                 "OutOfNoRbDiskSpace",
                                                                 "PackageCode",
                                                                 "PATCH",
                                                                 "PhysicalMemory",
                                                                 "PIDKEY",
                                                                 "PIDTemplate",
                                                                 "Preselected",
                                                                 "PRIMARYFOLDER",
                                                                 "Privileged",
                                                                 "ProductCode",
                                                                 "ProductID",
                                                                 "ProductLanguage",
                                                                 "ProductName",
                                                                 "ProductState",
                                                                 "ProductVersion",
                                                                 "REBOOT",
                                                                 "REBOOTPROMPT",
                                                                 "REINSTALL",
                                                                 "REINSTALLMODE",
                                                                 "REMOVE",
                                                                 "RESUME",
                                                                 "RollbackDisabled",
                                                                 "ROOTDRIVE",
                                                                 "ScreenX",
                                                                 "ScreenY",
                                                                 "SecureCustomProperties",
                                                                 "ServicePackLevel",
                                                                 "SOURCELIST",
                                                                 "SystemLanguageID",
                                                                 "TerminalServer",
                                                                 "Time",
                                                                 "TRANSFORMS",
                                                                 "UILevel",
                                                                 "UpgradeCode",
                                                                 "UPGRADINGPRODUCTCODE",
                                                                 "UserLanguageID",
                                                                 "USERNAME",
                                                                 "UserSID",
                                                                 "Version9X",
                                                                 "VersionDatabase",
                                                                 "VersionMsi",
                                                                 "VersionNT",
                                                                 "VersionNT64",
                                                                 "VirtualMemory",
                                                                 "WindowsBuild"};
  return kProperties;
}

// A product version: up to four fields, the first two at most 255, the
// third at most 65535 (the installer ignores the fourth).
bool ValidVersion(std::string_view version) {
  // Splits at the dots and judges each field as it is cut off, so the first bad one ends the work.
  // The number of fields is judged last: "1.2.3.4.5" passes field by field and fails at the
  // return.
  std::size_t fields = 0, start = 0;
  while (true) {
    std::size_t end = version.find('.', start);
    std::string_view field =
        version.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    // An empty field rejects an empty version, "1..2" and the trailing dot of "1.2.". The limit of
    // five digits must come before std::stol below, which throws on text without digits and on
    // numbers too large for a long.
    if (field.empty() || field.size() > 5 ||
        !std::all_of(field.begin(), field.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)); }))
      return false;
    // fields counts those already accepted, so 0 and 1 stand for the first two. "255.255.65535"
    // passes and "1.256.0" fails at its second field. A fourth field is held to 65535 like the
    // third, although VersionFields later leaves it out.
    long limit = fields < 2 ? 255 : 65535;
    if (std::stol(std::string(field)) > limit) return false;
    ++fields;
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return fields >= 1 && fields <= 4;
}

// The first three fields as numbers, for comparing versions.
std::vector<long> VersionFields(std::string_view version) {
  // Does no checking of its own: std::atol turns text without leading digits into 0. CheckIce61
  // therefore passes a version through ValidVersion first and tests for an empty one before
  // comparing.
  std::vector<long> fields;
  std::size_t start = 0;
  // The last field sets end to the size and start to one beyond it, which ends the loop. Allowing
  // start to equal the size lets the empty text after a trailing dot count as a field of value 0.
  while (fields.size() < 3 && start <= version.size()) {
    std::size_t end = version.find('.', start);
    if (end == std::string_view::npos) end = version.size();
    fields.push_back(std::atol(std::string(version.substr(start, end - start)).c_str()));
    start = end + 1;
  }
  // Vectors compare element by element, and a shorter one that matches so far counts as less.
  // Filling up to three fields makes "1.2" equal to "1.2.0". Because the elements are numbers,
  // 1.10 comes after 1.9, which a comparison of the texts would get wrong.
  fields.resize(3, 0);
  return fields;
}

// The names a condition reads: identifiers outside quoted text, without
// the operators' words and the component and feature states ($, &, ?, !).
std::vector<std::string> ConditionNames(std::string_view condition) {
  // Scans once from left to right and keeps names in the order they are read, repeats included.
  // From NOT Installed AND &Main=3 OR Mode="Full" it returns Installed and Mode: the operators,
  // the feature state, the number and the quoted text drop out.
  static const std::set<std::string, std::less<>> kWords = {"NOT", "AND", "OR", "XOR", "EQV", "IMP"};
  std::vector<std::string> names;
  // The loop header does not advance i, so each branch has to do so itself; one that did not would
  // never end.
  for (std::size_t i = 0; i < condition.size();) {
    char c = condition[i];
    if (c == '"') {
      // Quoted text is jumped over as a whole, because words in it are values and not properties.
      // A quote that is never closed takes the rest of the condition with it.
      std::size_t end = condition.find('"', i + 1);
      i = end == std::string_view::npos ? condition.size() : end + 1;
      continue;
    }
    if (std::isalpha(static_cast<unsigned char>(c)) || c == '_') {
      std::size_t end = i;
      while (end < condition.size() && (std::isalnum(static_cast<unsigned char>(condition[end])) ||
                                        condition[end] == '_' || condition[end] == '.'))
        ++end;
      // The character just before the name decides. Besides the four state signs this includes %,
      // which marks an environment variable in a condition and so does not name a property either.
      bool state = i > 0 && std::string_view("$&?!%").find(condition[i - 1]) != std::string_view::npos;
      std::string name(condition.substr(i, end - i));
      // Operators are matched in upper case, so "and" or "Not" is dropped too, while a name is
      // kept as written because CheckIce46 judges its case.
      if (!state && !kWords.count(UpperCase(name))) names.push_back(name);
      // Also passes over a name that was left out. Otherwise the scan would resume inside it and
      // take "ain" from &Main for a property.
      i = end;
      continue;
    }
    ++i;
  }
  return names;
}

}  // namespace

// Makes three separate checks, so a package can get up to one finding for each property. A missing
// property and a malformed one share the condition and differ only in the message.
void CheckIce24(const PackageTables& tables, std::vector<Finding>& findings) {
  std::optional<std::string> code = PropertyValue(tables, "ProductCode");
  if (!code || GuidFormOf(*code) != GuidForm::kUpperCase)
    Report(findings, "ICE24", Severity::Error, "Property", "ProductCode", "Value",
           code ? "ProductCode " + Quote(*code) + " is not a valid GUID in upper case" : "ProductCode is not defined");
  std::optional<std::string> version = PropertyValue(tables, "ProductVersion");
  if (!version || !ValidVersion(*version))
    Report(findings, "ICE24", Severity::Error, "Property", "ProductVersion", "Value",
           version ? "ProductVersion " + Quote(*version) +
                         " is invalid: it must be major.minor.build, major and minor at most 255, build at most 65535"
                   : "ProductVersion is not defined");
  std::optional<std::string> language = PropertyValue(tables, "ProductLanguage");
  // True only for one to five digits. Being false for a missing property as well, it keeps the
  // next test from reading an empty optional and keeps std::stol within its range. "1033" passes,
  // "65536" fails on its value, and a list such as "1033,1031" fails here.
  bool numeric = language && !language->empty() && language->size() <= 5 &&
                 std::all_of(language->begin(), language->end(),
                             [](char c) { return std::isdigit(static_cast<unsigned char>(c)); });
  if (!numeric || std::stol(*language) > 65535)
    Report(findings, "ICE24", Severity::Error, "Property", "ProductLanguage", "Value",
           language ? "ProductLanguage " + Quote(*language) + " is not a valid language identifier"
                    : "ProductLanguage is not defined");
}

// Covers two unrelated matters: a property that the package should not preset, and tag removals
// that do not say which tag to remove.
void CheckIce40(const PackageTables& tables, std::vector<Finding>& findings) {
  // The presence of the property is enough; its value plays no part.
  if (PropertyValue(tables, "REINSTALLMODE"))
    Report(findings, "ICE40", Severity::Warning, "Property", "REINSTALLMODE", "",
           "REINSTALLMODE is defined in the Property table; this may cause difficulties");
  const PackageTable& removals = tables["RemoveIniFile"];
  constexpr long long kDeleteTag = 4;
  // A row whose Action holds no number does not compare equal to 4 and is passed over.
  for (const Row& row : removals.rows)
    if (Number(removals, row, "Action") == kDeleteTag && Text(removals, row, "Value").empty())
      Report(findings, "ICE40", Severity::Warning, removals, row, "Value",
             "RemoveIniFile entry " + Quote(Text(removals, row, "RemoveIniFile")) +
                 " must have a value, because the Action is \"Delete Tag\" (4)");
}

// Gathers the known spellings of each property under its upper-cased form, then holds the names in
// conditions against them. With only "Mode" defined, a condition that reads "MODE" is reported.
// With both defined, neither is. A name unknown in any case is left alone, since a property may be
// set at run time.
void CheckIce46(const PackageTables& tables, std::vector<Finding>& findings) {
  // Each defined name by its upper-cased form.
  std::map<std::string, std::set<std::string>> defined;
  // Seeding with the installer's own names means that "VERSIONNT" is caught as a misspelt
  // "VersionNT" although a package does not define that property itself.
  for (const std::string& name : InstallerProperties()) defined[UpperCase(name)].insert(name);
  const PackageTable& properties = tables["Property"];
  for (const Row& row : properties.rows) {
    const std::string& name = Text(properties, row, "Property");
    defined[UpperCase(name)].insert(name);
  }
  // Takes the column name as well, so that the lookup and the finding speak of the same column.
  auto check = [&](const PackageTable& table, std::string_view column) {
    for (const Row& row : table.rows) {
      for (const std::string& name : ConditionNames(Text(table, row, column))) {
        auto found = defined.find(UpperCase(name));
        // The two tests differ on purpose: the map is searched by the folded name, the set inside
        // it by the exact one. Only a name that matches the first and fails the second is wrong by
        // case alone.
        if (found == defined.end() || found->second.count(name)) continue;
        // Where several spellings are defined, the message names the first in sort order, in which
        // capitals come before lowercase letters.
        Report(findings, "ICE46", Severity::Warning, table, row, column,
               "Property " + Quote(name) + " in the condition differs from the defined property " +
                   Quote(*found->second.begin()) + " only by case");
        // One finding a row is enough; further names in the same condition are not looked at once
        // one has been reported.
        break;
      }
    }
  };
  for (std::string_view table : SequenceTables()) check(tables[table], "Condition");
  check(tables["Component"], "Condition");
  check(tables["Condition"], "Condition");
  check(tables["ControlCondition"], "Condition");
  check(tables["ControlEvent"], "Condition");
  check(tables["LaunchCondition"], "Condition");
}

// Judges each row by itself, so a property that several searches fill is reported on each of its
// rows. The reason for the rule is that the installer hands only public properties from the
// interface sequence to the execute sequence, so a private one found in the former would be lost
// to the latter.
void CheckIce52(const PackageTables& tables, std::vector<Finding>& findings) {
  const PackageTable& searches = tables["AppSearch"];
  for (const Row& row : searches.rows) {
    const std::string& property = Text(searches, row, "Property");
    if (!IsPublicProperty(property))
      Report(findings, "ICE52", Severity::Warning, searches, row, "Property",
             "Property " + Quote(property) +
                 " in the AppSearch table is a private property; it must be public (no lowercase letters)");
  }
}

// Gathers what concerns the whole table first: the secure list, the product's own codes and how
// often each property is used. Then it takes each row through its property, its version bounds
// and, for rows that remove this product's own relatives, the upper bound against the current
// version. The later steps rest on the earlier ones, so a row leaves the loop as soon as the next
// step would make no sense.
void CheckIce61(const PackageTables& tables, std::vector<Finding>& findings) {
  constexpr long long kOnlyDetect = 0x2, kMaxInclusive = 0x200;
  const PackageTable& upgrades = tables["Upgrade"];
  std::set<std::string> secure;
  if (auto list = PropertyValue(tables, "SecureCustomProperties")) {
    std::size_t start = 0;
    // Cuts the list at semicolons and keeps each piece exactly as written. Spaces are not trimmed
    // and case counts, so "OLD; NEW" holds "OLD" and " NEW", and a property NEW would be reported
    // as not listed.
    while (start <= list->size()) {
      std::size_t end = list->find(';', start);
      if (end == std::string::npos) end = list->size();
      secure.insert(list->substr(start, end - start));
      start = end + 1;
    }
  }
  std::optional<std::string> upgradeCode = PropertyValue(tables, "UpgradeCode");
  std::optional<std::string> productVersion = PropertyValue(tables, "ProductVersion");
  std::map<std::string, std::size_t> uses;
  // Counting needs a pass of its own: when two rows share a property, both are reported, and the
  // first could not know of the second in a single pass.
  for (const Row& row : upgrades.rows) ++uses[Text(upgrades, row, "ActionProperty")];
  for (const Row& row : upgrades.rows) {
    const std::string& property = Text(upgrades, row, "ActionProperty");
    std::string name = "Upgrade.ActionProperty " + Quote(property);
    // The two findings exclude each other: a private property is told to change its name, and only
    // a public one is looked up in the secure list.
    if (!IsPublicProperty(property))
      Report(findings, "ICE61", Severity::Error, upgrades, row, "ActionProperty",
             name + " must not contain lowercase letters");
    else if (!secure.count(property))
      Report(findings, "ICE61", Severity::Error, upgrades, row, "ActionProperty",
             name + " must be added to the SecureCustomProperties property");
    // The installer fills this property with the codes of the products it finds, so a value set
    // beforehand would look like a product found.
    if (PropertyValue(tables, property))
      Report(findings, "ICE61", Severity::Error, upgrades, row, "ActionProperty",
             name + " must not be set in the Property table");
    if (uses[property] > 1)
      Report(findings, "ICE61", Severity::Error, upgrades, row, "ActionProperty",
             name + " may be used in only one record of the Upgrade table");
    const std::string& minimum = Text(upgrades, row, "VersionMin");
    const std::string& maximum = Text(upgrades, row, "VersionMax");
    bool versionsValid = true;
    // Pairs each column's name with a pointer to its text, so both bounds go through one test and
    // a row with two bad versions gets two findings. An empty bound is left out because it means
    // that the range is open on that side.
    for (const auto& [column, value] : {std::pair{"VersionMin", &minimum}, std::pair{"VersionMax", &maximum}})
      if (!value->empty() && !ValidVersion(*value)) {
        versionsValid = false;
        Report(findings, "ICE61", Severity::Error, upgrades, row, column,
               "Upgrade." + std::string(column) + " " + Quote(*value) + " is not a valid product version");
      }
    // VersionFields would turn malformed text into zeros or partial numbers, so comparisons made
    // after this point would mislead.
    if (!versionsValid) continue;
    // Equal bounds pass, as does a pair that differs only in the fourth field, which is not
    // compared. A maximum of 1.10 with a minimum of 1.9 is in order, for 10 is more than 9.
    if (!minimum.empty() && !maximum.empty() && VersionFields(maximum) < VersionFields(minimum))
      Report(findings, "ICE61", Severity::Error, upgrades, row, "VersionMax",
             "Upgrade.VersionMax cannot be less than Upgrade.VersionMin (" + property + ")");
    // An upgrade of this product that removes what it finds must find only
    // older versions of it.
    long long attributes = Bits(upgrades, row, "Attributes");
    // Leaves out rows that only detect, rows for another product's upgrade code and packages whose
    // own version cannot be compared. The tests for presence stand before the values are read, and
    // that order must be kept. CheckIce24 already reports a missing or malformed ProductVersion.
    if ((attributes & kOnlyDetect) || !upgradeCode ||
        !EqualsCaseBlind(*upgradeCode, Text(upgrades, row, "UpgradeCode")) || !productVersion ||
        !ValidVersion(*productVersion))
      continue;
    auto current = VersionFields(*productVersion);
    // For a product of version 2.0.0, a maximum of 2.0.0 passes as long as the inclusive bit is
    // off. With the bit on, the range takes in the current version and is reported, as are a
    // maximum of 2.0.1 and an open one. The test for an empty maximum comes first, since
    // VersionFields would read it as 0.0.0.
    bool newer = maximum.empty() || VersionFields(maximum) > current ||
                 ((attributes & kMaxInclusive) && VersionFields(maximum) == current);
    if (newer)
      Report(findings, "ICE61", Severity::Warning, upgrades, row, "VersionMax",
             "This product should remove only older versions of itself; the maximum version " +
                 Quote(maximum.empty() ? std::string("(none)") : maximum) + " is not less than the current product's " +
                 Quote(*productVersion));
  }
}

// The installer sets a property named after each directory key to that directory's path, so a
// shared name would overwrite the installer's value. Only the exact spelling clashes, because
// property names are case-sensitive: "ProductName" is reported and "PRODUCTNAME" is not.
void CheckIce99(const PackageTables& tables, std::vector<Finding>& findings) {
  const PackageTable& directories = tables["Directory"];
  for (const Row& row : directories.rows) {
    const std::string& key = Text(directories, row, "Directory");
    if (InstallerProperties().count(key))
      Report(findings, "ICE99", Severity::Error, directories, row, "Directory",
             "The directory name " + Quote(key) +
                 " is the same as one of the installer's properties and can cause unforeseen side effects");
  }
}
