// A cabinet's data read through, for the package check: every data block's
// checksum, each folder's chain of blocks within the cabinet, and whether a
// folder's blocks hold all the bytes of its files. The cabinet is streamed
// through a fixed buffer, so a cabinet of 2 GB costs no more memory than a
// small one.
#pragma once

#include <gio/gio.h>

#include <string>
#include <vector>

// One fault of a cabinet's data: what is wrong, and the files (by their
// names in the cabinet, in the cabinet's order) whose bytes it spoils.
struct CabinetDamage {
  std::string text;
  std::vector<std::string> files;
};

// Reads the cabinet in `bytes` from its start to the end of its last data
// block and answers what is damaged (nothing for a sound cabinet). A block
// whose stored checksum is 0 carries none; an MSZIP block of that kind is
// inflated instead, and an LZX folder whose first block is of that kind is
// decoded through, which finds most damage. Damaged blocks past the first
// `mostBlocks` of the cabinet are counted in one last finding.
std::vector<CabinetDamage> FindCabinetDamage(GInputStream* bytes, std::size_t mostBlocks = 20);
