// The worker threads of OrderedJobs and the in-order hand-back of answers.
#include "base/ordered_jobs.h"

#include <algorithm>
#include <utility>

OrderedJobs::OrderedJobs(unsigned threads, std::size_t limit)
    : limit_(std::max<std::size_t>(limit, std::max(threads, 1u))) {
  threads = std::max(threads, 1u);
  workers_.reserve(threads);
  for (unsigned i = 0; i < threads; ++i) workers_.emplace_back([this] { Work(); });
}

OrderedJobs::~OrderedJobs() {
  {
    std::unique_lock<std::mutex> lock(mutex_);
    // Every job handed over still runs: a job may own a file that only it
    // closes or removes.
    WakeWorkers();
    jobDone_.wait(
        lock, [&] { return std::all_of(slots_.begin(), slots_.end(), [](const Slot& slot) { return slot.done; }); });
    stopping_ = true;
  }
  jobReady_.notify_all();
  for (std::thread& worker : workers_) worker.join();
}

unsigned OrderedJobs::ThreadsFor(unsigned most) {
  unsigned cores = std::thread::hardware_concurrency();
  return std::clamp(cores, 1u, std::max(most, 1u));
}

void OrderedJobs::Add(Job job, const Answer& answer) {
  std::unique_lock<std::mutex> lock(mutex_);
  while (slots_.size() >= limit_) {
    if (slots_.front().done) {
      AnswerFront(lock, answer);
      continue;
    }
    WakeWorkers();
    jobDone_.wait(lock, [&] { return slots_.front().done; });
  }
  slots_.push_back({std::move(job), {}, false});
  // Waking a worker costs the caller a system call: with short jobs a
  // worker would finish each before the next comes and sleep again, so one
  // is woken only once a few jobs wait, and it takes them all.
  if (idle_ > 0 && slots_.size() - started_ >= std::min(kBacklog, limit_)) jobReady_.notify_one();
}

void OrderedJobs::WakeWorkers() {
  if (idle_ > 0 && started_ < slots_.size()) jobReady_.notify_all();
}

void OrderedJobs::AnswerFinished(const Answer& answer) {
  std::unique_lock<std::mutex> lock(mutex_);
  AnswerFront(lock, answer);
}

void OrderedJobs::AnswerAll(const Answer& answer) {
  std::unique_lock<std::mutex> lock(mutex_);
  WakeWorkers();
  while (!slots_.empty()) {
    jobDone_.wait(lock, [&] { return slots_.front().done; });
    AnswerFront(lock, answer);
  }
}

void OrderedJobs::AnswerFront(std::unique_lock<std::mutex>& lock, const Answer& answer) {
  std::vector<std::string> results;
  while (!slots_.empty() && slots_.front().done) {
    results.push_back(std::move(slots_.front().result));
    slots_.pop_front();
    --started_;
  }
  lock.unlock();
  for (const std::string& result : results) answer(result);
  lock.lock();
}

void OrderedJobs::Work() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    ++idle_;
    jobReady_.wait(lock, [&] { return stopping_ || started_ < slots_.size(); });
    --idle_;
    if (started_ == slots_.size()) return;  // stopping, and nothing is left to run
    // A deque keeps its elements in place when the ends change, so the
    // slot stays valid while the lock is released.
    Slot& slot = slots_[started_++];
    Job job = std::move(slot.job);
    lock.unlock();
    std::string result = job();
    job = nullptr;  // what the job holds is released before it counts as done
    lock.lock();
    slot.result = std::move(result);
    slot.done = true;
    jobDone_.notify_all();
  }
}
