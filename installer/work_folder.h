// The work folder of an output written whole and renamed into place:
// "<output>.unfinished-XXXXXX", beside the file it replaces, made afresh
// (mode 0700) so that nothing another user planted stands in it. For a
// database opened for writing it holds the path that libmsi commits to and
// the scratch files of libmsi and its storage library, so that everything
// written on the way to a package lies in one place named after it, and
// nothing but a whole package ever reaches the output's name; the directive
// file and the template database are written in one the same way.
//
// Its owner holds a lock on the folder for as long as it lives and removes
// it at the end. A folder of that name that nobody holds is what a killed
// run left behind; the next open of the same output removes it.
#pragma once

#include <string>

#include "base/file_descriptor.h"
#include "base/result.h"

class WorkFolder {
 public:
  WorkFolder() = default;
  WorkFolder(const WorkFolder&) = delete;
  WorkFolder& operator=(const WorkFolder&) = delete;
  ~WorkFolder();

  // Removes the stale work folders of `output`, then makes a fresh one.
  Status Create(const std::string& output);

  // Empty before Create.
  const std::string& path() const { return path_; }

 private:
  std::string path_;
  FileDescriptor lock_;
};
