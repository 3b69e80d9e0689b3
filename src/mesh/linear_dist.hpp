#pragma once
// Linear block distribution of M items over the ranks of a communicator: each rank owns one
// contiguous block, and the first M mod size ranks own one item more. Indices count from 0.
#include <mpi.h>

#include <cstdint>

namespace vork {

class dist_t {
protected:
  MPI_Comm comm_ = MPI_COMM_NULL;
  int32_t pe_rank_ = 0;
  int32_t pe_size_ = 0;
  int32_t l_ = 0;   // floor(M / size): the smaller block length
  int32_t r_ = 0;   // M modulo size: ranks with one extra item
  int32_t m_ = 0;   // M
  int32_t ip_ = 0;  // items of this rank
};

class linear_dist_t : public dist_t {
public:
  /// M items over `size` ranks as seen from `rank`; size must be at least 1.
  linear_dist_t(int32_t M, int32_t rank, int32_t size, MPI_Comm comm);

  /// Index of this rank's last item; start - 1 when the rank owns none.
  int32_t end() const { return start() + ip_ - 1; }
  /// Number of items this rank owns.
  int32_t ip() const { return ip_; }
  /// Index of this rank's first item.
  int32_t start() const { return l_ * pe_rank_ + (pe_rank_ < r_ ? pe_rank_ : r_); }
  /// Total number of items.
  int32_t m() const { return m_; }
  MPI_Comm comm() const { return comm_; }
};

}  // namespace vork
