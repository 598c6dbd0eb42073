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
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "base/cabinet_limits.h"
#include "base/paths.h"
#include "base/text.h"
#include "builder/package_builder.h"

namespace {

constexpr const char* kLineEnd = "\r\n";

// Writes all of `text` at the descriptor. Answers the failure's reason, or
// empty.
std::string WriteAll(int fd, const std::string& text) {
  for (std::size_t done = 0; done < text.size();) {
    ssize_t n = write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return std::strerror(n < 0 ? errno : EIO);
    done += static_cast<std::size_t>(n);
  }
  return {};
}

// A header or line that is lost would leave files out of the cabinet while
// the package still lists them. The first loss is reported, so the run
// exits 1 before a cabinet is made from an incomplete list; later losses
// follow from it.
void ReportDirectiveFailure(CPackageBuilder& builder, const std::string& reason) {
  if (reason.empty() || builder.state().directiveFileFailed) return;
  builder.state().directiveFileFailed = true;
  builder.ReportFailure("cannot write the cabinet directive file " + builder.paths().directiveFilePath + ": " + reason);
}

}  // namespace

void CPackageBuilder::WriteDirectiveHeader() {
  // The cabinet limit of the run: the installer's, or a smaller one from
  // KALVENSTOKE_MAX_CABINET_SIZE, for media of a given size and for trying
  // a split without gigabytes of files.
  std::string failure;
  state_.maxCabinetBytes = ByteLimitFromEnvironment("KALVENSTOKE_MAX_CABINET_SIZE", kMaxCabinetBytes, &failure);
  if (state_.maxCabinetBytes == 0) {
    ReportFailure(failure);
    state_.maxCabinetBytes = kMaxCabinetBytes;
  }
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
  // The cabinet's name and folder are lines' ends: one that holds a line
  // break or a quote would say something else, so no file is written.
  for (const std::string& value : {AfterLastSeparator(paths_.cabinetPath), paths_.documentFolder}) {
    if (std::string unlistable = UnlistablePathReason(value); !unlistable.empty())
      return ReportDirectiveFailure(*this, QuoteOnOneLine(value) + " " + unlistable);
  }
  std::string header;
  for (const std::string& line : lines) header += line + kLineEnd;
  // The file stays open for the lines. Each line is written through at
  // once, so a run that is killed still lists every copy it staged.
  directiveFile_.reset(
      open(paths_.directiveFilePath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND | O_CLOEXEC, 0666));
  if (directiveFile_.get() < 0) return ReportDirectiveFailure(*this, std::strerror(errno));
  ReportDirectiveFailure(*this, WriteAll(directiveFile_.get(), header));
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
  WriteDirectiveLine("\"" + path + "\"");
}

void CPackageBuilder::AppendDirectiveCommand(const std::string& line) { WriteDirectiveLine(line); }

void CPackageBuilder::WriteDirectiveLine(const std::string& line) {
  // The line goes to the file at the path: the open one while it is still
  // there, else the one that stands there now (a step run on its own, a
  // file replaced); a file that is not there gets nothing.
  struct stat atPath, opened;
  bool there = stat(paths_.directiveFilePath.c_str(), &atPath) == 0;
  int reason = errno;
  if (directiveFile_.get() >= 0 && (!there || fstat(directiveFile_.get(), &opened) != 0 ||
                                    opened.st_dev != atPath.st_dev || opened.st_ino != atPath.st_ino))
    directiveFile_.reset();
  if (!there) return ReportDirectiveFailure(*this, std::strerror(reason));
  if (directiveFile_.get() < 0)
    directiveFile_.reset(open(paths_.directiveFilePath.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC));
  if (directiveFile_.get() < 0) return ReportDirectiveFailure(*this, std::strerror(errno));
  ReportDirectiveFailure(*this, WriteAll(directiveFile_.get(), line + kLineEnd));
}
