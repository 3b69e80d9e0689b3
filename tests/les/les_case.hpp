#pragma once
// The small LES case of the whole-case tests: a deformed 3 x 2 x 2 box at order 3, five steps
// of 1/32 with the eddy viscosity "nut" in the flow and one LES component, no outputs but the
// final one; with `scalars`, temperature and TKE fed by the Deardorff model.
#include <cstdint>
#include <string>

#include "common/json_utils.hpp"

namespace vork::test {

inline constexpr int32_t LES_CASE_NX = 3, LES_CASE_NY = 2, LES_CASE_NZ = 2, LES_CASE_LX = 4;

/// The case file on the mesh `mesh`, writing into `out`, with the LES component of `model`
/// and the further component keys `component`. `user_start`: a closed box starting from the
/// user initial condition; otherwise at rest with a lid (zone 6) moving in x.
inline json_file les_case_doc(const std::string& mesh, const std::string& out,
                              const std::string& model, const std::string& component,
                              bool scalars, bool user_start) {
  const char* const solver = R"({"type": "cg", "preconditioner": {"type": "jacobi"},
                                 "absolute_tolerance": 1e-13, "max_iterations": 800})";
  json_file doc = json_file::parse(R"({"case": {
    "output_checkpoints": false, "output_precision": "double",
    "time": {"start_time": 0.0, "end_time": 0.15625, "timestep": 0.03125},
    "numerics": {"time_order": 3, "polynomial_order": 3, "dealias": false},
    "fluid": {"scheme": "pnpn", "Re": 50.0, "full_stress_formulation": true,
              "nut_field": "nut",
              "pressure_solver": {"type": "gmres", "preconditioner": {"type": "jacobi"},
                                  "absolute_tolerance": 1e-13, "max_iterations": 800},
              "output_control": "never"}}})");
  json_file& c = doc["case"];
  c["mesh_file"] = mesh;
  c["output_directory"] = out;
  json_file& fluid = c["fluid"];
  if (user_start) {
    fluid["initial_condition"] = json_file::parse(R"({"type": "user"})");
    fluid["boundary_conditions"] =
        json_file::parse(R"([{"type": "no_slip", "zone_indices": [1, 2, 3, 4, 5, 6]}])");
  } else {
    fluid["initial_condition"] =
        json_file::parse(R"({"type": "uniform", "value": [0.0, 0.0, 0.0]})");
    fluid["boundary_conditions"] = json_file::parse(R"([
        {"type": "velocity_value", "zone_indices": [6], "value": [1.0, 0.0, 0.0]},
        {"type": "no_slip", "zone_indices": [1, 2, 3, 4, 5]}])");
  }
  // A varying viscosity couples the three components: one solve for all three.
  fluid["velocity_solver"] = json_file::parse(solver);
  fluid["velocity_solver"]["type"] = "coupled_cg";
  json_file les = json_file::parse(component);
  les["type"] = "les_model";
  les["model"] = model;
  les["output_control"] = "never";
  c["simulation_components"] = json_file::array({les});
  if (scalars) {
    // Temperature 0 below and 1 above (stable under gravity -z), TKE from zero with no flux
    // through the walls: only the model's source can raise it above the floor.
    json_file t = json_file::parse(R"({"name": "temperature", "Pe": 50.0,
      "alphat": {"nut_dependency": false, "alphat_field": "temperature_alphat"},
      "initial_condition": {"type": "uniform", "value": 0.5},
      "boundary_conditions": [{"type": "dirichlet", "zone_indices": [5], "value": 0.0},
                              {"type": "dirichlet", "zone_indices": [6], "value": 1.0},
                              {"type": "neumann", "zone_indices": [1, 2, 3, 4], "flux": 0.0}]})");
    json_file k = json_file::parse(R"({"name": "TKE", "Pe": 50.0,
      "alphat": {"nut_dependency": false, "alphat_field": "TKE_alphat"},
      "source_terms": [{"type": "field", "field_names": ["TKE_source"]}],
      "initial_condition": {"type": "uniform", "value": 0.0},
      "boundary_conditions": [{"type": "neumann", "zone_indices": [1, 2, 3, 4, 5, 6],
                               "flux": 0.0}]})");
    t["solver"] = json_file::parse(solver);
    k["solver"] = json_file::parse(solver);
    c["scalars"] = json_file::array({t, k});
  }
  return doc;
}

}  // namespace vork::test
