// The cabinet directive file: the cabinet maker's instructions for packing
// every staged copy into the one cabinet of the package. Plain 8-bit text
// written byte for byte, no byte order mark, every line ended by CR LF:
//
//   .OPTION EXPLICIT
//   (empty)
//   .Set CabinetName1=<the cabinet path's file name>
//   .Set DiskDirectoryTemplate=<the document folder>
//   .Set CompressionType=MSZIP
//   .Set Cabinet=on
//   .Set Compress=on
//   .Set MaxDiskSize=0
//   (empty)
//   "<staging folder>/<staged name>"      one line per staged copy
//
// The header is written anew at the start of each build pass; each staged
// file then appends its line, in staging order, which is the order of the
// File rows' Sequence numbers.
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "base/paths.h"
#include "builder/package_builder.h"

namespace {

constexpr const char* kLineEnd = "\r\n";

// Writes `text` into the file at `path`: emptied first for a new header, or
// at the end of the existing file for one more line (a file that is not
// there then gets nothing). Answers the failure's reason, or empty.
std::string WriteText(const std::string& path, bool append, const std::string& text) {
  std::FILE* file = std::fopen(path.c_str(), append ? "r+b" : "wb");
  if (!file) return std::strerror(errno);
  bool written =
      (!append || std::fseek(file, 0, SEEK_END) == 0) && std::fwrite(text.data(), 1, text.size(), file) == text.size();
  std::string reason = written ? "" : std::strerror(errno);
  if (std::fclose(file) != 0 && written) reason = std::strerror(errno);
  return reason;
}

// A header or line that is lost would leave files out of the cabinet while
// the package still lists them. The first loss is reported, so the run
// exits 1 before a cabinet is made from an incomplete list; later losses
// follow from it.
void WriteDirectiveText(CPackageBuilder& builder, bool append, const std::string& text) {
  std::string reason = WriteText(builder.paths().directiveFilePath, append, text);
  if (reason.empty() || builder.state().directiveFileFailed) return;
  builder.state().directiveFileFailed = true;
  builder.ReportFailure("cannot write the cabinet directive file " + builder.paths().directiveFilePath + ": " + reason);
}

}  // namespace

void CPackageBuilder::WriteDirectiveHeader() {
  const std::string lines[] = {
      ".OPTION EXPLICIT",
      "",
      ".Set CabinetName1=" + AfterLastSeparator(paths_.cabinetPath),
      ".Set DiskDirectoryTemplate=" + paths_.documentFolder,
      ".Set CompressionType=MSZIP",
      ".Set Cabinet=on",
      ".Set Compress=on",
      ".Set MaxDiskSize=0",
      "",
  };
  std::string header;
  for (const std::string& line : lines) header += line + kLineEnd;
  WriteDirectiveText(*this, /*append=*/false, header);
}

void CPackageBuilder::AppendDirectiveLine(const std::string& path) {
  // A line holds one quoted path: a path with a quote or a line break in it
  // cannot be listed, and its file would be missing from the cabinet.
  if (path.find_first_of("\"\r\n") != std::string::npos) {
    if (state_.directiveFileFailed) return;
    state_.directiveFileFailed = true;
    return ReportFailure("cannot list " + path + " in the cabinet directive file " + paths_.directiveFilePath +
                         ": the path holds a quote or a line break");
  }
  WriteDirectiveText(*this, /*append=*/true, "\"" + path + "\"" + kLineEnd);
}
