// Runs a numbered sequence of independent jobs on a pool of worker threads and
// hands their results to the calling thread strictly in job order, so that what
// the caller does with them (build a scene, write a file) is the same for every
// thread count.
//
// ForEachInTree runs jobs that may queue further jobs (the nodes of a tree,
// each started as soon as the job that made it is done, with no barrier
// between the levels).
//
// At most a window of results (four per worker) waits to be consumed at any
// time: workers that run ahead of a slow consumer pause instead of filling
// memory. The first exception thrown by a job or by the consumer stops the pool
// and is rethrown on the calling thread once every worker has finished.
#pragma once

#include <condition_variable>
#include <deque>
#include <cstdint>
#include <exception>
#include <functional>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

// The worker threads a computation may use when it is given `requested`: the
// number itself when positive, otherwise every core this process may run on.
int ResolveThreadCount(int requested);

// Up to `threads` threads running work; fewer (or none) when the system refuses
// more, and the caller goes on with those it gave.
template <typename Work>
std::vector<std::thread> StartPool(int threads, const Work& work) {
  std::vector<std::thread> pool;
  for (int t = 0; t < threads; ++t) {
    try {
      pool.emplace_back(work);
    } catch (const std::system_error&) {
      break;
    }
  }
  return pool;
}

// produce(i) for every i in [0, count), consume(i, result) on the calling thread in
// ascending i. With threads <= 1 (or a pool that cannot be started) both run
// alternately on the calling thread and no thread is started. Otherwise
// `threads` workers are started; each calls workerStart() before its first job
// and workerEnd() after its last, on its own thread (not called on the calling
// thread, which only consumes).
template <typename Result>
void ForEachInOrder(int32_t count, int threads, const std::function<void()>& workerStart,
                    const std::function<void()>& workerEnd, const std::function<Result(int32_t)>& produce,
                    const std::function<void(int32_t, Result&)>& consume) {
  const auto runHere = [&](int32_t from) {
    for (int32_t i = from; i < count; ++i) {
      Result result = produce(i);
      consume(i, result);
    }
  };
  if (threads <= 1 || count <= 1) {
    runHere(0);
    return;
  }

  const int32_t window = 4 * threads;
  std::vector<Result> slots(static_cast<size_t>(window));
  std::vector<char> ready(static_cast<size_t>(window), 0);
  std::mutex mutex;
  std::condition_variable jobFree;      // a job may start: the window moved or the run stops
  std::condition_variable resultReady;  // a slot was filled or the run stops
  int32_t next = 0;
  int32_t consumed = 0;
  bool stop = false;
  std::exception_ptr failure;

  const auto fail = [&](std::exception_ptr error) {
    std::lock_guard<std::mutex> lock(mutex);
    if (!failure) failure = error;
    stop = true;
    jobFree.notify_all();
    resultReady.notify_all();
  };
  const auto work = [&] {
    try {
      workerStart();
      for (;;) {
        int32_t i;
        {
          std::unique_lock<std::mutex> lock(mutex);
          jobFree.wait(lock, [&] { return stop || next >= count || next < consumed + window; });
          if (stop || next >= count) break;
          i = next++;
        }
        Result result = produce(i);
        std::lock_guard<std::mutex> lock(mutex);
        slots[static_cast<size_t>(i % window)] = std::move(result);
        ready[static_cast<size_t>(i % window)] = 1;
        resultReady.notify_all();
      }
    } catch (...) {
      fail(std::current_exception());
    }
    workerEnd();
  };

  std::vector<std::thread> pool = StartPool(threads, work);
  if (pool.empty()) {
    runHere(0);
    return;
  }

  for (int32_t i = 0; i < count; ++i) {
    Result result;
    {
      std::unique_lock<std::mutex> lock(mutex);
      const size_t slot = static_cast<size_t>(i % window);
      resultReady.wait(lock, [&] { return stop || ready[slot] != 0; });
      if (stop) break;
      result = std::move(slots[slot]);
      ready[slot] = 0;
      ++consumed;
      jobFree.notify_all();
    }
    try {
      consume(i, result);
    } catch (...) {
      fail(std::current_exception());
      break;
    }
  }
  for (std::thread& worker : pool) worker.join();
  if (failure) std::rethrow_exception(failure);
}

// run(job, queue) for the jobs in `first` and every job a run queues with
// queue(job), until none is left. With threads <= 1 (or a pool that cannot be
// started) every job runs on the calling thread, first in first out, and no
// thread is started; otherwise `threads` workers take the jobs in the order they
// were queued, each calling workerStart() before its first job and workerEnd()
// after its last, on its own thread. Jobs run in any order relative to each
// other: what they produce must not depend on it. The first exception thrown by
// a job stops the pool (queued jobs are dropped) and is rethrown on the calling
// thread once every worker has finished.
template <typename Job>
void ForEachInTree(std::vector<Job> first, int threads, const std::function<void()>& workerStart,
                   const std::function<void()>& workerEnd,
                   const std::function<void(Job&, const std::function<void(Job)>&)>& run) {
  std::deque<Job> queued(std::make_move_iterator(first.begin()), std::make_move_iterator(first.end()));
  if (threads <= 1) {
    const std::function<void(Job)> queueHere = [&](Job job) { queued.push_back(std::move(job)); };
    while (!queued.empty()) {
      Job job = std::move(queued.front());
      queued.pop_front();
      run(job, queueHere);
    }
    return;
  }

  std::mutex mutex;
  std::condition_variable jobQueued;  // a job was queued, the last running job ended, or the run stops
  int running = 0;
  bool stop = false;
  std::exception_ptr failure;
  const std::function<void(Job)> queue = [&](Job job) {
    std::lock_guard<std::mutex> lock(mutex);
    queued.push_back(std::move(job));
    jobQueued.notify_one();
  };
  const auto work = [&] {
    try {
      workerStart();
      for (;;) {
        Job job;
        {
          std::unique_lock<std::mutex> lock(mutex);
          // Idle workers wait while a running job may still queue more.
          jobQueued.wait(lock, [&] { return stop || !queued.empty() || running == 0; });
          if (stop || queued.empty()) break;
          job = std::move(queued.front());
          queued.pop_front();
          ++running;
        }
        try {
          run(job, queue);
        } catch (...) {
          std::lock_guard<std::mutex> lock(mutex);
          --running;
          throw;
        }
        std::lock_guard<std::mutex> lock(mutex);
        if (--running == 0 && queued.empty()) jobQueued.notify_all();
      }
    } catch (...) {
      std::lock_guard<std::mutex> lock(mutex);
      if (!failure) failure = std::current_exception();
      stop = true;
      jobQueued.notify_all();
    }
    workerEnd();
  };

  std::vector<std::thread> pool = StartPool(threads, work);
  if (pool.empty()) {
    ForEachInTree<Job>(std::vector<Job>(std::make_move_iterator(queued.begin()), std::make_move_iterator(queued.end())),
                       1, workerStart, workerEnd, run);
    return;
  }
  for (std::thread& worker : pool) worker.join();
  if (failure) std::rethrow_exception(failure);
}
