/*
 * The case that drive_case.c runs: the lid-driven cavity of examples/cavity at polynomial
 * order 5 for three steps of 0.001, the fields written after every step. The test of the
 * example writes the same text to a file and runs it with the vork program.
 */
#ifndef VORK_EXAMPLE_CAVITY_CASE_H
#define VORK_EXAMPLE_CAVITY_CASE_H

/* The value is tied to the time block below: (0.003 - 0.0) / 0.001 = 3. Change it together with
   end_time or timestep, because the loop in drive_case.c ends at whichever of the step count and
   the end time comes first. */
#define CAVITY_CASE_STEPS 3

/* The adjacent literals join into one string, which drive_case.c passes with its strlen. Each line
   but the last needs its backslash as the very last character, and a // comment inside would
   swallow the lines after it. The mesh name is relative, hence the need to run beside cavity.vmsh.
   The fluid starts at rest and only zone 4 moves, at (1, 0, 0); the other five zones are no_slip,
   so each of zones 1 to 6 appears in exactly one condition. */
#define CAVITY_CASE_JSON                                                          \
  "{\n"                                                                           \
  "  \"case\": {\n"                                                               \
  "    \"mesh_file\": \"cavity.vmsh\",\n"                                         \
  "    \"output_checkpoints\": false,\n"                                          \
  "    \"time\": {\"start_time\": 0.0, \"end_time\": 0.003, \"timestep\": 0.001},\n" \
  "    \"numerics\": {\"time_order\": 3, \"polynomial_order\": 5,\n"              \
  "                   \"dealias\": true},\n"                                      \
  "    \"fluid\": {\n"                                                            \
  "      \"scheme\": \"pnpn\",\n"                                                 \
  "      \"Re\": 100.0,\n"                                                        \
  "      \"initial_condition\": {\"type\": \"uniform\", \"value\": [0.0, 0.0, 0.0]},\n" \
  "      \"velocity_solver\": {\"type\": \"cg\", \"preconditioner\": {\"type\": \"jacobi\"},\n" \
  "                            \"absolute_tolerance\": 1e-9, \"max_iterations\": 800},\n" \
  "      \"pressure_solver\": {\"type\": \"cg\", \"preconditioner\": {\"type\": \"phmg\"},\n" \
  "                            \"absolute_tolerance\": 1e-8, \"max_iterations\": 800},\n" \
  "      \"boundary_conditions\": [\n"                                            \
  "        {\"type\": \"velocity_value\", \"zone_indices\": [4],\n"               \
  "         \"value\": [1.0, 0.0, 0.0]},\n"                                       \
  "        {\"type\": \"no_slip\", \"zone_indices\": [1, 2, 3, 5, 6]}\n"          \
  "      ],\n"                                                                    \
  "      \"output_control\": \"tsteps\",\n"                                       \
  "      \"output_value\": 1\n"                                                   \
  "    }\n"                                                                       \
  "  }\n"                                                                         \
  "}\n"

#endif /* VORK_EXAMPLE_CAVITY_CASE_H */
