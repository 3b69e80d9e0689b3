/*
 * An outside C program that supplies six hooks of a vork case as C functions: the initial
 * condition, the lid velocity of the cavity (a Dirichlet condition), the material properties,
 * a (zero) momentum source, and a preprocess and a compute hook that count the steps. It runs
 * the cavity for three steps and prints how often each callback ran.
 * Run it where cavity.vmsh is: mpiexec -n 2 ./callbacks
 */
#include <mpi.h>
#include <stdio.h>
#include <string.h>

#include "api/vork.h"
#include "callbacks_case.h"

static vork_case *cavity = NULL;

static int n_ic = 0, n_pre = 0, n_comp = 0, n_dir = 0, n_mat = 0, n_src = 0;
/* Anything the callbacks found amiss; the program exits with 1 when it is not 0. */
static int faults = 0;

static void fault(const char *what) {
  fprintf(stderr, "callbacks: %s\n", what);
  ++faults;
}

/* The scheme name arrives with its length and without a terminating NUL. */
static int is_scheme(const char *scheme, int len, const char *want) {
  return len == (int)strlen(want) && strncmp(scheme, want, (size_t)len) == 0;
}

/* No field list is published here: the velocity is reached by its registered names. */
static void initial_condition(const char *scheme, int len) {
  ++n_ic;
  if (!is_scheme(scheme, len, "fluid")) fault("unexpected scheme in the initial condition");
  double *u = vork_field("u"), *v = vork_field("v"), *w = vork_field("w");
  const int n = vork_field_size("u");
  for (int i = 0; i < n; ++i) {
    u[i] = CALLBACKS_U;
    v[i] = CALLBACKS_V;
    w[i] = CALLBACKS_W;
  }
}

static void preprocess(double t, int tstep) {
  (void)t;
  ++n_pre;
  if (tstep != n_pre) fault("preprocess out of step");
}

static void compute(double t, int tstep) {
  (void)t;
  ++n_comp;
  if (tstep != n_comp) fault("compute out of step");
}

/* The lid's points, from 1: point m is entry m - 1 of the C arrays. The published list holds
 * the condition's boundary values u, v, w at positions 1, 2, 3. */
static void dirichlet(int *idx, int n, double t, int tstep) {
  (void)t;
  (void)tstep;
  ++n_dir;
  const int one = 1, two = 2, three = 3;
  double *u = vork_cb_field_by_index(&one);
  double *v = vork_cb_field_by_index(&two);
  double *w = vork_cb_field_by_index(&three);
  for (int k = 0; k < n; ++k) {
    u[idx[k] - 1] = CALLBACKS_U;
    v[idx[k] - 1] = CALLBACKS_V;
    w[idx[k] - 1] = CALLBACKS_W;
  }
}

/* The published list holds the scheme's density and viscosity, "<scheme>_rho" and
 * "<scheme>_mu". */
static void material_properties(const char *scheme, int len, double t, int tstep) {
  (void)t;
  (void)tstep;
  ++n_mat;
  char rho_name[128], mu_name[128];
  snprintf(rho_name, sizeof rho_name, "%.*s_rho", len, scheme);
  snprintf(mu_name, sizeof mu_name, "%.*s_mu", len, scheme);
  const int one = 1, two = 2;
  if (!vork_cb_field_name_at_index(&one, rho_name) || vork_cb_field_name_at_index(&two, rho_name))
    fault("the density is not at position 1");
  double *rho = vork_cb_field_by_index(&one);
  double *mu = vork_cb_field_by_name(mu_name);
  const int n = vork_field_size("u");
  for (int i = 0; i < n; ++i) {
    rho[i] = CALLBACKS_RHO;
    mu[i] = CALLBACKS_MU;
  }
}

/* The right-hand-side components, zeroed before the call: a zero source leaves them. */
static void source_term(const char *scheme, int len, double t, int tstep) {
  (void)t;
  (void)tstep;
  ++n_src;
  if (!is_scheme(scheme, len, "fluid")) fault("unexpected scheme in the source term");
  const int n = vork_field_size("u");
  for (int pos = 1; pos <= 3; ++pos) {
    double *f = vork_cb_field_by_index(&pos);
    for (int i = 0; i < n; ++i) f[i] += 0.0;
  }
}

int main(void) {
  const char *text = CALLBACKS_CASE_JSON;
  int rank = 0;

  vork_init();
  MPI_Comm_rank(MPI_COMM_WORLD, &rank);

  /* The callbacks go on an allocated case before it is initialised. */
  vork_case_allocate(&cavity);
  vork_user_setup(&cavity, initial_condition, preprocess, compute, dirichlet,
                  material_properties, source_term);
  vork_case_init(&text, (int)strlen(text), &cavity);
  vork_solve(&cavity);

  if (vork_case_tstep(&cavity) != CALLBACKS_CASE_STEPS) fault("unexpected number of steps");
  if (rank == 0)
    printf("callbacks: initial condition %d, preprocess %d, compute %d, dirichlet %d, "
           "material properties %d, source term %d\n",
           n_ic, n_pre, n_comp, n_dir, n_mat, n_src);
  fflush(stdout);

  vork_case_free(&cavity);
  vork_finalize();
  return faults == 0 ? 0 : 1;
}
