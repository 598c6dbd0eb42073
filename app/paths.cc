/*
 * Works on path text alone, except that the executable's folder comes from the /proc/self/exe link
 * and the temporary folder from the environment; whether a derived path exists is not checked.
 */
#include "app/paths.h"

#include <unistd.h>

#include <cstdlib>
#include <vector>

std::string JoinPath(const std::string& folder, const std::string& name) {
  return folder.empty() ? name : folder + "/" + name;
}

std::size_t LastSeparator(const std::string& path) { return path.find_last_of("/\\"); }

std::string AfterLastSeparator(const std::string& path) {
  std::size_t cut = LastSeparator(path);
  return cut == std::string::npos ? path : path.substr(cut + 1);
}

std::string ExecutableFolder() {
  std::vector<char> buffer(4096);
  // readlink adds no terminating zero, so the string below is built from the returned length.
  ssize_t length = readlink("/proc/self/exe", buffer.data(), buffer.size() - 1);
  if (length <= 0) return ".";
  std::string path(buffer.data(), static_cast<std::size_t>(length));
  std::size_t cut = path.find_last_of('/');
  return cut == std::string::npos ? "." : path.substr(0, cut);
}

std::string SystemTemporaryFolder() {
  const char* tmpdir = std::getenv("TMPDIR");
  // The trim below stops at one character, so "/" or "///" stays the root instead of becoming
  // empty.
  std::string folder = tmpdir && *tmpdir ? tmpdir : "/tmp";
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  return folder;
}

DerivedPaths DerivePaths(const std::string& documentPath) {
  std::string base = documentPath;
  std::size_t dot = base.find_last_of('.');
  if (dot != std::string::npos) base.resize(dot);
  DerivedPaths paths;
  paths.packagePath = base + ".msi";
  paths.directiveFilePath = base + ".ddf";
  paths.cabinetPath = base + ".cab";
  // Sought in the cut base: "in/setup.xml" gives the base "in/setup" and the folder "in", "/b.xml"
  // the folder "/".
  std::size_t cut = LastSeparator(base);
  // Assigned as a whole string: GCC 12 reports a false overlap (-Wrestrict)
  // for a literal assigned here after inlining.
  if (cut == std::string::npos) paths.documentFolder = std::string(1, '.');
  else if (cut == 0) paths.documentFolder = base.substr(0, 1);
  else paths.documentFolder = base.substr(0, cut);
  return paths;
}
