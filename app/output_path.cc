// The -o package path.
#include "app/output_path.h"

#include "base/paths.h"
#include "base/text.h"

std::string PackagePathFault(const std::string& path) {
  const std::string name = AfterLastSeparator(path);
  if (name.size() <= 4 || !EqualsCaseBlind(name.substr(name.size() - 4), ".msi"))
    return "-o " + QuoteOnOneLine(path) + ": a package path names a file ending in .msi";
  return "";
}
