// The ordered worker pool: results reach the caller in job order whatever the
// threads' timing, no more than the window waits at once, and failures on any
// side come back to the caller. The tree of jobs: every queued job runs once,
// children while their siblings' subtrees still run, and failures come back.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>
#include <vector>

#include "core/OrderedParallel.h"

namespace {

// Jobs that finish out of order: later ones are faster.
int SlowFirst(int32_t i, int32_t count) {
  std::this_thread::sleep_for(std::chrono::microseconds(50 * (count - i)));
  return i * i;
}

TEST(OrderedParallel, ConsumesEveryResultInJobOrderForEveryThreadCount) {
  for (const int threads : {1, 2, 5, 16}) {
    for (const int32_t count : {0, 1, 7, 100}) {
      std::atomic<int> started{0}, ended{0};
      std::vector<int32_t> order;
      std::vector<int> values;
      ForEachInOrder<int>(
          count, threads, [&] { ++started; }, [&] { ++ended; }, [count](int32_t i) { return SlowFirst(i, count); },
          [&](int32_t i, int& value) {
            order.push_back(i);
            values.push_back(value);
          });
      ASSERT_EQ(static_cast<int32_t>(order.size()), count) << threads << " threads";
      for (int32_t i = 0; i < count; ++i) {
        EXPECT_EQ(order[static_cast<size_t>(i)], i);
        EXPECT_EQ(values[static_cast<size_t>(i)], i * i);
      }
      EXPECT_EQ(started.load(), ended.load());
      // One job or one thread runs on the caller alone.
      if (threads <= 1 || count <= 1) {
        EXPECT_EQ(started.load(), 0) << threads << " threads, " << count << " jobs";
      }
    }
  }
}

TEST(OrderedParallel, WorkersPauseWhenTheConsumerFallsBehind) {
  const int threads = 3;
  std::atomic<int32_t> produced{0};
  int32_t mostAhead = 0;
  ForEachInOrder<int>(
      200, threads, [] {}, [] {},
      [&](int32_t i) {
        ++produced;
        return static_cast<int>(i);
      },
      [&](int32_t i, int&) {
        std::this_thread::sleep_for(std::chrono::microseconds(200));
        mostAhead = std::max(mostAhead, produced.load() - i);
      });
  EXPECT_LE(mostAhead, 4 * threads + threads) << "window of four results per worker, plus the jobs in flight";
  EXPECT_GT(mostAhead, 1) << "the workers did run ahead";
}

TEST(OrderedParallel, AFailureOnEitherSideReachesTheCaller) {
  for (const int threads : {1, 4}) {
    std::vector<int32_t> consumed;
    EXPECT_THROW(ForEachInOrder<int>(
                     50, threads, [] {}, [] {},
                     [](int32_t i) {
                       if (i == 20) throw std::runtime_error("job");
                       return 0;
                     },
                     [&](int32_t i, int&) { consumed.push_back(i); }),
                 std::runtime_error);
    ASSERT_LE(consumed.size(), 20u) << "nothing after the failed job is consumed";
    for (size_t i = 0; i < consumed.size(); ++i) EXPECT_EQ(consumed[i], static_cast<int32_t>(i));

    int consumedCalls = 0;
    EXPECT_THROW(ForEachInOrder<int>(
                     50, threads, [] {}, [] {}, [](int32_t i) { return static_cast<int>(i); },
                     [&](int32_t i, int&) {
                       ++consumedCalls;
                       if (i == 5) throw std::logic_error("consumer");
                     }),
                 std::logic_error);
    EXPECT_EQ(consumedCalls, 6);
  }
}

// A job of the tree test: node `id` of a binary tree numbered as a heap (children
// 2 id + 1 and 2 id + 2), `depth` levels below the root.
struct TreeJob {
  int32_t id = 0;
  int depth = 0;
};

TEST(OrderedParallel, EveryJobOfATreeRunsOnceForEveryThreadCount) {
  constexpr int kDepth = 9;
  constexpr int32_t kNodes = (1 << (kDepth + 1)) - 1;
  for (const int threads : {1, 2, 5, 16}) {
    std::vector<std::atomic<int>> runs(kNodes);
    std::atomic<int> started{0}, ended{0};
    ForEachInTree<TreeJob>(
        {TreeJob{0, 0}}, threads, [&] { ++started; }, [&] { ++ended; },
        [&](TreeJob& job, const std::function<void(TreeJob)>& queue) {
          ++runs[static_cast<size_t>(job.id)];
          if (job.depth == kDepth) return;
          if (job.id == 1) std::this_thread::sleep_for(std::chrono::milliseconds(5));  // an uneven tree
          queue(TreeJob{2 * job.id + 1, job.depth + 1});
          queue(TreeJob{2 * job.id + 2, job.depth + 1});
        });
    for (int32_t i = 0; i < kNodes; ++i) {
      EXPECT_EQ(runs[static_cast<size_t>(i)].load(), 1) << threads << " threads, node " << i;
    }
    EXPECT_EQ(started.load(), ended.load());
    EXPECT_EQ(started.load(), threads <= 1 ? 0 : threads) << "one thread runs on the caller alone";
  }
}

TEST(OrderedParallel, ATreeJobStartsWithoutWaitingForItsLevel) {
  // Node 1's child may only start once the slow node 2 has: with level barriers
  // it would wait for node 2 to end, which waits for that child.
  std::atomic<bool> childStarted{false};
  ForEachInTree<TreeJob>(
      {TreeJob{1, 1}, TreeJob{2, 1}}, 2, [] {}, [] {},
      [&](TreeJob& job, const std::function<void(TreeJob)>& queue) {
        if (job.id == 1) queue(TreeJob{3, 2});
        if (job.id == 3) childStarted = true;
        if (job.id == 2) {
          const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
          while (!childStarted && std::chrono::steady_clock::now() < until) std::this_thread::yield();
        }
      });
  EXPECT_TRUE(childStarted.load());
}

TEST(OrderedParallel, AFailureInATreeJobReachesTheCaller) {
  for (const int threads : {1, 4}) {
    std::atomic<int> ran{0};
    EXPECT_THROW(ForEachInTree<TreeJob>(
                     {TreeJob{0, 0}}, threads, [] {}, [] {},
                     [&](TreeJob& job, const std::function<void(TreeJob)>& queue) {
                       ++ran;
                       if (job.id == 5) throw std::runtime_error("job");
                       if (job.depth < 12) {
                         queue(TreeJob{2 * job.id + 1, job.depth + 1});
                         queue(TreeJob{2 * job.id + 2, job.depth + 1});
                       }
                     }),
                 std::runtime_error);
    EXPECT_LT(ran.load(), (1 << 13) - 1) << "the queued jobs are dropped";
  }
}

TEST(OrderedParallel, ThreadCountIsTheRequestOrTheUsableCores) {
  EXPECT_EQ(ResolveThreadCount(3), 3);
  EXPECT_GE(ResolveThreadCount(0), 1);
  EXPECT_EQ(ResolveThreadCount(-2), ResolveThreadCount(0));
}

}  // namespace
