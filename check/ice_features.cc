// The consistency rule of features: how many components one holds.
#include <map>

#include "base/text.h"
#include "check/ice_checks.h"
#include "check/ice_support.h"

using namespace ice;

void CheckIce47(const PackageTables& tables, std::vector<Finding>& findings) {
  // Older installers fail on a feature of more than 1600 components, and
  // the oldest on one of more than 817.
  constexpr std::size_t kLimit = 1600, kOldLimit = 817;
  const PackageTable& links = tables["FeatureComponents"];
  std::map<std::string, std::size_t> count;
  for (const Row& row : links.rows) ++count[Text(links, row, "Feature_")];
  const PackageTable& features = tables["Feature"];
  for (const Row& row : features.rows) {
    const std::string& feature = Text(features, row, "Feature");
    auto found = count.find(feature);
    if (found == count.end() || found->second <= kOldLimit) continue;
    std::string text = "Feature " + Quote(feature) + " has " + std::to_string(found->second) + " components";
    if (found->second > kLimit)
      Report(findings, "ICE47", Severity::Error, features, row, "",
             text + "; a feature may have at most 1600 components");
    else
      Report(findings, "ICE47", Severity::Warning, features, row, "",
             text +
                 "; this could cause problems on older installers, which take fewer than 817 components a "
                 "feature");
  }
}
