/*
 * An outside C program driving a vork case: start the framework, build the lid-driven cavity
 * from JSON text in memory, step it while reading the velocity between steps, release it.
 * Run it where cavity.vmsh is: mpiexec -n 2 ./drive_case
 */
#include <math.h>
#include <mpi.h>
#include <stdio.h>
#include <string.h>

#include "api/vork.h"
#include "cavity_case.h"

/* The caller's slot: the interface allocates the case record on the first vork_case_init and
 * the record lives until the process ends. */
static vork_case *cavity = NULL;

/* Largest |u| over this rank's points. */
static double local_max_abs(const double *u, int n) {
  double m = 0.0;
  for (int i = 0; i < n; ++i)
    if (fabs(u[i]) > m) m = fabs(u[i]);
  return m;
}

int main(void) {
  const char *text = CAVITY_CASE_JSON;
  int rank = 0;

  vork_init();
  vork_job_info();
  MPI_Comm_rank(MPI_COMM_WORLD, &rank);

  vork_case_init(&text, (int)strlen(text), &cavity);

  /* The step count bounds the loop as well as the time: rounding of the time cannot add a
   * step, and a case whose end has run is not stepped again. */
  while (vork_case_tstep(&cavity) < CAVITY_CASE_STEPS &&
         vork_case_time(&cavity) < vork_case_end_time(&cavity)) {
    vork_step(&cavity);
    /* The framework's own array: read in place, nothing copied. */
    const double *u = vork_field("u");
    const int n = vork_field_size("u");
    if (rank == 0)
      printf("drive_case: step %d t = %.6e, %d points of u on rank 0, max |u| = %.6e\n",
             vork_case_tstep(&cavity), vork_case_time(&cavity), n, local_max_abs(u, n));
  }
  if (rank == 0) printf("drive_case: vork_case_tstep = %d\n", vork_case_tstep(&cavity));
  fflush(stdout);

  vork_case_free(&cavity);
  vork_finalize();
  return 0;
}
