#pragma once
// What the LES model tests share: the largest deviation over all ranks, a model built from
// its JSON object on a component case, and a velocity u = G x of constant gradient G.
#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <memory>
#include <string>

#include "comm/comm.hpp"
#include "les/les_model.hpp"
#include "simulation_components/simcomp_case.hpp"
#include "support/log_capture.hpp"

namespace vork::test {

using grad_t = std::array<std::array<double, 3>, 3>;

// The largest |a - f(i)| over all ranks.
inline double max_error(const field_t& a, const std::function<double(int32_t)>& f) {
  double e = 0.0;
  for (int32_t i = 0; i < a.size(); ++i) e = std::max(e, std::fabs(a.x()[i] - f(i)));
  MPI_Allreduce(MPI_IN_PLACE, &e, 1, MPI_DOUBLE, MPI_MAX, vork_comm);
  return e;
}

// Builds the model `type` from `json` on the case's flow; returns its log and standard output.
inline std::string build(std::unique_ptr<les_model_t>& m, simcomp_case& box, const char* type,
                         const std::string& json) {
  no_defaults_guard nd(false);
  json_file o = json_file::parse(json);
  scoped_env env;
  env.clear_log_variables();
  log_capture log;
  stdio_capture out;
  les_model_factory(m, type, *box.c.fluid, o);
  const auto r = out.finish();
  return log.finish() + r.out;
}

// u_i = sum_j G[i][j] x_j.
inline void set_gradient(simcomp_case& box, const grad_t& G) {
  const char* names[3] = {"u", "v", "w"};
  for (int i = 0; i < 3; ++i)
    box.set(box.field(names[i]), [&](double x, double y, double z) {
      return G[i][0] * x + G[i][1] * y + G[i][2] * z;
    });
}

}  // namespace vork::test
