// OrderedJobs: a few worker threads that run jobs handed to them one after
// the other, while the calling thread goes on; each job answers a text
// (empty when it went well), and the caller takes the answers in the order
// it handed the jobs over, whatever order they finished in. At most a fixed
// number of jobs are held, queued, running or unanswered at once: handing
// over one more waits for the oldest, so what the jobs hold stays bounded.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class OrderedJobs {
 public:
  using Job = std::function<std::string()>;
  using Answer = std::function<void(const std::string& result)>;

  // `threads` workers (at least one; fewer when the system grants fewer,
  // and std::system_error when it grants none), at most `limit` jobs (at
  // least twice the batch) handed over and not yet answered.
  OrderedJobs(unsigned threads, std::size_t limit);
  // Runs and waits for every job handed over; answers not taken are dropped.
  ~OrderedJobs();
  OrderedJobs(const OrderedJobs&) = delete;
  OrderedJobs& operator=(const OrderedJobs&) = delete;

  // Hands `job` over. The jobs reach the workers a few at a time; each time,
  // the finished jobs at the front of the order are answered through
  // `answer`, and while the limit is reached the oldest is waited for.
  // Answers are only ever given on the calling thread.
  void Add(Job job, const Answer& answer);
  // Waits for every job handed over and answers them all, in order.
  void AnswerAll(const Answer& answer);

  // The workers the machine's cores call for, at most `most`.
  static unsigned ThreadsFor(unsigned most);

 private:
  struct Slot {
    Job job;
    std::string result;
    bool done = false;
  };
  // Hands the caller's batch to the workers, answering and waiting as Add
  // says.
  void Flush(const Answer& answer);
  void Work();
  // Takes the finished slots at the front; answers them with the lock
  // released, so an answer may take its time.
  void AnswerFront(std::unique_lock<std::mutex>& lock, const Answer& answer);

  // Each hand-over costs the caller a lock and, to wake a worker, a system
  // call: with short jobs (small files) that would be most of its time, so
  // jobs are handed over this many at a time.
  static constexpr std::size_t kBatch = 32;

  std::vector<Job> batch_;  // the caller's jobs not yet handed over
  std::mutex mutex_;
  std::condition_variable jobReady_;  // workers wait here for a job
  std::condition_variable jobDone_;   // the caller waits here for an answer
  std::deque<Slot> slots_;            // handed over and not yet answered, in order
  std::size_t started_ = 0;           // slots_ index of the first job no worker took
  std::size_t limit_;
  unsigned idle_ = 0;  // workers waiting for a job
  bool stopping_ = false;
  std::vector<std::thread> workers_;
};
