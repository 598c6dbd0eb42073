// Writing a cabinet file: its header, folders, file entries and data
// blocks, the blocks compressed on several threads and written in order.
//
// The files are laid out over several folders, a new one starting at the
// first file boundary after every kFolderInputBytes of input, and cut into
// data blocks of 32 KiB of the folders' joined bytes. An MSZIP block is a
// deflate stream of its own ("CK" first) that needs no other block, so any
// block can be compressed as soon as it is read: the bytes depend on the
// files alone, never on the number of threads. (Taking the previous block
// as a dictionary, which the format allows, made text 10 % smaller but
// compressing 30 to 80 % slower.) A fixed number of blocks is in flight at
// any time, so memory stays bounded whatever the files' sizes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/cabinet_limits.h"
#include "cabinet/directive_reader.h"

// The input after which the next file starts a new folder.
constexpr unsigned long long kFolderInputBytes = 4ull << 20;

// A folder counts its 32 KiB data blocks in 16 bits: the most bytes one
// folder, and so one file, can hold.
constexpr unsigned long long kMaxFolderBytes = 65535ull * 32768ull;

struct CabinetWriteOptions {
  CabinetCompression compression = CabinetCompression::kMszip;
  unsigned threads = 1;          // compressing threads, at least 1
  std::uint16_t dosDate = 0x21;  // every file's date and time, as the format stores them
  std::uint16_t dosTime = 0;
};

// Writes the cabinet of `entries`, whose sizes are `sizes` (read and
// checked before), into the file open at `fd` from its start. Answers false
// with `error` set (the entry's line, or 0 for the cabinet as a whole).
bool WriteCabinet(const std::vector<CabinetEntry>& entries, const std::vector<unsigned long long>& sizes,
                  const CabinetWriteOptions& options, int fd, DirectiveError* error);
