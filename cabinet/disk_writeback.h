// A file's written bytes sent on to the disk while it is still being
// written, on a thread of its own, a few MB at a time, without waiting for
// them to arrive. The flush that ends the file then only waits for the last
// of them instead of writing all of it while nothing else happens.
#pragma once

#include <condition_variable>
#include <mutex>
#include <thread>

class DiskWriteback {
 public:
  // For the file open at `fd`, which outlives this.
  explicit DiskWriteback(int fd);
  // Stops at once: what is not yet sent is left to the flush.
  ~DiskWriteback();
  DiskWriteback(const DiskWriteback&) = delete;
  DiskWriteback& operator=(const DiskWriteback&) = delete;

  // The bytes before `upTo` are written.
  void Written(unsigned long long upTo);

 private:
  void Run();

  int fd_;
  std::mutex mutex_;
  std::condition_variable wake_;
  unsigned long long written_ = 0, sent_ = 0;  // under the mutex
  bool stop_ = false;
  std::thread thread_;
};
