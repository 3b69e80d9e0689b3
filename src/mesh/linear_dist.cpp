#include "mesh/linear_dist.hpp"

#include <cmath>

namespace vork {

linear_dist_t::linear_dist_t(int32_t M, int32_t rank, int32_t size, MPI_Comm comm) {
  comm_ = comm;
  pe_rank_ = rank;
  pe_size_ = size;
  m_ = M;
  // Floors of real quotients and a modulus with the sign of size, so that the blocks stay
  // consistent also for a negative M; for M >= 0 these are the integer quotient and remainder.
  const double s = static_cast<double>(size);
  l_ = static_cast<int32_t>(std::floor(static_cast<double>(M) / s));
  int32_t r = M % size;
  if (r != 0 && ((r < 0) != (size < 0))) r += size;
  r_ = r;
  const int64_t num = static_cast<int64_t>(size) + M - rank - 1;
  ip_ = static_cast<int32_t>(std::floor(static_cast<double>(num) / s));
}

}  // namespace vork
