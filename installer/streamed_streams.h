// Streams of the package's stream table whose bytes are copied from their
// files in pieces while the package is written, never held in memory whole.
//
// libmsi reads every stream it is given into memory, so a cabinet of some
// hundred megabytes would cost as much memory as its size. A row of the
// stream table is therefore kept aside (its name and its file) and added to
// the compound file that libmsi committed: the committed file is copied,
// storage by storage and stream by stream, into a new one, and each kept
// stream is appended to it from its file, a large one's bytes copied by
// the kernel straight into its sectors.
#pragma once

#include <string>
#include <vector>

#include "base/result.h"

namespace installer {

struct StreamFromFile {
  std::string name;  // the name in the stream table, as the installer knows it
  std::string path;  // the file holding its bytes
};

// The compound file's name of a stream of the stream table (the packed
// form that the installer uses for names made of letters, digits, "." and
// "_"), as UTF-8.
std::string CompoundStreamName(const std::string& name);

// Writes `output` as the compound file `input` with `streams` added to its
// root storage, and its string pool mended for long strings when
// `mendStringPool` (installer/long_text.h). On failure nothing is left at
// `output`.
Status AddStreamsToCompoundFile(const std::string& input, const std::vector<StreamFromFile>& streams,
                                bool mendStringPool, const std::string& output);

}  // namespace installer
