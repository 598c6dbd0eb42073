// The walk of a build-machine folder that a harvest describes: every file
// and folder under it, in the order a document lists them (case-blind, then
// by bytes), with the names Windows could not hold refused, as the build
// pass would refuse them, before any document is written.
#pragma once

#include <string>
#include <vector>

#include "base/result.h"

struct HarvestedFile {
  std::string name;
  unsigned long long size = 0;
};

struct HarvestedFolder {
  std::string name;
  std::vector<HarvestedFile> files;
  std::vector<HarvestedFolder> folders;
};

// Whether a relative path ("docs/guide.txt") is left out by one of the
// globs: a glob without "/" matches any file or folder by its name, one
// with "/" the whole path from the harvested folder ("docs/*.txt"). A
// folder left out leaves out all in it.
bool IsExcluded(const std::string& relativePath, const std::vector<std::string>& excludeGlobs);

// Walks the folder at `path`. Links are followed as the build pass follows
// them when it opens a file: a link to a file is that file, one to a
// folder that folder; a link that leads nowhere, one that leads back into
// a folder of the walk, a FIFO, a device or a socket is refused with its
// path. So is a name Windows cannot hold, a name that is no UTF-8 text, and
// two names of one folder that differ only in case.
Result<HarvestedFolder> WalkFolder(const std::string& path, const std::vector<std::string>& excludeGlobs);
