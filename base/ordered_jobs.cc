// The worker threads of OrderedJobs and the in-order hand-back of answers.
#include "base/ordered_jobs.h"

#include <algorithm>
#include <system_error>
#include <utility>

OrderedJobs::OrderedJobs(unsigned threads, std::size_t limit) : limit_(std::max(limit, 2 * kBatch)) {
  threads = std::max(threads, 1u);
  batch_.reserve(kBatch);
  workers_.reserve(threads);
  for (unsigned i = 0; i < threads; ++i) {
    try {
      workers_.emplace_back([this] { Work(); });
    } catch (const std::system_error&) {
      // A system that grants fewer threads gets fewer workers; one that
      // grants none leaves the caller to do the jobs itself.
      if (workers_.empty()) throw;
      break;
    }
  }
}

OrderedJobs::~OrderedJobs() {
  // Every job handed over still runs: a job may own a file that only it
  // closes or removes.
  Flush([](const std::string&) {});
  {
    std::unique_lock<std::mutex> lock(mutex_);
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
  batch_.push_back(std::move(job));
  if (batch_.size() >= kBatch) Flush(answer);
}

void OrderedJobs::Flush(const Answer& answer) {
  if (batch_.empty()) return;
  std::unique_lock<std::mutex> lock(mutex_);
  AnswerFront(lock, answer);
  // Room for this batch and the next one that the caller gathers: what is
  // held never passes the limit.
  while (slots_.size() + batch_.size() + kBatch > limit_) {
    jobDone_.wait(lock, [&] { return slots_.front().done; });
    AnswerFront(lock, answer);
  }
  for (Job& job : batch_) slots_.push_back({std::move(job), {}, false});
  batch_.clear();
  // One worker is woken here; it wakes the next while jobs are left, so the
  // cost of waking falls on the workers, not on the caller.
  bool wake = idle_ > 0;
  lock.unlock();
  if (wake) jobReady_.notify_one();
}

void OrderedJobs::AnswerAll(const Answer& answer) {
  Flush(answer);
  std::unique_lock<std::mutex> lock(mutex_);
  while (!slots_.empty()) {
    jobDone_.wait(lock, [&] { return slots_.front().done; });
    AnswerFront(lock, answer);
  }
}

void OrderedJobs::AnswerFront(std::unique_lock<std::mutex>& lock, const Answer& answer) {
  if (slots_.empty() || !slots_.front().done) return;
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
    if (started_ < slots_.size() && idle_ > 0) jobReady_.notify_one();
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
