// Path text as the program handles it: folders join with "/", and where a
// path is cut at its last separator both "/" and "\" count, since documents
// written on other machines use either.
#pragma once

#include <string>

#include "base/result.h"

// folder + "/" + name. An empty folder is the working folder, so the name
// stands alone: a document that gives no LOCALPATH means files beside the
// build, never files at the root of the file system.
std::string JoinPath(const std::string& folder, const std::string& name);

// Position of the last "/" or "\", or npos.
std::size_t LastSeparator(const std::string& path);

// The part after the last separator, or the whole path.
std::string AfterLastSeparator(const std::string& path);

// The folder of a path: the part before the last separator; "." for a path
// without one (the working folder); the separator itself for a path at the
// root ("/x" lies in "/").
std::string FolderOf(const std::string& path);

// The folder of the running executable.
std::string ExecutableFolder();

// $TMPDIR when set and not empty, else /tmp; without a trailing slash.
std::string SystemTemporaryFolder();

// Whether the path can stand in the cabinet directive file; the failure
// says why not ("holds a line break"). Every path there is a line of its own, a file's in double quotes: a
// line break would start lines of the path's own making (files to pack, and
// for the pipeline files to delete), and a quote may end it early or be
// taken away.
Status CheckListablePath(const std::string& path);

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
