// OrderedJobs: answers in the order handed over whatever order the jobs
// finish in, never more jobs held than the limit, and every job run even
// when its answer is never taken.
#include "base/ordered_jobs.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

// Counts the jobs alive (handed over, not yet released) and the most seen.
struct Census {
  std::atomic<int> alive{0};
  std::atomic<int> most{0};
  std::atomic<int> ran{0};
};

// A job that holds a token for as long as the pool keeps it: the token's
// life is what a staged copy's open file would be.
OrderedJobs::Job CountedJob(const std::shared_ptr<Census>& census, int number) {
  int now = ++census->alive;
  for (int seen = census->most; now > seen && !census->most.compare_exchange_weak(seen, now);) {
  }
  auto token = std::shared_ptr<void>(nullptr, [census](void*) { --census->alive; });
  return [census, token, number] {
    // Early jobs take longest, so later ones finish first.
    if (number % 50 < 3) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ++census->ran;
    return number % 7 == 0 ? "job " + std::to_string(number) : std::string();
  };
}

TEST(OrderedJobs, AnswersInOrderAndHoldsNoMoreThanTheLimit) {
  auto census = std::make_shared<Census>();
  std::vector<std::string> answers;
  auto answer = [&](const std::string& result) { answers.push_back(result); };
  const std::size_t limit = 100;
  {
    OrderedJobs jobs(4, limit);
    for (int i = 0; i < 500; ++i) jobs.Add(CountedJob(census, i), answer);
    jobs.AnswerAll(answer);
    EXPECT_EQ(census->alive, 0);
  }
  ASSERT_EQ(answers.size(), 500u);
  for (int i = 0; i < 500; ++i) EXPECT_EQ(answers[i], i % 7 == 0 ? "job " + std::to_string(i) : "") << i;
  EXPECT_LE(census->most, static_cast<int>(limit));
  EXPECT_GT(census->most, 1);  // the caller went on while jobs ran
}

TEST(OrderedJobs, EveryJobRunsThoughNoAnswerIsTaken) {
  auto census = std::make_shared<Census>();
  {
    OrderedJobs jobs(3, 16);
    // Fewer than a batch: they reach the workers only at the end.
    for (int i = 0; i < 5; ++i) jobs.Add(CountedJob(census, i), [](const std::string&) {});
  }
  EXPECT_EQ(census->ran, 5);
  EXPECT_EQ(census->alive, 0);
}

}  // namespace
