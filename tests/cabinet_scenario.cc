/*
 * Produces the input for cabinet tests and reads the results back. NoiseBytes supplies file
 * contents, DirectiveFileText names the files for makecab, and the cabinet made from them is
 * listed or unpacked by cabextract. The functions share no state and meet only through files on
 * disk.
 */
#include "tests/cabinet_scenario.h"

#include <filesystem>
#include <random>
#include <sstream>

#include "tests/scenario.h"

namespace scenario {

std::string DirectiveFileText(const std::string& cabinetName, const std::string& diskDirectory,
                              const std::vector<std::string>& sourcePaths, const std::string& compressionType) {
  std::string text = ".OPTION EXPLICIT\r\n\r\n.Set CabinetName1=" + cabinetName +
                     "\r\n.Set DiskDirectoryTemplate=" + diskDirectory + "\r\n.Set CompressionType=" + compressionType +
                     "\r\n.Set Cabinet=on\r\n.Set Compress=on\r\n.Set MaxDiskSize=0\r\n\r\n";
  for (const std::string& path : sourcePaths) text += "\"" + path + "\"\r\n";
  return text;
}

CabinetListing ListCabinet(const std::string& cabinetPath) {
  CabinetListing listing;
  Result listed = RunProgram({"cabextract", "-l", cabinetPath});
  listing.ok = listed.status == 0;
  std::istringstream lines(listed.out);
  std::string line;
  bool inTable = false;
  while (std::getline(lines, line)) {
    if (line.starts_with("-----------+")) {
      inTable = true;
    } else if (inTable && line.empty()) {
      // The empty line after the rows ends the table, so closing text is not taken for a file.
      break;
    } else if (inTable) {
      // In "12 | 01.02.2024 10:00:00 | a.txt" the separators are at 2 and 24, giving the time from
      // 5 (19 characters) and the name from 27.
      std::size_t first = line.find(" | ");
      std::size_t second = line.find(" | ", first + 3);
      if (first == std::string::npos || second == std::string::npos) continue;
      listing.times.push_back(line.substr(first + 3, second - first - 3));
      listing.names.push_back(line.substr(second + 3));
    }
  }
  return listing;
}

bool ExtractCabinet(const std::string& cabinetPath, const std::string& folder) {
  std::filesystem::create_directories(folder);
  return RunProgram({"cabextract", "-q", "-d", folder, cabinetPath}).status == 0;
}

std::string NoiseBytes(std::size_t size, unsigned seed) {
  std::mt19937 generator(seed);
  std::string bytes(size, '\0');
  // The standard fixes mt19937's sequence, so a seed gives the same bytes on every platform; the
  // cast keeps each number's low 8 bits.
  for (char& b : bytes) b = static_cast<char>(generator());
  return bytes;
}

std::vector<std::string> PartialFiles(const std::string& folder) {
  std::vector<std::string> found;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    std::string name = entry.path().filename().string();
    // Matches the mark anywhere in a name, directly in `folder` only, in no fixed order.
    if (name.find(".partial-") != std::string::npos) found.push_back(name);
  }
  return found;
}

}  // namespace scenario
