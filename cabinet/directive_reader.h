// The cabinet directive file as the cabinet maker reads it.
//
// The build pass writes it (one line each, ending in CR LF; LF alone is
// read too):
//
//   .OPTION EXPLICIT
//   .Set CabinetName1=app.cab
//   .Set DiskDirectoryTemplate=/home/me/proj
//   .Set CompressionType=MSZIP
//   .Set Cabinet=on
//   .Set Compress=on
//   .Set MaxDiskSize=0
//   "/tmp/_0000001.___"
//
// and may add ".Set CompressionThreads=N", the number of threads that
// compress (0, the default, for one per core; the bytes do not depend on
// it). A product too large for one cabinet is split: where a cabinet is
// full, the pass writes
//
//   .Set CabinetName2=app2.cab
//   .New Cabinet
//
// and the file lines after it go into the next cabinet.
//
// Lines of the format:
// - empty lines, and comment lines that start with ";";
// - ".OPTION EXPLICIT": from here on a variable must be one of the cabinet's
//   own (the seven above) or declared with ".Define" before ".Set" uses it;
// - ".New Cabinet": the files after it go into the next cabinet; the one
//   before must hold a file;
// - ".Set name=value" and ".Define name=value"; a value runs to the end of
//   the line as it stands (folders may hold blanks), without the quotes
//   when it is enclosed in them. Variable names are case-blind. "%name%"
//   references are not expanded, so paths are read exactly as written;
// - a file line: a source path, in double quotes or a bare word, then
//   optionally the name to give the file in the cabinet. Without one, the
//   file takes its own name: the part after the last "/" or "\". A quoted
//   text ends at the first quote followed by a blank or the line's end, so
//   a quote inside a path needs no escape.
//
// ".Set CompressionType=LZX" compresses with LZX, its window of
// 2^CompressionMemory bytes (15 to 21, 21 unless set).
//
// What the maker can make: cabinets compressed with MSZIP or LZX, or stored
// (NONE, or Compress=off), without a size limit of their own (MaxDiskSize=0), the
// n-th at DiskDirectoryTemplate/CabinetName<n>, names that differ without
// regard to case and do not end in a blank. The cabinet settings come
// before the first file; only the name of a cabinet still to start may be
// set later. Anything else is refused with the line that asks for it. A
// file without file lines reads well; the maker refuses to make a cabinet
// of it.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/cabinet_limits.h"
#include "base/text.h"

enum class CabinetCompression { kNone, kMszip, kLzx };

// One file line: where the bytes come from, the name they get and the
// cabinet they go into (0 for the first).
struct CabinetEntry {
  std::string sourcePath;
  std::string nameInCabinet;
  int line = 0;
  std::size_t cabinet = 0;
};

struct CabinetDirectives {
  // CabinetName1, CabinetName2, ...: the n-th cabinet's name at [n - 1],
  // empty where it is unset; as many as there are cabinets, or more.
  std::vector<std::string> cabinetNames;
  std::size_t cabinetCount = 1;  // one, and one more for each ".New Cabinet"
  std::string diskDirectory;     // DiskDirectoryTemplate; empty = working folder
  CabinetCompression compression = CabinetCompression::kMszip;
  int lzxWindowBits = 21;  // CompressionMemory: an LZX window of 2^15 to 2^21 bytes
  unsigned threads = 0;  // CompressionThreads; 0 = one per core
  std::vector<CabinetEntry> entries;

  // Where the cabinet of that index goes: DiskDirectoryTemplate/its name,
  // or the name alone when no folder is set. Empty while its name is unset.
  std::string CabinetPath(std::size_t cabinet = 0) const;
};

// A fault in the file: the line that holds it (0 for the file as a whole)
// and why.
struct DirectiveError {
  int line = 0;
  std::string reason;
};

// The longest name, in bytes, of a file in a cabinet.
constexpr std::size_t kMaxNameInCabinet = 255;

// Reads directive text. Answers false with `error` set at the first fault;
// the reading still goes on to the end for the cabinet's name and folder,
// so that `directives->CabinetPath(n)` names the cabinets a failed run must
// not leave behind whenever the lines that set it could be read.
bool ReadDirectives(std::string_view text, CabinetDirectives* directives, DirectiveError* error);

// ReadDirectives over the file at `path`; a file that cannot be read gives
// an error of line 0.
bool ReadDirectiveFile(const std::string& path, CabinetDirectives* directives, DirectiveError* error);

// "path:line: reason", or "path: reason" for line 0.
std::string FormatDirectiveError(const std::string& path, const DirectiveError& error);
