// The product's environment variables (CPackageBuilder::AddEnvironment):
// an Environment row for each INSTALL/ENVIRONMENT element. A variable is
// set, or a value appended or prepended to it, when its component is
// installed, and taken away again when the component goes: a value added
// to a list such as PATH leaves the rest of the list as it was.
#include <string>

#include "base/text.h"
#include "builder/package_builder.h"
#include "content/child_element.h"
#include "installer/msi_handle.h"
#include "installer/record_helpers.h"

namespace {

// The installer reads these at the start of a Name as what to do with the
// variable, so a variable's own name may not start with one.
constexpr std::string_view kNamePrefixCharacters = "=+-!*";
// In a Value, where the variable's present value goes: "[~];x" appends x,
// "x;[~]" prepends it.
constexpr char kPresentValue[] = "[~]";
constexpr char kListSeparator = ';';

// Why the text cannot be a variable's name, or empty when it can be one.
std::string VariableNameFault(const std::string& name) {
  if (name.empty()) return "an ENVIRONMENT needs the variable's NAME";
  if (kNamePrefixCharacters.find(name.front()) != std::string_view::npos)
    return "a variable's name cannot start with one of =+-!*";
  if (name.find('=') != std::string::npos) return "a variable's name cannot hold \"=\"";
  if (HasControlCharacter(name)) return "a variable's name cannot hold a control character";
  return "";
}

}  // namespace

void CPackageBuilder::AddEnvironment(const std::string& installPath) {
  int ordinal = 0;
  ForEachElement(installPath + "/ENVIRONMENT", [&](const std::string& itemPath) {
    ++ordinal;
    const std::string name = Text(itemPath + "/NAME");
    if (std::string fault = VariableNameFault(name); !fault.empty())
      return ReportElementFailure(DescribeChild(*this, itemPath, "NAME"), name, fault);

    const std::string action = Text(itemPath + "/ACTION");
    const bool append = EqualsCaseBlind(action, "append");
    const bool prepend = EqualsCaseBlind(action, "prepend");
    if (!action.empty() && !append && !prepend && !EqualsCaseBlind(action, "set"))
      return ReportElementFailure(DescribeChild(*this, itemPath, "ACTION"), action,
                                  "the ACTION of an ENVIRONMENT is set, append or prepend");

    const std::string scope = Text(itemPath + "/SCOPE");
    const bool user = EqualsCaseBlind(scope, "user");
    if (!scope.empty() && !user && !EqualsCaseBlind(scope, "machine"))
      return ReportElementFailure(DescribeChild(*this, itemPath, "SCOPE"), scope,
                                  "the SCOPE of an ENVIRONMENT is user or machine");

    // An empty value would remove the variable at install; a second value
    // in one row of a list, or a present-value mark of the document's own,
    // makes what the installer adds and later takes away unpredictable.
    const std::string value = Text(itemPath + "/VALUE");
    if (value.empty())
      return ReportElementFailure(DescribeChild(*this, itemPath, "VALUE"), value,
                                  "an ENVIRONMENT needs the VALUE it sets or adds");
    if (value.find(kPresentValue) != std::string::npos)
      return ReportElementFailure(DescribeChild(*this, itemPath, "VALUE"), value,
                                  "a VALUE cannot hold [~]; ACTION says where the present value goes");
    if ((append || prepend) && value.find(kListSeparator) != std::string::npos)
      return ReportElementFailure(DescribeChild(*this, itemPath, "VALUE"), value,
                                  "a value appended or prepended is one item of the list, without \";\"");

    const std::string componentText = Text(itemPath + "/COMPONENT");
    const std::string component = ResolveComponentKey(componentText);
    if (component.empty())
      return ReportElementFailure(DescribeChild(*this, itemPath, "COMPONENT"), componentText,
                                  "the document has no COMPONENT of that NAME");

    // "=" sets at install, "-" removes at uninstall (with [~], only the
    // part this row added), "*" the machine's variable rather than the
    // user's.
    const std::string prefix = std::string(user ? "" : "*") + "=-";
    std::string rowValue = value;
    if (append) rowValue = Concatenate({kPresentValue, std::string(1, kListSeparator), value});
    if (prepend) rowValue = Concatenate({value, std::string(1, kListSeparator), kPresentValue});
    const std::string key = "Environment" + std::to_string(ordinal);
    MsiHandle view = OpenTableView(database(), "Environment");
    bool written = view && InsertRow(view.get(), 4, [&](MSIHANDLE record) {
                     MsiRecordSetStringA(record, 1, key.c_str());
                     MsiRecordSetStringA(record, 2, (prefix + name).c_str());
                     MsiRecordSetStringA(record, 3, rowValue.c_str());
                     MsiRecordSetStringA(record, 4, component.c_str());
                   });
    if (!written)
      ReportFailure(paths_.packagePath + ": cannot write the Environment row of " + DescribeElement(itemPath));
  });
}
