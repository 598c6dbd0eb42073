// The cabinet directive file: the cabinet maker's instructions for packing
// every staged copy into the cabinets of the package. Plain 8-bit text
// written byte for byte, no byte order mark, every line ended by CR LF:
//
//   .OPTION EXPLICIT
//   (empty)
//   .Set CabinetName1=<the cabinet path's file name>
//   .Set DiskDirectoryTemplate=<the document folder>
//   .Set CompressionType=<MSZIP, LZX or NONE>
//   .Set Cabinet=on
//   .Set Compress=on
//   .Set MaxDiskSize=0
//   (empty)
//   "<staging folder>/<staged name>"      one line per staged copy
//
// The header is written anew at the start of each build pass; each staged
// file then appends its line, in staging order, which is the order of the
// File rows' Sequence numbers. A product split over several cabinets (see
// media.cc) has, before the first file of each next cabinet:
//
//   .Set CabinetName<n>=<its name in the set>
//   .New Cabinet
//
// The document's folder may be shared with other users, who could put a
// link at the directive file's path: the file is written in a work folder
// of the pass's own beside that path (made afresh, never through anything
// that stood there) and renamed over the path once the pass has committed
// its package, which replaces a link there instead of writing through it.
// A failed pass leaves the path as it was, and a killed one leaves a work
// folder that the next pass removes.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "base/cabinet_limits.h"
#include "base/file_beside.h"
#include "base/paths.h"
#include "base/text.h"
#include "builder/package_builder.h"

namespace {

constexpr const char* kLineEnd = "\r\n";

// A folder at the path would stop the final rename: said at the start, so
// the pass fails before it commits its package.
Status CheckPathReplaceable(const std::string& path) {
  struct stat info;
  if (lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) return Failure{std::strerror(EISDIR)};
  return {};
}

}  // namespace

// A header or line that is lost would leave files out of the cabinet while
// the package still lists them. The first loss is reported, so the run
// exits 1 before a cabinet is made from an incomplete list; later losses
// follow from it.
void CPackageBuilder::ReportDirectiveFailure(const Status& written) {
  if (written || directiveFileFailed_) return;
  directiveFileFailed_ = true;
  ReportFailure("cannot write the cabinet directive file " + paths_.directiveFilePath + ": " + written.error());
}

void CPackageBuilder::WriteDirectiveHeader() {
  // The cabinet's compression: the pipeline's choice (--compression), else
  // the document's, else MSZIP.
  std::string compression = "mszip", compressionFrom = "/KALVENSTOKE/HEADER/COMPRESSION";
  if (const char* chosen = std::getenv("KALVENSTOKE_COMPRESSION"); chosen && *chosen) {
    compression = chosen;
    compressionFrom = "the pipeline's --compression";
  } else if (Count(compressionFrom) > 0) {
    compression = Text(compressionFrom);
  }
  const std::string word = LowerCase(Trim(compression));
  if (word != "mszip" && word != "lzx" && word != "none") {
    directiveFileFailed_ = true;  // the one message of it
    return ReportFailure(compressionFrom + ": " + Quote(compression) + " is no compression; use mszip, lzx or none");
  }
  const std::string lines[] = {
      ".OPTION EXPLICIT",
      "",
      ".Set CabinetName1=" + AfterLastSeparator(paths_.cabinetPath),
      ".Set DiskDirectoryTemplate=" + paths_.documentFolder,
      ".Set CompressionType=" + UpperCase(word),
      ".Set Cabinet=on",
      ".Set Compress=on",
      ".Set MaxDiskSize=0",
      "",
  };
  // The cabinet's name and folder are lines' ends: one that holds a line
  // break or a quote would say something else, so no file is written.
  for (const std::string& value : {AfterLastSeparator(paths_.cabinetPath), paths_.documentFolder}) {
    if (Status listable = CheckListablePath(value); !listable)
      return ReportDirectiveFailure(Failure{QuoteOnOneLine(value) + " " + listable.error()});
  }
  std::string header;
  for (const std::string& line : lines) header += line + kLineEnd;
  // The file stays open for the lines. Each line is written through at
  // once, so the list that a killed run leaves in its work folder (until the
  // next pass) still names every copy it staged.
  directiveFile_.reset();
  directiveWork_.reset();
  if (Status replaceable = CheckPathReplaceable(paths_.directiveFilePath); !replaceable)
    return ReportDirectiveFailure(replaceable);
  auto work = std::make_unique<WorkFolder>();
  if (Status created = work->Create(paths_.directiveFilePath); !created) return ReportDirectiveFailure(created);
  directiveWork_ = std::move(work);
  directiveFile_.reset(
      open(DirectiveFileInProgress().c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_APPEND | O_CLOEXEC, 0666));
  if (directiveFile_.get() < 0) return ReportDirectiveFailure(Failure{std::strerror(errno)});
  ReportDirectiveFailure(WriteAll(directiveFile_.get(), header.data(), header.size()));
}

void CPackageBuilder::AppendDirectiveLine(const std::string& path) {
  // A line holds one quoted path: a path with a quote or a line break in it
  // cannot be listed, and its file would be missing from the cabinet.
  if (path.find_first_of("\"\r\n") != std::string::npos) {
    if (directiveFileFailed_) return;
    directiveFileFailed_ = true;
    return ReportFailure("cannot list " + path + " in the cabinet directive file " + paths_.directiveFilePath +
                         ": the path holds a quote or a line break");
  }
  WriteDirectiveLine("\"" + path + "\"");
}

void CPackageBuilder::AppendDirectiveCommand(const std::string& line) { WriteDirectiveLine(line); }

void CPackageBuilder::WriteDirectiveLine(const std::string& line) {
  // Lines never start a file: a headerless list would be no directive file.
  if (directiveFile_.get() < 0) return ReportDirectiveFailure(Failure{"its header was never written"});
  const std::string ended = line + kLineEnd;
  ReportDirectiveFailure(WriteAll(directiveFile_.get(), ended.data(), ended.size()));
}

std::string CPackageBuilder::DirectiveFileInProgress() const {
  if (!directiveWork_) return {};
  return directiveWork_->path() + "/" + AfterLastSeparator(paths_.directiveFilePath);
}

void CPackageBuilder::FinishDirectiveFile() {
  if (!directiveWork_) return;
  const std::unique_ptr<WorkFolder> work = std::move(directiveWork_);  // removed with what is left in it
  const std::string written = work->path() + "/" + AfterLastSeparator(paths_.directiveFilePath);
  if (failed_) return directiveFile_.reset();
  ReportDirectiveFailure(MoveIntoPlace(directiveFile_, written, paths_.directiveFilePath));
}
