/*
 * Fills the coefficients of the base-shape solve so that the mesh is stiffest near the bodies and
 * deforms further away. Distance fields are computed first, for the bodies that need one, since
 * that work is collective; the point loop afterwards is purely local. At each point the strongest
 * body decides, so overlapping bodies do not add up.
 */
#include "ale/ale_stiffness.hpp"

#include <mpi.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "ale/ale_rigid_kinematics.hpp"
#include "ale/bcknd/cpu/ale_routines_cpu.hpp"
#include "comm/comm.hpp"
#include "common/format.hpp"
#include "common/log.hpp"
#include "common/utils_error.hpp"
#include "field/field.hpp"
#include "sem/coef.hpp"
#include "sem/dofmap.hpp"

namespace vork {

void compute_stiffness_ale(coef_t& coef, const ale_config_t& config) {
  dofmap_t& dof = const_cast<dofmap_t&>(*coef.dof);
  const int32_t n = dof.size();
  const int32_t nb = config.nbodies;

  // Distance field of each "cheap_dist" body (0: none), numbered in body order.
  std::vector<int32_t> cheap_map(nb, 0);
  int32_t n_cheap = 0;
  // Types cylinder, cheap_dist, cheap_dist give the map 0, 1, 2; the field of a body is at its map
  // value minus 1.
  for (int32_t b = 0; b < nb; ++b)
    if (trim_trailing(config.bodies[b].stiff_geom.type) == "cheap_dist") cheap_map[b] = ++n_cheap;

  std::unique_ptr<field_t[]> dist_fields;
  if (n_cheap > 0) {
    dist_fields = std::make_unique<field_t[]>(n_cheap);
    for (int32_t b = 0; b < nb; ++b) {
      if (cheap_map[b] == 0) continue;
      const ale_body_t& body = config.bodies[b];
      const std::string name(trim_trailing(body.name));
      field_t& d = dist_fields[cheap_map[b] - 1];
      d.init_external_dof(dof, "tmp_cheap_dist");
      vork_log.message(" ");
      vork_log.message(" Start: cheap dist calculation for body '" + name + "'");
      // The barriers on both sides make the time that of the slowest rank.
      MPI_Barrier(vork_comm);
      const double t0 = MPI_Wtime();
      compute_cheap_dist_v2_cpu(d.x(), coef, *coef.msh, body.zone_indices);
      MPI_Barrier(vork_comm);
      const double t1 = MPI_Wtime();
      std::string line = "    cheap dist for '" + name + "' took " + fmt_sci(t1 - t0, 11, 4) + " (s)";
      if (line.size() > 128) line.resize(128);
      vork_log.message(line);
    }
  }
  vork_log.message(" ");

  if (trim_trailing(config.stiffness_type) != "built-in")
    vork_error("ALE Manager: Unknown stiffness type");
  const double* x = dof.x.data();
  const double* y = dof.y.data();
  const double* z = dof.z.data();
  for (int32_t i = 0; i < n; ++i) {
    double s_max = 0.0;
    for (int32_t b = 0; b < nb; ++b) {
      const stiffness_geometry_t& g = config.bodies[b].stiff_geom;
      const std::string_view type = trim_trailing(g.type);
      const double gain = g.gain;
      const double len = type == "cheap_dist" ? g.stiff_dist : g.radius;
      const double cx = g.center[0], cy = g.center[1], cz = g.center[2];
      // A point no chain reached keeps this distance too. With the default cutoffs the profiles
      // below then overflow to infinity inside exp or tanh and give 0, not a NaN.
      double d = ale_far_distance;
      if (type == "cheap_dist") {
        if (cheap_map[b] > 0) d = dist_fields[cheap_map[b] - 1].x()[i];
      } else if (type == "cylinder") {
        d = std::sqrt((x[i] - cx) * (x[i] - cx) + (y[i] - cy) * (y[i] - cy));
      } else if (type == "sphere") {
        d = std::sqrt((x[i] - cx) * (x[i] - cx) + (y[i] - cy) * (y[i] - cy) +
                      (z[i] - cz) * (z[i] - cz));
      }
      const std::string_view profile = trim_trailing(g.decay_profile);
      const double c = g.cutoff_coef;
      double s = 0.0;
      if (profile == "gaussian") {
        s = gain * std::exp(-c * (d * d) / (len * len));
      } else if (profile == "tanh") {
        s = gain * (1.0 - std::tanh(c * d / len));
      }
      // Starting from 0 keeps h1 at 1 or more. Contributions of 3 and 5 give h1 = 6, not 9.
      if (s > s_max) s_max = s;
    }
    coef.h1[i] = 1.0 + s_max;
    coef.h2[i] = 0.0;
  }
  coef.ifh2 = false;
  // Freed one by one before the array itself goes out of scope.
  for (int32_t k = 0; k < n_cheap; ++k) dist_fields[k].free();
}

}  // namespace vork
