// The pipeline's progress line: staging and compression, files and bytes
// done and the rate, on one line of standard error that is rewritten in
// place. Shown only when standard error is a terminal.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

class ProgressLine {
 public:
  // Shown when `enabled` (standard error is a terminal).
  explicit ProgressLine(bool enabled);
  ~ProgressLine();  // clears the line
  ProgressLine(const ProgressLine&) = delete;
  ProgressLine& operator=(const ProgressLine&) = delete;

  bool enabled() const { return enabled_; }

  // The build pass stages copies into the run's own staging folder as its
  // walk goes: the copies there so far and the bytes copied. (Its directive
  // file reaches its path only when the pass ends.)
  void StartStaging(const std::string& stagingFolder);
  // The cabinet maker reads the staged copies in the order listed: the
  // bytes its process `pid` has read so far (the kernel's count), against
  // the copies' sizes.
  void StartCompression(const std::vector<std::string>& stagedCopies, pid_t pid);
  // Looks again and rewrites the line; `final` once the step ended.
  void Update(bool final = false);
  // Clears the line, so that what follows starts on an empty one.
  void Clear();

 private:
  enum class Stage { kNone, kStaging, kCompression };
  void Show(const std::string& text);
  std::string Rate(unsigned long long bytes) const;

  bool enabled_;
  bool shown_ = false;
  Stage stage_ = Stage::kNone;
  std::chrono::steady_clock::time_point start_;
  std::string stagingFolder_;
  std::vector<unsigned long long> sizes_;
  unsigned long long totalBytes_ = 0;
  pid_t pid_ = 0;
  unsigned long long readBytes_ = 0;
};

// "12.3 MB", "812 kB", "15 B".
std::string FormatBytes(unsigned long long bytes);
