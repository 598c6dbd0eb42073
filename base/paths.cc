// Joining and cutting paths, and the folders a run starts from.
#include "base/paths.h"

#include <unistd.h>

#include <cstdlib>
#include <vector>

std::string JoinPath(const std::string& folder, const std::string& name) {
  if (folder.empty()) return name;
  return folder.back() == '/' ? folder + name : folder + "/" + name;
}

std::size_t LastSeparator(const std::string& path) { return path.find_last_of("/\\"); }

std::string AfterLastSeparator(const std::string& path) {
  std::size_t cut = LastSeparator(path);
  // For a path that ends in a separator the name comes out empty: "dir/" is cut at 3, and
  // substr(4) of its four characters is "".
  return cut == std::string::npos ? path : path.substr(cut + 1);
}

std::string FolderOf(const std::string& path) {
  std::size_t cut = LastSeparator(path);
  if (cut == std::string::npos) return ".";
  // A cut at 0 keeps the separator, as an empty folder would make JoinPath move a file at the root
  // into the working folder.
  return path.substr(0, cut == 0 ? 1 : cut);
}

std::string ExecutableFolder() {
  std::vector<char> buffer(4096);
  ssize_t length = readlink("/proc/self/exe", buffer.data(), buffer.size() - 1);
  if (length <= 0) return ".";
  // readlink writes no terminating zero, so the length it returns has to bound the string.
  return FolderOf(std::string(buffer.data(), static_cast<std::size_t>(length)));
}

std::string SystemTemporaryFolder() {
  const char* tmpdir = std::getenv("TMPDIR");
  // The loop below stops at one character, so "/" stays the root instead of becoming empty.
  std::string folder = tmpdir && *tmpdir ? tmpdir : "/tmp";
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  return folder;
}

Status CheckListablePath(const std::string& path) {
  if (path.find_first_of("\r\n") != std::string::npos) return Failure{"holds a line break"};
  if (path.find('"') != std::string::npos) return Failure{"holds a double quote"};
  return {};
}

DerivedPaths DerivePaths(const std::string& documentPath) {
  std::string base = documentPath;
  std::size_t dot = base.find_last_of('.');
  if (dot != std::string::npos) base.resize(dot);
  DerivedPaths paths;
  paths.packagePath = base + ".msi";
  paths.directiveFilePath = base + ".ddf";
  paths.cabinetPath = base + ".cab";
  // Taken from the cut base, not from the document path: "/my.proj/app" is cut to "/my", whose
  // folder is "/".
  paths.documentFolder = FolderOf(base);
  return paths;
}
