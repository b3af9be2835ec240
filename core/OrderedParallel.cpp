#include "core/OrderedParallel.h"

#include <sched.h>

int ResolveThreadCount(int requested) {
  if (requested > 0) return requested;
  // The affinity mask, not the machine's core count: a process pinned to some
  // cores (taskset, a container's cpuset) must not oversubscribe them.
  cpu_set_t mask;
  if (sched_getaffinity(0, sizeof(mask), &mask) == 0) {
    const int cores = CPU_COUNT(&mask);
    if (cores > 0) return cores;
  }
  const unsigned cores = std::thread::hardware_concurrency();
  return cores > 0 ? static_cast<int>(cores) : 1;
}
