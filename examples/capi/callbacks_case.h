/*
 * The case that callbacks.c runs: the lid-driven cavity of examples/cavity at polynomial
 * order 4 for three steps of 0.001, with its initial condition, lid velocity, material
 * properties and momentum source supplied by C callbacks; fields written after every step in
 * double precision. The test of the example runs the same case with the vork program, the
 * callbacks replaced by their case-file equivalents ("uniform" initial condition and
 * "velocity_value" lid of CALLBACKS_VELOCITY, rho and mu of CALLBACKS_RHO and CALLBACKS_MU,
 * no source term).
 */
#ifndef VORK_EXAMPLE_CALLBACKS_CASE_H
#define VORK_EXAMPLE_CALLBACKS_CASE_H

#define CALLBACKS_CASE_STEPS 3

#define CALLBACKS_U 1.0
#define CALLBACKS_V 0.5
#define CALLBACKS_W 0.25
#define CALLBACKS_RHO 1.0
#define CALLBACKS_MU 0.01

#define CALLBACKS_CASE_JSON                                                       \
  "{\n"                                                                           \
  "  \"case\": {\n"                                                               \
  "    \"mesh_file\": \"cavity.vmsh\",\n"                                         \
  "    \"output_checkpoints\": false,\n"                                          \
  "    \"output_precision\": \"double\",\n"                                       \
  "    \"time\": {\"start_time\": 0.0, \"end_time\": 0.003, \"timestep\": 0.001},\n" \
  "    \"numerics\": {\"time_order\": 3, \"polynomial_order\": 4,\n"              \
  "                   \"dealias\": true},\n"                                      \
  "    \"fluid\": {\n"                                                            \
  "      \"scheme\": \"pnpn\",\n"                                                 \
  "      \"initial_condition\": {\"type\": \"user\"},\n"                          \
  "      \"source_terms\": [{\"type\": \"user\"}],\n"                             \
  "      \"velocity_solver\": {\"type\": \"cg\", \"preconditioner\": {\"type\": \"jacobi\"},\n" \
  "                            \"absolute_tolerance\": 1e-9, \"max_iterations\": 800},\n" \
  "      \"pressure_solver\": {\"type\": \"cg\", \"preconditioner\": {\"type\": \"phmg\"},\n" \
  "                            \"absolute_tolerance\": 1e-8, \"max_iterations\": 800},\n" \
  "      \"boundary_conditions\": [\n"                                            \
  "        {\"type\": \"user_velocity\", \"zone_indices\": [4]},\n"               \
  "        {\"type\": \"no_slip\", \"zone_indices\": [1, 2, 3, 5, 6]}\n"          \
  "      ],\n"                                                                    \
  "      \"output_control\": \"tsteps\",\n"                                       \
  "      \"output_value\": 1\n"                                                   \
  "    }\n"                                                                       \
  "  }\n"                                                                         \
  "}\n"

#endif /* VORK_EXAMPLE_CALLBACKS_CASE_H */
