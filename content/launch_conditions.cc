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

// The locator rows of one SEARCH, keyed by `signature`: each answers
// whether they were written, or nothing when the document's values are
// refused (reported).

// A registry value: the root, then the key below it, each key name
// non-empty; the default value when no REGISTRYVALUE is named.
std::optional<bool> AddRegistryLocator(CPackageBuilder& builder, const std::string& itemPath,
                                       const std::string& signature) {
  const std::string registryKey = builder.Text(itemPath + "/REGISTRYKEY");
  const std::size_t slash = registryKey.find('\\');
  const std::optional<int> root = RootFromHiveName(registryKey.substr(0, slash));
  const std::string key = slash == std::string::npos ? "" : registryKey.substr(slash + 1);
  if (!root) {
    builder.ReportElementFailure(DescribeChild(builder, itemPath, "REGISTRYKEY"), registryKey,
                                 "a REGISTRYKEY starts with HKEY_CLASSES_ROOT, HKEY_CURRENT_USER, "
                                 "HKEY_LOCAL_MACHINE or HKEY_USERS (or HKCR, HKCU, HKLM, HKU)");
    return std::nullopt;
  }
  if (key.empty() || key.front() == '\\' || key.back() == '\\' || key.find("\\\\") != std::string::npos ||
      HasControlCharacter(key)) {
    builder.ReportElementFailure(DescribeChild(builder, itemPath, "REGISTRYKEY"), registryKey,
                                 "a REGISTRYKEY names a key below its root, each key name non-empty");
    return std::nullopt;
  }
  const std::string valueName = builder.Text(itemPath + "/REGISTRYVALUE");
  if (HasControlCharacter(valueName)) {
    builder.ReportElementFailure(DescribeChild(builder, itemPath, "REGISTRYVALUE"), valueName,
                                 "a value's name cannot hold a control character");
    return std::nullopt;
  }
  // A 64-bit package reads the 64-bit registry, where it writes its values.
  const bool x64 = EqualsCaseBlind(builder.Text("/KALVENSTOKE/HEADER/PLATFORM"), "x64");
  MsiHandle view = OpenTableView(builder.database(), "RegLocator");
  return view && InsertRow(view.get(), 5, [&](MSIHANDLE record) {
           MsiRecordSetStringA(record, 1, signature.c_str());
           MsiRecordSetInteger(record, 2, *root);
           MsiRecordSetStringA(record, 3, key.c_str());
           if (!valueName.empty()) MsiRecordSetStringA(record, 4, valueName.c_str());
           MsiRecordSetInteger(record, 5, kRawValue | (x64 ? kSixtyFourBitView : 0));
         });
}

// A file present in a folder: the folder's DrLocator row and the file's
// Signature row, whose key the property's search names.
std::optional<bool> AddFileLocator(CPackageBuilder& builder, const std::string& itemPath,
                                   const std::string& signature) {
  const std::string fileName = builder.Text(itemPath + "/FILENAME");
  if (std::string fault = WindowsNameFault(fileName); !fault.empty()) {
    builder.ReportElementFailure(DescribeChild(builder, itemPath, "FILENAME"), fileName, "a file name " + fault);
    return std::nullopt;
  }
  const std::string folder = builder.Text(itemPath + "/FOLDER");
  if (folder.empty() || HasControlCharacter(folder)) {
    builder.ReportElementFailure(DescribeChild(builder, itemPath, "FOLDER"), folder,
                                 "a SEARCH for a file needs the FOLDER it is looked for in, on one line");
    return std::nullopt;
  }
  const std::string names = IsShortName(fileName) ? fileName : GenerateShortName(fileName, {}) + "|" + fileName;
  MsiHandle folders = OpenTableView(builder.database(), "DrLocator");
  MsiHandle files = OpenTableView(builder.database(), "Signature");
  return folders && files &&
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
}

// An installed component, by its code: the property gets its key file.
std::optional<bool> AddComponentLocator(CPackageBuilder& builder, const std::string& itemPath,
                                        const std::string& signature) {
  const std::string componentId = builder.Text(itemPath + "/COMPONENTGUID");
  if (GuidFormOf(componentId) == GuidForm::kMalformed) {
    builder.ReportElementFailure(DescribeChild(builder, itemPath, "COMPONENTGUID"), componentId, kGuidFormReason);
    return std::nullopt;
  }
  MsiHandle view = OpenTableView(builder.database(), "CompLocator");
  return view && InsertRow(view.get(), 3, [&](MSIHANDLE record) {
           MsiRecordSetStringA(record, 1, signature.c_str());
           MsiRecordSetStringA(record, 2, UpperCaseGuid(componentId).c_str());
           MsiRecordSetInteger(record, 3, kKeyFile);
         });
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
    const int kinds = !Text(itemPath + "/REGISTRYKEY").empty() + !Text(itemPath + "/FILENAME").empty() +
                      !Text(itemPath + "/COMPONENTGUID").empty();
    if (kinds != 1)
      return ReportElementFailure(DescribeElement(itemPath), property,
                                  "a SEARCH looks for one thing: a REGISTRYKEY, a FILENAME or a COMPONENTGUID");

    const std::string signature = "Search" + std::to_string(ordinal);
    std::optional<bool> written =
        !Text(itemPath + "/REGISTRYKEY").empty() ? AddRegistryLocator(*this, itemPath, signature)
        : !Text(itemPath + "/FILENAME").empty()  ? AddFileLocator(*this, itemPath, signature)
                                                 : AddComponentLocator(*this, itemPath, signature);
    if (!written) return;
    MsiHandle searches = OpenTableView(database(), "AppSearch");
    *written = *written && searches && InsertRow(searches.get(), 2, [&](MSIHANDLE record) {
      MsiRecordSetStringA(record, 1, property.c_str());
      MsiRecordSetStringA(record, 2, signature.c_str());
    });
    // A per-machine install runs its execute sequence with raised rights,
    // which sees only the secure properties the wizard's search set.
    if (!*written || !AddSecureCustomProperty(database(), property))
      ReportFailure(paths_.packagePath + ": cannot write the AppSearch and locator rows of " +
                    DescribeElement(itemPath));
  });
}
