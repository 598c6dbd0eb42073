// Outputs written beside the path they replace and renamed over it once
// whole, so that no reader ever finds a half-written file at the path and a
// failed or killed run leaves what stood there as it was. The rename
// replaces whatever stands at the path (a link another user put there
// included) instead of writing through it.
#pragma once

#include <sys/types.h>

#include <string>

#include "base/file_descriptor.h"
#include "base/result.h"

// A new file of ours beside the path it is to replace.
struct FileBeside {
  FileDescriptor file;
  std::string path;
};

// Creates "<target>.partial-<process>-<n>" new (O_CREAT | O_EXCL, never
// through anything that stands there), with `mode` less the umask.
Result<FileBeside> CreateFileBeside(const std::string& target, mode_t mode = 0666);

// Flushes a file written in full to the disk and closes it, both checked:
// a rename must never show a file whose last bytes are not on the disk.
Status FlushAndClose(FileDescriptor& file);

// Renames the flushed file `written` over `target`, then flushes their
// folder, where the rename is recorded. Some file systems cannot flush a
// folder (EINVAL); the rename then lasts as they make it last. A failed
// flush of the folder is a failure although the file is in place by then:
// it may not outlast a crash.
Status RenameIntoPlace(const std::string& written, const std::string& target);

// Both, for a file that is renamed as soon as it is whole.
Status MoveIntoPlace(FileDescriptor& file, const std::string& written, const std::string& target);
