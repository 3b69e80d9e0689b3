#pragma once
// The record of one gather-scatter operator: the local and shared point lists of its dofmap
// with their runs and tails, the value buffers the lists address, the table of shared global
// ids that the exchange set-up consumes, and the compute and communication backends.
//
// One operation (op 1 sum, 2 product, 3 minimum, 4 maximum) makes every copy of every point
// the combination of all its copies, on this rank and on the others. On more than one rank
// every init and op is collective over vork_comm: all ranks call them in the same order, also
// ranks without elements. The exchange of shared values is started before and completed
// after the rank-local gather and scatter.
//
// An entry is one occurrence of a point: a point number (index into the value buffer) and a
// field index, both counted from 0. Points that no other rank holds are in the local list,
// points that another rank also holds in the shared list; element-interior points and
// interior points of boundary facets occur once and are in neither.
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "adt/htable.hpp"
#include "gs/gs_bcknd.hpp"
#include "gs/gs_comm.hpp"
#include "gs/gs_maps.hpp"
#include "gs/gs_ops.hpp"

namespace vork {

class dofmap_t;
class field_t;

class gs_t {
public:
  gs_t() = default;
  gs_t(const gs_t&) = delete;
  gs_t& operator=(const gs_t&) = delete;
  ~gs_t() { free(); }

  /// Returns the record to the empty state; safe on a record never built.
  void free();

  /// Builds the operator of a point numbering: communication backend (comm_id, else
  /// VORK_GS_COMM, else MPI), point maps, exchange lists, compute backend (bcknd_id, else the
  /// CPU one), logging the "Gather-Scatter" section. Releases any earlier set-up first.
  void init(const gs_maps_input_t& in, std::optional<int32_t> bcknd_id = std::nullopt,
            std::optional<int32_t> comm_id = std::nullopt);

  /// The operator of a dofmap (which must outlive it): its global ids and shared flags, its
  /// space's point counts and its mesh's facet neighbours.
  void init(const dofmap_t& dm, std::optional<int32_t> bcknd_id = std::nullopt,
            std::optional<int32_t> comm_id = std::nullopt);

  /// Combines all copies of every point of u (n values in field order, at least the
  /// numbering's point count) in place. Stops with "Unknown Gather-scatter operation" for an
  /// op outside 1 to 4 on every rank before anything else. `event` goes to the compute
  /// backend's scatter of the shared list (device backends only).
  void op_vector(double* u, int32_t n, int32_t op, void* event = nullptr);
  /// The same on a four-dimensional array (lx, ly, lz, nelv) stored contiguously.
  void op_r4(double* u, int32_t n, int32_t op, void* event = nullptr) {
    op_vector(u, n, op, event);
  }
  /// op_vector on a field's values, n from the field's mesh and space.
  void op_fld(field_t& u, int32_t op, void* event = nullptr);
  /// Three arrays with one operation; one exchange carries all three when the communication
  /// backend supports it, else three op_vector calls.
  void op_vector3(double* u, double* v, double* w, int32_t n, int32_t op, void* event = nullptr);
  /// op_vector3 on three four-dimensional arrays.
  void op_r3(double* u, double* v, double* w, int32_t n, int32_t op, void* event = nullptr) {
    op_vector3(u, v, w, n, op, event);
  }

  /// Combined value of each local point, by local point number (local_count values).
  std::vector<double> local_values;
  /// Local point number of each local entry, ascending.
  std::vector<int32_t> local_points;
  /// Field index of each local entry.
  std::vector<int32_t> local_indices;
  std::vector<int32_t> local_run_len;
  /// Entries before each local run (0 for the first).
  std::vector<int32_t> local_run_off;
  /// This rank's value of each shared point, by shared point number; the exchange sends it
  /// and combines received values into it.
  std::vector<double> shared_values;
  /// Three blocks of shared_count values, one per component; at least one value.
  std::vector<double> shared_values3;
  std::vector<int32_t> shared_points;
  std::vector<int32_t> shared_indices;
  std::vector<int32_t> shared_run_len;
  std::vector<int32_t> shared_run_off;
  /// The local list regrouped for the backends' one-pass local combination.
  gs_local_order_t local_order;
  /// The numbering served; not owned.
  const dofmap_t* dofmap = nullptr;
  /// Global point id -> shared point number; filled by the maps, emptied by the exchange
  /// set-up.
  htable_i8_t<int32_t> shared_id_table;
  int32_t local_count = 0;
  int32_t shared_count = 0;
  int32_t local_run_count = 0;
  int32_t shared_run_count = 0;
  /// Number of local head entries: from here on local entries come in pairs of one point.
  int32_t local_tail_start = 0;
  /// Number of shared head entries: from here on every shared entry stands alone.
  int32_t shared_tail_start = 0;
  std::unique_ptr<gs_bcknd_t> bcknd;
  std::unique_ptr<gs_comm_t> comm;

private:
  // The list walks of one operation on one array x of n values.
  void gather_shared(double* values, const double* x, int32_t n, int32_t op);
  void scatter_shared(const double* values, double* x, int32_t n, void* event);
  void local_gather_scatter(double* x, int32_t n, int32_t op);
};

}  // namespace vork
