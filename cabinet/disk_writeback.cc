#include "cabinet/disk_writeback.h"

#include <fcntl.h>

namespace {

// Large enough that the calls cost nothing beside the writing, small
// enough that the disk has work from the first seconds on.
constexpr unsigned long long kStepBytes = 8ull << 20;

}  // namespace

DiskWriteback::DiskWriteback(int fd) : fd_(fd), thread_([this] { Run(); }) {}

DiskWriteback::~DiskWriteback() {
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
  }
  wake_.notify_one();
  thread_.join();
}

void DiskWriteback::Written(unsigned long long upTo) {
  bool due;
  {
    std::lock_guard lock(mutex_);
    if (upTo <= written_) return;
    written_ = upTo;
    due = written_ >= sent_ + kStepBytes;
  }
  if (due) wake_.notify_one();
}

void DiskWriteback::Run() {
  std::unique_lock lock(mutex_);
  for (;;) {
    wake_.wait(lock, [&] { return stop_ || written_ >= sent_ + kStepBytes; });
    if (stop_) return;
    const unsigned long long from = sent_, to = written_;
    sent_ = to;
    lock.unlock();
    // Only a start: the writes go on while this thread waits for more. A
    // file system that cannot start them early flushes them at the end.
    sync_file_range(fd_, static_cast<off_t>(from), static_cast<off_t>(to - from), SYNC_FILE_RANGE_WRITE);
    lock.lock();
  }
}
