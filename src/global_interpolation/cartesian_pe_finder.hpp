#pragma once
// Rank finder over a distributed uniform grid: n^3 boxes over the padded bounding box of the
// whole mesh, dealt out to the ranks in blocks of ceil(n^3 / ranks). Each owner records the
// ranks whose padded elements touch its boxes; a search sends each point's box id to the
// box's owner, which answers with the box's rank list. No rank holds the whole grid.
#include <mpi.h>

#include <array>
#include <cstdint>
#include <vector>

#include "global_interpolation/pe_finder.hpp"

namespace vork {

class space_t;

/// One message slot of 8-byte ids; its data only grows.
struct i8_mpi_t {
  MPI_Status status{};
  MPI_Request request = MPI_REQUEST_NULL;
  std::vector<int64_t> data;
  int32_t size = 0;
  void free() {
    data = {};
    size = 0;
  }
};

class cartesian_pe_finder_t : public pe_finder_t {
 public:
  int32_t pe_size = 0;
  int32_t pe_rank = 0;
  MPI_Comm comm = MPI_COMM_NULL;
  double padding = 0.0;
  int64_t n_glob_boxes = 0;
  int64_t n_boxes = 0;
  int32_t n_boxes_per_pe = 0;
  int32_t nelv = 0;
  std::array<double, 3> domain_max{0, 0, 0};
  std::array<double, 3> domain_min{0, 0, 0};
  std::array<double, 3> box_size{0, 0, 0};
  std::vector<i8_mpi_t> recv_buf;
  std::vector<i8_mpi_t> send_buf;
  // Ranks of each owned box (local id l) in one array, ascending within a box:
  // box_pe_items[box_pe_start[l] .. box_pe_start[l+1]-1].
  std::vector<int64_t> box_pe_start;
  std::vector<int32_t> box_pe_items;

  ~cartesian_pe_finder_t() override { free(); }

  /// Collective over `c`, also on ranks without elements: the grid of n_boxes per axis over
  /// the padded global box, and the rank lists of the boxes this rank owns.
  void init(const double* x, const double* y, const double* z, int32_t nelv, const space_t& Xh,
            MPI_Comm c, int32_t n_boxes, double padding);
  /// Collective over the finder's communicator.
  void find_candidates_batch(const double* points, int32_t n_points, stack_i4_t* pe_candidates,
                             int32_t* n_pe_candidates) override;
  /// Stops with "cartesian_pe_finder_find not implemented".
  void find_candidates(const point_t& point, stack_i4_t& pe_candidates) override;
  void free() override;

  /// Box indices trunc((c - domain_min) / box_size) per axis; a quotient that is not finite
  /// or too large for an integer gives -1.
  std::array<int64_t, 3> compute_xyz_idxs(double x, double y, double z) const;
  /// Owner rank of global box g.
  int32_t compute_pe_idx(int64_t g) const { return static_cast<int32_t>(g / n_boxes_per_pe); }
  /// All-to-all of id lists: n_recv[r] items from rank r land in recv_ids[r] (cleared first).
  void sendrecv(std::vector<stack_i8_t>& recv_ids, std::vector<int32_t>& n_recv,
                std::vector<stack_i8_t>& send_ids, const std::vector<int32_t>& n_send);
  /// Ranks listed for local box l.
  int64_t box_count(int64_t l) const { return box_pe_start[l + 1] - box_pe_start[l]; }
  const int32_t* box_ranks(int64_t l) const { return box_pe_items.data() + box_pe_start[l]; }

 private:
  bool valid(const std::array<int64_t, 3>& q) const;
  int64_t global_id(const std::array<int64_t, 3>& q) const;
};

}  // namespace vork
