// The -o package path.
#include "app/output_path.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "base/paths.h"
#include "base/text.h"

// Judges a package path in two stages, its name by text alone and then its folder by asking the
// file system; ReadOptions asks the second only when the first finds no fault.
std::string PackagePathFault(const std::string& path) {
  const std::string name = AfterLastSeparator(path);
  // The length test comes first: it refuses a bare ".msi" and keeps size() - 4 from wrapping
  // around on shorter names; "a.msi" passes.
  if (name.size() <= 4 || !EqualsCaseBlind(name.substr(name.size() - 4), ".msi"))
    return "-o " + QuoteOnOneLine(path) + ": a package path names a file ending in .msi";
  return "";
}

std::string PackageFolderFault(const std::string& path) {
  const std::string folder = FolderOf(path);
  const std::string named = Concatenate({"-o ", QuoteOnOneLine(path), ": the folder ", QuoteOnOneLine(folder)});
  struct stat status;
  if (stat(folder.c_str(), &status) != 0) return Concatenate({named, " cannot be used: ", std::strerror(errno)});
  // stat follows links, so a link to a folder passes.
  if (!S_ISDIR(status.st_mode)) return Concatenate({named, " is no folder"});
  // The package, its directive file and cabinets are made beside it there.
  if (access(folder.c_str(), W_OK | X_OK) != 0)
    return Concatenate({named, " cannot be written: ", std::strerror(errno)});
  return "";
}
