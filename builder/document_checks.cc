// The document checked before the build pass makes its package or stages
// a file: against the schema (warnings, errors when the pipeline is
// strict), and the values the package cannot do without (errors), each
// named with its element path and line.
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "base/guid_form.h"
#include "base/messages.h"
#include "base/paths.h"
#include "builder/package_builder.h"
#include "builder/upgrades.h"
#include "document/schema_check.h"
#include "installer/installer_rules.h"

namespace {

// Set by kalvenstoke-pack --strict: the schema's findings then fail the
// pass. An environment variable keeps the command line as callers know it.
bool Strict() {
  const char* strict = std::getenv("KALVENSTOKE_STRICT");
  return strict && *strict && std::string(strict) != "0";
}

}  // namespace

bool CPackageBuilder::CheckDocumentBeforeBuild() {
  Result<std::vector<std::string>> problems =
      CheckElementPlacement(document_, paths_.documentPath, SchemaPathFor(ExecutableFolder()));
  if (!problems) {
    ReportFailure("the document cannot be checked: " + problems.error());
    return false;
  }
  const bool strict = Strict();
  for (const std::string& problem : *problems) {
    if (strict)
      ReportFailure(problem);
    else
      ShowMessage(problem);
  }
  CheckNeededValues("/KALVENSTOKE/HEADER", "/KALVENSTOKE/INSTALL/COMPONENT");
  return !failed_;
}

void CPackageBuilder::CheckNeededValues(const std::string& headerPath, const std::string& componentsPath) {
  const std::string namePath = headerPath + "/NAME";
  if (Text(namePath).empty())
    ReportElementFailure(DescribeElement(namePath), "",
                         std::string(Count(namePath) > 0 ? "is empty" : "is missing") +
                             ": the product's name is what the installer shows and what its folders are called");

  const std::string versionPath = headerPath + "/VERSION";
  // An installer that cannot read the version compares the product with no
  // other: it would install beside every older one.
  if (std::string version = Text(versionPath); !version.empty() && !CheckInstallerVersion(version).ok())
    ReportElementFailure(DescribeElement(versionPath), version,
                         "is no version the installer accepts (one to four fields of digits, up to "
                         "255.255.65535.65535)");

  // The installer knows a product by its code: without one it installs
  // nothing, with a malformed one it cannot register or remove it.
  const std::string productCodePath = headerPath + "/PRODUCTCODE";
  if (std::string code = Text(productCodePath); code.empty())
    ReportElementFailure(DescribeElement(productCodePath), code,
                         std::string(Count(productCodePath) > 0 ? "is empty" : "is missing") +
                             ": the product needs its code, a GUID {XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}");
  else if (GuidFormOf(code) == GuidForm::kMalformed)
    ReportElementFailure(DescribeElement(productCodePath), code, kGuidFormReason);
  // The others may be left out: no upgrades, a package code made for the
  // build.
  for (const char* optional : {"/UPGRADECODE", "/PACKAGECODE"}) {
    const std::string path = headerPath + optional;
    if (std::string code = Text(path); !code.empty() && GuidFormOf(code) == GuidForm::kMalformed)
      ReportElementFailure(DescribeElement(path), code, kGuidFormReason);
  }

  // A component without a GUID is one the installer does not count; two of
  // one GUID would be counted as one, and removing either would remove or
  // keep the other's files.
  std::map<std::string, std::string> componentOfGuid;
  ForEachElement(componentsPath, [&](const std::string& componentPath) {
    const std::string guidPath = componentPath + "/GUID";
    std::string guid = Text(guidPath);
    if (guid.empty()) return;
    if (GuidFormOf(guid) == GuidForm::kMalformed)
      return ReportElementFailure(DescribeElement(guidPath), guid, kGuidFormReason);
    auto [first, isNew] = componentOfGuid.try_emplace(UpperCaseGuid(guid), guidPath);
    if (!isNew)
      ReportElementFailure(DescribeElement(guidPath), guid,
                           "is the GUID of " + DescribeElement(first->second) +
                               " too: two components of one GUID would be installed and removed as one");
  });
}
