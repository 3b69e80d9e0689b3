#pragma once
// The program on a small case for the component driver tests: a uniform flow held by its
// walls on the mesh "box.vmsh", the fluid output off, the given components; and the run of
// `vork` on it under mpiexec.
#include <fstream>
#include <string>

#include "common/json_utils.hpp"
#include "support/run.hpp"
#include "support/scratch_dir.hpp"

namespace vork::test {

/// Steps of dt 0.01 up to `end_time` at `order`, the velocity `value` everywhere (frozen
/// when asked), writing into `out`.
inline json_file uniform_flow_case(const std::string& out, const json_file& components,
                                   int order, double end_time, const json_file& value,
                                   bool freeze = false) {
  json_file doc = json_file::parse(R"({"case": {
    "mesh_file": "box.vmsh", "output_checkpoints": false, "output_at_end": false,
    "time": {"start_time": 0.0, "timestep": 0.01},
    "numerics": {"time_order": 2, "dealias": false},
    "fluid": {"scheme": "pnpn", "Re": 10.0,
              "initial_condition": {"type": "uniform"},
              "boundary_conditions": [{"type": "velocity_value", "zone_indices": [1, 2, 3, 4, 5, 6]}],
              "velocity_solver": {"type": "cg", "preconditioner": {"type": "jacobi"},
                                  "absolute_tolerance": 1e-13, "max_iterations": 800},
              "pressure_solver": {"type": "gmres", "preconditioner": {"type": "jacobi"},
                                  "absolute_tolerance": 1e-13, "max_iterations": 800},
              "output_control": "never"}}})");
  json_file& c = doc["case"];
  c["time"]["end_time"] = end_time;
  c["numerics"]["polynomial_order"] = order;
  c["fluid"]["initial_condition"]["value"] = value;
  c["fluid"]["boundary_conditions"][0]["value"] = value;
  if (freeze) c["fluid"]["freeze"] = true;
  c["output_directory"] = out;
  c["simulation_components"] = components;
  return doc;
}

/// Writes `doc` to <name>.json in `dir` and runs `vork` on it with `ranks` ranks there. A
/// rank left waiting would hang the job: the timeout turns that into a failure (status 124).
inline run_result run_vork(const scratch_dir& dir, const std::string& name, int ranks,
                           const json_file& doc) {
  std::ofstream(dir / (name + ".json")) << doc.dump(2);
  return run_command("timeout 180 " + std::string(VORK_MPIEXEC) + " -n " +
                         std::to_string(ranks) + " " + VORK_BINARY_DIR + "/vork " + name +
                         ".json",
                     dir.path().string());
}

}  // namespace vork::test
