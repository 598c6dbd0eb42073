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
//
// An LZX folder is one stream whose blocks refer back to the ones before,
// so there the folders are the work shared out: each worker compresses a
// folder of its own from its first block to its last, and the folders are
// written in order. The folder boundaries depend on the sizes alone, so the
// bytes do not depend on the number of threads either. A worker whose
// folder is ahead of the one being written stops once it holds a few MB
// of blocks, so memory stays bounded there too.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

#include "base/cabinet_limits.h"
#include "base/file_descriptor.h"
#include "cabinet/directive_reader.h"

// The input after which the next file starts a new folder.
constexpr unsigned long long kFolderInputBytes = 4ull << 20;

// A folder counts its 32 KiB data blocks in 16 bits: the most bytes one
// folder, and so one file, can hold.
constexpr unsigned long long kMaxFolderBytes = 65535ull * 32768ull;

struct CabinetWriteOptions {
  CabinetCompression compression = CabinetCompression::kMszip;
  int lzxWindowBits = 21;        // the LZX window, 2^15 to 2^21 bytes
  unsigned threads = 1;          // compressing threads, at least 1
  std::uint16_t dosDate = 0x21;  // every file's date and time, as the format stores them
  std::uint16_t dosTime = 0;
};

// A file to pack, opened and checked once (a regular file, its size), whose
// bytes the writer reads from that same descriptor: a path that is swapped
// for a FIFO or another file after the check is never opened again. Only
// past the number of files a process may hold open is a descriptor closed
// after the check (`file` then holds none); the writer opens that path
// again under the same rule and packs it only while it is the very file
// that was checked.
struct CabinetSource {
  FileDescriptor file;
  unsigned long long size = 0;
  dev_t device = 0;
  ino_t inode = 0;
  timespec modified{};
};

// Writes the cabinet of `entries`, whose sources are `sources` (opened and
// checked before), into the file open at `fd` from its start. Answers false
// with `error` set (the entry's line, or 0 for the cabinet as a whole).
bool WriteCabinet(const std::vector<CabinetEntry>& entries, const std::vector<CabinetSource>& sources,
                  const CabinetWriteOptions& options, int fd, DirectiveError* error);

// Opens the source of `entry` and checks it: answers it with the descriptor
// held, or with none and `error` set at the entry's line.
CabinetSource OpenCabinetSource(const CabinetEntry& entry, DirectiveError* error);
