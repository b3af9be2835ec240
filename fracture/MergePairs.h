// Merge records (from, to): "index `from` is replaced by index `to`", used by the
// point weld of the clipper and by the 2D merge of the cap assembly.
//
// Both build their records in ascending order of `to`, then of `from`, with
// to < from, and resolve chains the same way, so the resolution lives here.
#pragma once

#include <cstdint>

#include "core/List.h"

struct IndexPair {
  int32_t from = 0;
  int32_t to = 0;

  friend bool operator==(const IndexPair&, const IndexPair&) = default;
};

// Redirects every record whose target is another record's source to that
// record's target, and drops records that become duplicates, until a whole pass
// changes nothing. Pass order: record x from the start, each later record y; a
// duplicate y is removed by moving the last record into its place, which is
// examined again. Terminates because every redirection lowers a target (every
// record must map a higher index to a lower one).
// ResolveMergeChainsByPasses is that loop itself, quadratic per pass, kept as the
// reference; ResolveMergeChains gives the very same list, order included, with
// each pass near-linear in the records (indexes by target and by source), so
// the points crowded within the weld distance cost no more than their records.
void ResolveMergeChains(ArenaList<IndexPair>& pairs);
void ResolveMergeChainsByPasses(ArenaList<IndexPair>& pairs);
