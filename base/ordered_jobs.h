// OrderedJobs: a few worker threads that run jobs handed to them one after
// the other, while the calling thread goes on; each job answers a text
// (empty when it went well), and the caller takes the answers in the order
// it handed the jobs over, whatever order they finished in. At most a fixed
// number of jobs are queued, running or unanswered at once: handing over
// one more waits for the oldest, so what the jobs hold stays bounded.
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

  // `threads` workers (at least one), at most `limit` jobs (at least
  // `threads`) handed over and not yet answered.
  OrderedJobs(unsigned threads, std::size_t limit);
  // Waits for every job; answers not taken are dropped.
  ~OrderedJobs();
  OrderedJobs(const OrderedJobs&) = delete;
  OrderedJobs& operator=(const OrderedJobs&) = delete;

  // Hands `job` over. While the limit is reached, answers the finished
  // jobs at the front of the order through `answer` and waits for the
  // oldest. Answers are only ever given on the calling thread.
  void Add(Job job, const Answer& answer);
  // Answers, in order, the jobs that have finished and that no unfinished
  // job comes before.
  void AnswerFinished(const Answer& answer);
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
  void Work();
  // Wakes the idle workers when a job waits for one (with the lock held).
  void WakeWorkers();
  // The jobs that wait before an idle worker is woken for them.
  static constexpr std::size_t kBacklog = 8;
  // Takes the finished slots at the front; answers them with the lock
  // released, so an answer may take its time.
  void AnswerFront(std::unique_lock<std::mutex>& lock, const Answer& answer);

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
