#pragma once
// The C++ side of the C interface (api/vork.h): the case record behind a handle and the
// conversions every C function shares. Nothing inside the library calls the C functions.
#include <memory>
#include <string>

#include "api/vork.h"
#include "case.hpp"
#include "time_step_controller.hpp"

namespace vork {
class dofmap_t;
class space_t;
}  // namespace vork

/// The record a handle points to: the case and the stepping state of vork_step, kept per
/// case so that cases stepped in turn never share a controller or a loop clock.
struct vork_case : vork::case_t {
  /// Built from "case.time" by the first vork_step; released when the case's end has run.
  std::unique_ptr<vork::time_step_controller_t> dt_controller;
  /// MPI wall-clock time at which vork_step started the simulation.
  double step_loop_start = 0.0;
  /// The simulation end (final output, user finalise hook, "Normal end.") has run.
  bool end_done = false;
};

namespace vork {

/// The record in the slot; a NULL slot or handle stops with "Invalid Vork case".
vork_case& vork_api_case(vork_case** handle);
/// A C name as looked up: the characters up to the first NUL, trailing blanks removed, of
/// any length (a NULL name is the empty name).
std::string vork_api_name(const char* name);
/// Writes lx and the addresses of the ten function-space arrays, in the interface's order.
void vork_api_wrap_space(space_t& space, int* lx, double** slots[10]);
/// Writes the addresses of the global ids and the x, y and z coordinates.
void vork_api_wrap_dofmap(dofmap_t& dofmap, int64_t** ids, double** x, double** y,
                          double** z);

}  // namespace vork
