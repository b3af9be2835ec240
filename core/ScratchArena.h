// The scratch arena: one bump allocator per thread for the short-lived tables of a
// fracture evaluation.
//
// Opened once per evaluation, reset before every seed, closed at the end. Memory
// is never handed back piecemeal; a reset forgets everything at once. The block
// and its counters belong to the calling thread (each worker of the fracture
// opens and closes its own), so threads never share one and no lock is taken;
// the two settings below are process-wide. Two evaluations on one thread must
// never overlap.
//
// Exhaustion rule, followed by every caller: a request that does not fit returns
// null, raises the sticky `Exhausted()` flag (cleared by the next Reset) and bumps
// `FailedAllocations()`. Arena lists never write through a failed request: the
// operation that needed storage leaves the list as it was and reports failure.
// Code that builds arena tables checks those results (or the flag) and gives up
// on the current seed; the fracture driver then drops that seed's fragment and
// counts it as lost, which the node reports to the user. An arena whose Open
// could not get its block behaves as a full one, so the same path covers it.
#pragma once

#include <atomic>
#include <cstdint>

class ScratchArena {
 public:
  // The block size the fracture node opens with unless configured otherwise.
  static constexpr int32_t kDefaultCapacity = 0x1000000;

  // Capacity used by the next evaluation; a setting so that tools and tests can
  // choose another size. Values below 0 are taken as 0.
  static void SetConfiguredCapacity(int32_t bytes);
  static int32_t ConfiguredCapacity();

  // Largest block a caller may reopen the arena with when a unit of work does not
  // fit (the fracture driver retries a seed in a block twice the size up to it).
  static constexpr int32_t kDefaultGrowthLimit = 0x40000000;
  static void SetGrowthLimit(int32_t bytes);
  static int32_t GrowthLimit();

  // Takes a new heap block of `bytes`; false (and a closed, zero-capacity arena)
  // when the heap refuses it. An open arena is closed first.
  static bool Open(int32_t bytes);
  // Reopens the calling thread's arena at twice its capacity, at most
  // GrowthLimit(), for a unit of work that did not fit and is to be run again
  // from scratch. False when it is at the limit already or the heap refused the
  // larger block (the arena is then reopened at its old capacity).
  static bool Grow();
  // Before a unit of work whose size says it needs about `bytes`: reopens the
  // calling thread's arena (forgetting its contents) at the first capacity of
  // Grow's doubling ladder that holds `bytes`, at most GrowthLimit(), unless it
  // holds them already. Whether a unit fits depends only on the largest block it
  // may grow to, so this saves its retries without changing what fits. False
  // when the heap refused the block (the arena is then reopened at its old
  // capacity) or the arena was left as it was.
  static bool Reserve(int64_t bytes);
  static void Reset();
  static void Close();

  // Hands out n bytes, advancing by n + n mod 4; null when used + that + 4 would
  // reach the capacity. See the exhaustion rule above.
  static void* Allocate(int32_t n);

  // The calling thread's block (kept out of line: the block is thread-local
  // state of ScratchArena.cpp).
  static const uint8_t* Base();
  static int32_t Capacity();
  static int32_t Used();
  static bool IsOpen();

  // True once a request has failed since the last Reset (or Open).
  static bool Exhausted();
  // Failed requests since the last Open (counted up to INT32_MAX).
  static int64_t FailedAllocations();

  // An object of type T the calling thread keeps until its arena closes: storage
  // reused from one unit of work to the next (a clip's per-point tables), made on
  // first use and destroyed by Close (and so by Open and Grow, which close the
  // arena first). Unlike a thread_local object it leaves no destructor with the
  // thread, which would keep a module holding one loaded while the thread lives.
  // At most kKeptTypes types per thread.
  static constexpr int kKeptTypes = 4;
  template <typename T>
  static T& Kept() {
    if (void* kept = FindKept(&DestroyKept<T>)) return *static_cast<T*>(kept);
    T* fresh = new T();
    AddKept(&DestroyKept<T>, fresh);
    return *fresh;
  }

 private:
  template <typename T>
  static void DestroyKept(void* object) {
    delete static_cast<T*>(object);
  }
  static void* FindKept(void (*destroy)(void*));
  static void AddKept(void (*destroy)(void*), void* object);

  static std::atomic<int32_t> configuredCapacity_;
  static std::atomic<int32_t> growthLimit_;
};
