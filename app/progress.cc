// The pipeline's progress line, read from what the steps leave where it can
// see it: the staged copies while the build pass runs, the cabinet maker's
// read count (/proc/PID/io) while it packs.
#include "app/progress.h"

#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

namespace {

unsigned long long SizeOf(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0 ? static_cast<unsigned long long>(info.st_size) : 0;
}

// The staged copies in the folder ("_0000001.___", ...) and their bytes so
// far; a copy removed while the folder is read no longer counts.
void CountStagedCopies(const std::string& folder, std::size_t* copies, unsigned long long* bytes) {
  *copies = 0;
  *bytes = 0;
  std::error_code ec;
  for (std::filesystem::directory_iterator entry(folder, ec), end; !ec && entry != end; entry.increment(ec)) {
    const std::string name = entry->path().filename();
    if (!name.starts_with('_') || !name.ends_with(".___")) continue;
    struct stat info;
    if (lstat(entry->path().c_str(), &info) != 0 || !S_ISREG(info.st_mode)) continue;
    ++*copies;
    *bytes += static_cast<unsigned long long>(info.st_size);
  }
}

// The bytes that a process has read through read calls, its files and pipes
// alike; zero once it is gone.
unsigned long long BytesReadBy(pid_t pid) {
  std::ifstream io("/proc/" + std::to_string(pid) + "/io");
  std::string name;
  unsigned long long value = 0;
  while (io >> name >> value)
    if (name == "rchar:") return value;
  return 0;
}

}  // namespace

std::string FormatBytes(unsigned long long bytes) {
  char text[32];
  if (bytes >= 1000ULL * 1000 * 1000)
    std::snprintf(text, sizeof text, "%.1f GB", bytes / 1e9);
  else if (bytes >= 1000ULL * 1000)
    std::snprintf(text, sizeof text, "%.1f MB", bytes / 1e6);
  else if (bytes >= 1000)
    std::snprintf(text, sizeof text, "%.0f kB", bytes / 1e3);
  else
    std::snprintf(text, sizeof text, "%llu B", bytes);
  return text;
}

ProgressLine::ProgressLine(bool enabled) : enabled_(enabled) {}

ProgressLine::~ProgressLine() { Clear(); }

void ProgressLine::StartStaging(const std::string& stagingFolder) {
  stage_ = Stage::kStaging;
  stagingFolder_ = stagingFolder;
  start_ = std::chrono::steady_clock::now();
}

void ProgressLine::StartCompression(const std::vector<std::string>& stagedCopies, pid_t pid) {
  stage_ = Stage::kCompression;
  sizes_.clear();
  totalBytes_ = 0;
  for (const std::string& copy : stagedCopies) {
    sizes_.push_back(SizeOf(copy));
    totalBytes_ += sizes_.back();
  }
  pid_ = pid;
  readBytes_ = 0;
  start_ = std::chrono::steady_clock::now();
}

std::string ProgressLine::Rate(unsigned long long bytes) const {
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
  if (seconds < 0.05) return "";
  return ", " + FormatBytes(static_cast<unsigned long long>(bytes / seconds)) + "/s";
}

void ProgressLine::Update(bool final) {
  if (!enabled_) return;
  if (stage_ == Stage::kStaging) {
    std::size_t copies = 0;
    unsigned long long bytes = 0;
    CountStagedCopies(stagingFolder_, &copies, &bytes);
    Show("Staging: " + std::to_string(copies) + " files, " + FormatBytes(bytes) + Rate(bytes));
  } else if (stage_ == Stage::kCompression) {
    // What the process read beyond the copies (the directive file) is small;
    // a finished step has read them all.
    if (!final)
      readBytes_ = std::max(readBytes_, std::min(BytesReadBy(pid_), totalBytes_));
    else
      readBytes_ = totalBytes_;
    std::size_t files = 0;
    unsigned long long through = 0;
    while (files < sizes_.size() && through + sizes_[files] <= readBytes_) through += sizes_[files++];
    Show("Compressing: " + std::to_string(files) + " of " + std::to_string(sizes_.size()) + " files, " +
         FormatBytes(readBytes_) + " of " + FormatBytes(totalBytes_) + Rate(readBytes_));
  }
}

void ProgressLine::Show(const std::string& text) {
  // Back to the line's start, the text, the rest of the line erased.
  std::fprintf(stderr, "\r%s\033[K", text.c_str());
  std::fflush(stderr);
  shown_ = true;
}

void ProgressLine::Clear() {
  if (!enabled_ || !shown_) return;
  std::fputs("\r\033[K", stderr);
  std::fflush(stderr);
  shown_ = false;
}
