// Fuzz target: the package check, over a package file written into the
// fuzzer's private folder.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "check/package_check.h"
#include "fuzz/fuzz_helpers.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string package = PrivateFolder() + "/package.msi";
  if (!WriteBytes(package, data, size)) return 0;
  if (Result<std::vector<Finding>> findings = CheckPackage(package))
    for (const Finding& finding : *findings) FormatFinding(finding);
  return 0;
}
