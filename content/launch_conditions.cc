// What must hold before the product installs (CPackageBuilder::
// AddLaunchConditions): a LaunchCondition row for each INSTALL/CONDITION,
// its TEST in the installer's condition syntax and the MESSAGE shown when
// it is false; and what the install looks for on the machine first
// (CPackageBuilder::AddSearches): an AppSearch row for each INSTALL/SEARCH,
// which sets its PROPERTY from a registry value (RegLocator), the path of
// a file that is present (DrLocator and Signature) or the key file of an
// installed component (CompLocator), so that a condition can ask for it.
#include <optional>
#include <string>
#include <unordered_set>

#include "base/guid_form.h"
#include "base/identifier.h"
#include "base/text.h"
#include "builder/package_builder.h"
#include "content/child_element.h"
#include "content/file_names.h"
#include "content/short_names.h"
#include "installer/msi_handle.h"
#include "installer/product_properties.h"
#include "installer/record_helpers.h"
#include "registry/registration_script.h"

namespace {

// RegLocator's Type: the value read as it is; 16 reads the 64-bit view.
constexpr int kRawValue = 2;
constexpr int kSixtyFourBitView = 16;
// CompLocator's Type: the component's key path is a file, whose path the
// property receives.
constexpr int kKeyFile = 1;

// Why the text is no condition the installer can read, or empty: only the
// faults that are plain without evaluating it, an open string or an
// unbalanced parenthesis, which the installer would take as false and so
// refuse every install.
std::string ConditionFault(const std::string& condition) {
  int depth = 0;
  bool inString = false;
  for (char c : condition) {
    if (c == '"') inString = !inString;
    if (inString) continue;
    if (c == '(') ++depth;
    if (c == ')' && --depth < 0) return "a \")\" closes no \"(\"";
  }
  if (inString) return "a string is not closed by \"";
  if (depth > 0) return "a \"(\" is not closed";
  return "";
}

// A public property: the installer hands only those, named in upper case,
// from the command line and the wizard to the install.
bool IsPublicProperty(const std::string& name) {
  if (!IsIdentifier(name)) return false;
  for (char c : name)
    if (c >= 'a' && c <= 'z') return false;
  return true;
}

}  // namespace

void CPackageBuilder::AddLaunchConditions(const std::string& installPath) {
  std::unordered_set<std::string> taken;
  ForEachElement(installPath + "/CONDITION", [&](const std::string& itemPath) {
    const std::string test = Text(itemPath + "/TEST");
    if (test.empty())
      return ReportElementFailure(DescribeChild(*this, itemPath, "TEST"), test,
                                  "a CONDITION needs the TEST that must be true");
    if (std::string fault = ConditionFault(test); !fault.empty())
      return ReportElementFailure(DescribeChild(*this, itemPath, "TEST"), test, fault);
    if (HasControlCharacter(test))
      return ReportElementFailure(DescribeChild(*this, itemPath, "TEST"), test, "a condition is one line of text");
    const std::string message = Text(itemPath + "/MESSAGE");
    if (message.empty())
      return ReportElementFailure(DescribeChild(*this, itemPath, "MESSAGE"), message,
                                  "a CONDITION needs the MESSAGE shown when its TEST is false");
    // The condition is the row's key: a second one would keep the first
    // row's message without a word.
    if (!taken.insert(test).second)
      return ReportElementFailure(DescribeChild(*this, itemPath, "TEST"), test, "an earlier CONDITION has this TEST");
    MsiHandle view = OpenTableView(database(), "LaunchCondition");
    bool written = view && InsertRow(view.get(), 2, [&](MSIHANDLE record) {
                     MsiRecordSetStringA(record, 1, test.c_str());
                     MsiRecordSetStringA(record, 2, message.c_str());
                   });
    if (!written)
      ReportFailure(paths_.packagePath + ": cannot write the LaunchCondition row of " + DescribeElement(itemPath));
  });
}

void CPackageBuilder::AddSearches(const std::string& installPath) {
  const bool x64 = EqualsCaseBlind(Text("/KALVENSTOKE/HEADER/PLATFORM"), "x64");
  int ordinal = 0;
  ForEachElement(installPath + "/SEARCH", [&](const std::string& itemPath) {
    ++ordinal;
    const std::string property = Text(itemPath + "/PROPERTY");
    if (property.empty())
      return ReportElementFailure(DescribeChild(*this, itemPath, "PROPERTY"), property,
                                  "a SEARCH needs the PROPERTY it sets");
    if (!IsPublicProperty(property))
      return ReportElementFailure(DescribeChild(*this, itemPath, "PROPERTY"), property,
                                  "the PROPERTY of a SEARCH is a public property: upper-case letters, digits, "
                                  "\"_\" and \".\", starting with a letter or \"_\"");

    const std::string registryKey = Text(itemPath + "/REGISTRYKEY");
    const std::string fileName = Text(itemPath + "/FILENAME");
    const std::string componentId = Text(itemPath + "/COMPONENTGUID");
    const int kinds = !registryKey.empty() + !fileName.empty() + !componentId.empty();
    if (kinds != 1)
      return ReportElementFailure(DescribeElement(itemPath), property,
                                  "a SEARCH looks for one thing: a REGISTRYKEY, a FILENAME or a COMPONENTGUID");

    const std::string signature = "Search" + std::to_string(ordinal);
    std::string table;
    bool written = false;
    if (!registryKey.empty()) {
      // The root, then the key below it, each key name non-empty.
      const std::size_t slash = registryKey.find('\\');
      const std::optional<int> root = RootFromHiveName(registryKey.substr(0, slash));
      const std::string key = slash == std::string::npos ? "" : registryKey.substr(slash + 1);
      if (!root)
        return ReportElementFailure(DescribeChild(*this, itemPath, "REGISTRYKEY"), registryKey,
                                    "a REGISTRYKEY starts with HKEY_CLASSES_ROOT, HKEY_CURRENT_USER, "
                                    "HKEY_LOCAL_MACHINE or HKEY_USERS (or HKCR, HKCU, HKLM, HKU)");
      if (key.empty() || key.front() == '\\' || key.back() == '\\' || key.find("\\\\") != std::string::npos ||
          HasControlCharacter(key))
        return ReportElementFailure(DescribeChild(*this, itemPath, "REGISTRYKEY"), registryKey,
                                    "a REGISTRYKEY names a key below its root, each key name non-empty");
      const std::string valueName = Text(itemPath + "/REGISTRYVALUE");
      if (HasControlCharacter(valueName))
        return ReportElementFailure(DescribeChild(*this, itemPath, "REGISTRYVALUE"), valueName,
                                    "a value's name cannot hold a control character");
      table = "RegLocator";
      MsiHandle view = OpenTableView(database(), table);
      written = view && InsertRow(view.get(), 5, [&](MSIHANDLE record) {
                  MsiRecordSetStringA(record, 1, signature.c_str());
                  MsiRecordSetInteger(record, 2, *root);
                  MsiRecordSetStringA(record, 3, key.c_str());
                  if (!valueName.empty()) MsiRecordSetStringA(record, 4, valueName.c_str());
                  MsiRecordSetInteger(record, 5, kRawValue | (x64 ? kSixtyFourBitView : 0));
                });
    } else if (!fileName.empty()) {
      if (std::string fault = WindowsNameFault(fileName); !fault.empty())
        return ReportElementFailure(DescribeChild(*this, itemPath, "FILENAME"), fileName, "a file name " + fault);
      const std::string folder = Text(itemPath + "/FOLDER");
      if (folder.empty() || HasControlCharacter(folder))
        return ReportElementFailure(DescribeChild(*this, itemPath, "FOLDER"), folder,
                                    "a SEARCH for a file needs the FOLDER it is looked for in");
      const std::string names = IsShortName(fileName) ? fileName : GenerateShortName(fileName, {}) + "|" + fileName;
      table = "DrLocator";
      MsiHandle folders = OpenTableView(database(), "DrLocator");
      MsiHandle files = OpenTableView(database(), "Signature");
      written = folders && files &&
                InsertRow(folders.get(), 4,
                          [&](MSIHANDLE record) {
                            MsiRecordSetStringA(record, 1, signature.c_str());
                            MsiRecordSetStringA(record, 3, folder.c_str());
                            MsiRecordSetInteger(record, 4, 0);
                          }) &&
                InsertRow(files.get(), 9, [&](MSIHANDLE record) {
                  MsiRecordSetStringA(record, 1, signature.c_str());
                  MsiRecordSetStringA(record, 2, names.c_str());
                });
    } else {
      if (GuidFormOf(componentId) == GuidForm::kMalformed)
        return ReportElementFailure(DescribeChild(*this, itemPath, "COMPONENTGUID"), componentId, kGuidFormReason);
      table = "CompLocator";
      MsiHandle view = OpenTableView(database(), table);
      written = view && InsertRow(view.get(), 3, [&](MSIHANDLE record) {
                  MsiRecordSetStringA(record, 1, signature.c_str());
                  MsiRecordSetStringA(record, 2, UpperCaseGuid(componentId).c_str());
                  MsiRecordSetInteger(record, 3, kKeyFile);
                });
    }
    MsiHandle searches = OpenTableView(database(), "AppSearch");
    written = written && searches && InsertRow(searches.get(), 2, [&](MSIHANDLE record) {
                MsiRecordSetStringA(record, 1, property.c_str());
                MsiRecordSetStringA(record, 2, signature.c_str());
              });
    // A per-machine install runs its execute sequence with raised rights,
    // which sees only the secure properties the wizard's search set.
    if (!written || !AddSecureCustomProperty(database(), property))
      ReportFailure(paths_.packagePath + ": cannot write the " + table + " and AppSearch rows of " +
                    DescribeElement(itemPath));
  });
}
