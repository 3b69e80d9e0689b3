// Global reductions over vork_comm. Each rank forms its local value in index order from the
// start value (so a rank without values contributes the start value), then exactly one
// all-reduce of that one value follows. Every rank must call, in the same order.
#include <mpi.h>

#include <cmath>
#include <limits>

#include "comm/comm.hpp"
#include "math/math.hpp"

namespace vork {

static_assert(sizeof(int) == sizeof(int32_t), "MPI_INT must be the 4-byte integer");

namespace {

double sum_all(double local) {
  MPI_Allreduce(MPI_IN_PLACE, &local, 1, MPI_DOUBLE, MPI_SUM, vork_comm);
  return local;
}

template <typename T>
T reduce_into(T local, MPI_Datatype type, MPI_Op op) {
  T result{};
  MPI_Allreduce(&local, &result, 1, type, op, vork_comm);
  return result;
}

}  // namespace

double glsum(const double* a, int32_t n) {
  double s = 0.0;
  for (int32_t i = 0; i < n; ++i) s = s + a[i];
  return sum_all(s);
}

double glsc2(const double* a, const double* b, int32_t n) {
  double s = 0.0;
  for (int32_t i = 0; i < n; ++i) s = s + a[i] * b[i];
  return sum_all(s);
}

double glsc3(const double* a, const double* b, const double* c, int32_t n) {
  double s = 0.0;
  for (int32_t i = 0; i < n; ++i) s = s + a[i] * b[i] * c[i];
  return sum_all(s);
}

double glsc4(const double* a, const double* b, const double* c, const double* d, int32_t n) {
  double s = 0.0;
  for (int32_t i = 0; i < n; ++i) s = s + a[i] * b[i] * c[i] * d[i];
  return sum_all(s);
}

double glsubnorm(const double* a, const double* b, int32_t n) {
  double s = 0.0;
  for (int32_t i = 0; i < n; ++i) s = s + (a[i] - b[i]) * (a[i] - b[i]);
  return std::sqrt(sum_all(s));
}

double glmax(const double* a, int32_t n) {
  double t = -std::numeric_limits<double>::max();
  for (int32_t i = 0; i < n; ++i) t = a[i] > t ? a[i] : t;
  return reduce_into(t, MPI_DOUBLE, MPI_MAX);
}

double glmin(const double* a, int32_t n) {
  double t = std::numeric_limits<double>::max();
  for (int32_t i = 0; i < n; ++i) t = a[i] < t ? a[i] : t;
  return reduce_into(t, MPI_DOUBLE, MPI_MIN);
}

int32_t glimax(const int32_t* a, int32_t n) {
  int32_t t = -2147483647;
  for (int32_t i = 0; i < n; ++i) t = a[i] > t ? a[i] : t;
  return reduce_into(t, MPI_INT, MPI_MAX);
}

int32_t glimin(const int32_t* a, int32_t n) {
  int32_t t = 2147483647;
  for (int32_t i = 0; i < n; ++i) t = a[i] < t ? a[i] : t;
  return reduce_into(t, MPI_INT, MPI_MIN);
}

}  // namespace vork
