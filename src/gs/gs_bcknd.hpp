#pragma once
// The compute backend of gather-scatter: gathers the entries of a point list into one value
// per point and scatters the values back to every entry.
//
// A point list of `count` entries: points[i] (the point number, an index into `values`,
// ascending, equal numbers adjacent) and indices[i] (the entry's index into the field array
// `u`). The first `tail_start` entries are tiled by runs: run r covers entries run_off[r] ..
// run_off[r] + run_len[r] - 1, all of one point, run_off[0] = 0. Entries tail_start ..
// count - 1 are the tail: pairs of one point each, or singles. All positions count from 0.
#include <cstdint>

#include "gs/gs_ops.hpp"

namespace vork {

struct gs_local_order_t;

class gs_bcknd_t {
public:
  gs_bcknd_t() = default;
  gs_bcknd_t(const gs_bcknd_t&) = delete;
  gs_bcknd_t& operator=(const gs_bcknd_t&) = delete;
  virtual ~gs_bcknd_t() = default;

  /// values[points[i]] = the combination with `op` of u[indices[i]] over the entries of each
  /// point. Reads `u` (n values) only, writes `values` only. `shared` marks the shared list.
  virtual void gather(double* values, int32_t count, int32_t tail_start, gs_tail_t tail,
                      const int32_t* points, const double* u, int32_t n, const int32_t* indices,
                      int32_t run_count, const int32_t* run_len, const int32_t* run_off, int32_t op,
                      bool shared) = 0;
  /// The local list of ncomp arrays u[0..ncomp-1] (n values each) in one pass over its
  /// regrouped form, each point combined and written back at once, with the bits of gather
  /// then scatter on each array; false (nothing done) when the backend has no such pass and
  /// the caller gathers and scatters instead.
  virtual bool combine_local(const gs_local_order_t& /*order*/, double* const* /*u*/,
                             int32_t /*ncomp*/, int32_t /*n*/, int32_t /*op*/) {
    return false;
  }
  /// Releases what init prepared.
  virtual void free() = 0;
  /// u[indices[i]] = values[points[i]] for every entry. `event`: the caller's device event.
  virtual void scatter(const double* values, int32_t count, const int32_t* points, double* u,
                       int32_t n, const int32_t* indices, int32_t run_count, const int32_t* run_len,
                       const int32_t* run_off, bool shared, void* event) = 0;
  /// Prepares the backend for lists of these sizes; called once the lists exist.
  virtual void init(int32_t local_count, int32_t shared_count, int32_t local_run_count,
                    int32_t shared_run_count) = 0;

  /// Device event handed to the exchange's send as the event to wait for (device backends).
  void* gather_done_event = nullptr;
  /// Device stream handed to the exchange's send and wait (device backends).
  void* exchange_stream = nullptr;
  /// Device backend: the shared values pass through host memory.
  bool shared_via_host = true;
};

}  // namespace vork
