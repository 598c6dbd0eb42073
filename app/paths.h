// Path text as the program handles it: folders join with "/", and where a
// path is cut at its last separator both "/" and "\" count, since documents
// written on other machines use either.
#pragma once

#include <string>

// folder + "/" + name. An empty folder is the working folder, so the name
// stands alone: a document that gives no LOCALPATH means files beside the
// build, never files at the root of the file system. A folder that ends in
// "/" (the root "/") takes the name without another one.
std::string JoinPath(const std::string& folder, const std::string& name);

// Position of the last "/" or "\", or npos.
std::size_t LastSeparator(const std::string& path);

// The part after the last separator, or the whole path.
std::string AfterLastSeparator(const std::string& path);

// The folder a path names its file in: the text before the last separator;
// the root (the separator itself) for a path such as "/b.cab", whose text
// before it is empty; the working folder "." for a path without one.
std::string FolderOf(const std::string& path);

// The folder of the running executable.
std::string ExecutableFolder();

// $TMPDIR when set and not empty, else /tmp; without a trailing slash.
std::string SystemTemporaryFolder();

// The paths a run derives from its document path.
struct DerivedPaths {
  std::string packagePath;
  std::string directiveFilePath;
  std::string cabinetPath;
  std::string documentFolder;
};

// The base path is the document path cut at its last "." (anywhere in it,
// folders included); the package, directive file and cabinet add their
// extensions to it. The document folder is the base path up to its last
// separator; a path without one lies in the working folder ".".
DerivedPaths DerivePaths(const std::string& documentPath);
