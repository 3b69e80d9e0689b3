#pragma once
// The local and shared point maps of gather-scatter, built once per operator from the point
// numbering of its dofmap, and the sorting helpers they rest on.
//
// Every occurrence of an element corner, of an interior point of an element edge and of an
// interior point of an element facet that has a neighbour is an entry of the local list
// (points no other rank holds) or of the shared list (points another rank also holds). Each
// list is sorted by point number: runs of equal points (corners and edges) first, then the
// tail of facet points (pairs in the local list, singles in the shared list).
#include <cstdint>
#include <vector>

#include "adt/htable.hpp"

namespace vork {

class gs_t;

/// What the maps read of a dofmap and its mesh. Arrays are borrowed, not owned.
struct gs_maps_input_t {
  int32_t lx = 0;  ///< points per direction; lz = 1 marks a two-dimensional mesh
  int32_t ly = 0;
  int32_t lz = 0;
  int32_t nelv = 0;  ///< elements on this rank
  /// Global id of each point, lx*ly*lz*nelv values in field order
  /// (i + lx*(j + ly*(k + lz*e))); every occurrence of a physical point carries one id.
  const int64_t* global_id = nullptr;
  /// Per point, in field order: another rank also holds the point. One flag per corner, one
  /// for all interior points of an edge, one for all interior points of a facet.
  const bool* shared = nullptr;
  /// Facet-neighbour entries, facet fastest: entry f + nfacets*e, nfacets = 4 when lz = 1 and
  /// 6 otherwise, facets 0: i = 0, 1: i = lx-1, 2: j = 0, 3: j = ly-1, 4: k = 0, 5: k = lz-1.
  /// Only whether an entry is zero (no neighbouring element) is read.
  const int32_t* facet_neigh = nullptr;
};

/// The local list regrouped for the pass that combines each point and writes it back at once.
/// Every point with two or more entries is one group: its field indices in the order in which
/// the list combines them (a run: acc = u[first entry], then acc = u[next] (+) acc; a tail
/// pair (a, b): u[a] (+) u[b], kept as the group (b, a)), so that each point gets the bits of
/// the gather and scatter of the list. A point with one entry has nothing to combine and is
/// left out. Groups go by the block of whole elements (about 64 KiB of u) that holds their
/// lowest field index, then by their size, then by that index, so that u is visited nearly in
/// address order; a segment is a stretch of groups of one size.
struct gs_local_order_t {
  std::vector<int32_t> entries;     ///< field indices, group after group
  std::vector<int32_t> seg_size;    ///< entries per group, per segment
  std::vector<int32_t> seg_groups;  ///< groups per segment
  int32_t entry_count() const { return static_cast<int32_t>(entries.size()); }
};

/// Builds `order` from the local list of `gs` (elements of lxyz points).
void gs_build_local_order(gs_local_order_t& order, const gs_t& gs, int32_t lxyz);

/// Fills the lists, runs, counts, value buffers and shared_id_table of `gs`, whose lists must
/// not be built yet. Trusts its input: one id per physical point, one kind (corner, edge
/// interior, facet interior) per point, both elements of a facet with a nonzero entry.
void gs_build_point_maps(gs_t& gs, const gs_maps_input_t& in);

/// The number the table holds for `global_id`; when absent, the counter's value, stored for
/// the id, with the counter increased by one.
int32_t gs_point_number(htable_i8_t<int32_t>& table, int64_t global_id, int32_t& counter);

/// Sorts keys[lo..hi] ascending (quicksort, Hoare partition, middle pivot; not stable),
/// applying every exchange of keys to the companions at the same positions.
void gs_sort_entries(int32_t* keys, int32_t* companions, int32_t lo, int32_t hi);

/// Runs of equal keys in sorted keys[0..n-1] that start before the tail start m: their
/// lengths into blk_len and the entries before each into blk_off; run_count their number.
void gs_find_runs(const int32_t* keys, std::vector<int32_t>& blk_len, std::vector<int32_t>& blk_off,
                  int32_t& run_count, int32_t n, int32_t m);

/// True when a list keeps the layout the compute backends rely on: ascending point numbers;
/// runs tiling entries 0 .. tail_start-1 in order, each holding every entry of one point; a
/// tail of pairs (two entries per point) or of singles (a point number no other entry has).
bool gs_list_well_formed(const int32_t* points, int32_t count, int32_t tail_start, bool tail_pairs,
                         const int32_t* run_len, const int32_t* run_off, int32_t run_count);

}  // namespace vork
