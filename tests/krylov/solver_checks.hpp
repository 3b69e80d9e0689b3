#pragma once
// Checks shared by the solver tests: global maxima, the monitor lines of a log text, and a
// log captured to a file.
#include <mpi.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "comm/comm.hpp"
#include "field/field.hpp"
#include "krylov/precon.hpp"
#include "sem/dofmap.hpp"
#include "support/log_capture.hpp"

namespace vork::test {

/// A symmetric diagonal preconditioner with the same weight on every copy of a point:
/// z = r scale / (1 + 0.1 (x + 2 y + 3 z)).
class coord_pc_t final : public pc_t {
 public:
  explicit coord_pc_t(const dofmap_t& dof, double scale = 1.0)
      : d(static_cast<std::size_t>(dof.size())) {
    for (std::size_t i = 0; i < d.size(); ++i)
      d[i] = scale / (1.0 + 0.1 * (dof.x[i] + 2.0 * dof.y[i] + 3.0 * dof.z[i]));
  }
  void update() override {}
  void solve(double* z, const double* r, int32_t n) override {
    for (int32_t i = 0; i < n; ++i) z[i] = r[i] * d[i];
  }
  std::vector<double> d;
};

/// The largest |a(i)| over all ranks.
inline double global_max_abs(const double* a, int32_t n) {
  double m = 0.0;
  for (int32_t i = 0; i < n; ++i) m = std::max(m, std::fabs(a[i]));
  MPI_Allreduce(MPI_IN_PLACE, &m, 1, MPI_DOUBLE, MPI_MAX, vork_comm);
  return m;
}

inline bool all_zero(const field_t& f) { return global_max_abs(f.x(), f.size()) == 0.0; }

/// Monitor lines of one iteration in a log text: lines whose first non-blank is a digit.
inline int iteration_lines(const std::string& text) {
  std::istringstream in(text);
  int count = 0;
  for (std::string line; std::getline(in, line);) {
    const auto a = line.find_first_not_of(' ');
    if (a != std::string::npos && std::isdigit(static_cast<unsigned char>(line[a]))) ++count;
  }
  return count;
}

/// The log of a plain run (no log variables set), written to a file until finish().
struct captured_log {
  scoped_env env;
  std::unique_ptr<log_capture> cap;
  captured_log() {
    env.clear_log_variables();
    cap = std::make_unique<log_capture>();
  }
  std::string finish() { return cap->finish(); }
};

}  // namespace vork::test
