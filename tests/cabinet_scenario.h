// Helpers for scenarios about cabinets: directive files as the build pass
// writes them, and cabinets read back with cabextract.
#pragma once

#include <string>
#include <vector>

namespace scenario {

// A directive file's text as the build pass writes it (CR LF line ends),
// with one quoted line per source path.
std::string DirectiveFileText(const std::string& cabinetName, const std::string& diskDirectory,
                              const std::vector<std::string>& sourcePaths,
                              const std::string& compressionType = "MSZIP");

// What `cabextract -l` lists: one entry per file, in the cabinet's order.
struct CabinetListing {
  bool ok = false;  // cabextract read the cabinet without errors
  std::vector<std::string> names;
  std::vector<std::string> times;  // "dd.mm.yyyy hh:mm:ss"
};
CabinetListing ListCabinet(const std::string& cabinetPath);

// Extracts every file of the cabinet into `folder`; answers cabextract's
// success.
bool ExtractCabinet(const std::string& cabinetPath, const std::string& folder);

// `size` bytes that do not compress well, the same for the same seed.
std::string NoiseBytes(std::size_t size, unsigned seed);

// The names in `folder` that end a write beside a target (".partial-").
std::vector<std::string> PartialFiles(const std::string& folder);

}  // namespace scenario
