/*
 * The C interface of vork: an outside program (C, or any language that calls C) starts the
 * framework, builds a case from JSON text held in memory, runs it to its end or one time step
 * at a time, and reads and writes the case's fields and discretisation in place.
 *
 * Conventions
 * - A case handle is the address of a slot the caller owns (vork_case **). The slot holds the
 *   address of a case record, or NULL. The interface reads the slot on every call and writes
 *   it only in vork_case_allocate and, when it is NULL, in vork_case_init. A NULL slot (or a
 *   NULL handle) stops the process with "Invalid Vork case".
 * - No function returns an error code: every detected failure stops the process through the
 *   framework's fatal-error path, on the rank that detects it.
 * - Names are NUL-terminated strings; trailing blanks are removed before the look-up, names
 *   are case-sensitive and of any length.
 * - Arrays handed out are the framework's own storage, stored by columns (first index
 *   fastest); each address is that of the framework's element (1, 1, ...). Positions across
 *   the interface count from 1. Never free them; they stay valid until the owning object is
 *   freed, and writing through them changes the simulation's data.
 * - Every rank calls start-up, case initialisation, solving, stepping, output execution and
 *   shutdown in the same order: they communicate. The accessors only read local data.
 * - The case record is allocated by the interface and lives until the process ends:
 *   vork_case_free empties it, vork_finalize does not release it, and vork_case_allocate on a
 *   slot that already holds a record stores a new record without releasing the old one.
 * - Fields a case registers (u, v, w, p, ...) stay registered after vork_case_free. Before a
 *   case is initialised again in the same run, free and initialise the registries:
 *   vork_scratch_registry_free, vork_registry_free, vork_registry_init,
 *   vork_scratch_registry_init.
 */
#ifndef VORK_API_VORK_H
#define VORK_API_VORK_H

#include <stdbool.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The case record; its contents are the framework's. */
typedef struct vork_case vork_case;

/* ---- Life cycle ---- */

/* Starts the framework without a case: MPI, file-record types, job control, device layer,
 * log, registries, start banner. */
void vork_init(void);
/* Shuts the framework down; a case created through this interface is not released. */
void vork_finalize(void);
/* Device layer start-up and shutdown; nothing in this build. */
void vork_device_init(void);
void vork_device_finalize(void);
/* The job information section of the log and an empty line; before MPI is started only the
 * warning "Vork has not been initialised". */
void vork_job_info(void);
/* The field registry and then the constant registry, with their default sizes. */
void vork_registry_init(void);
/* Frees the field registry; the constant registry stays. */
void vork_registry_free(void);
void vork_scratch_registry_init(void);
void vork_scratch_registry_free(void);

/* ---- Case handle ---- */

/* Allocates an empty case record and stores its address in the slot, whatever it held. */
void vork_case_allocate(vork_case **handle);
/* Builds the case from the first `len` bytes at *json (no NUL needed; bytes past `len` are
 * not read). A NULL text, or len <= 0, gives an empty document: the set-up then stops at the
 * first key it needs. A NULL slot is allocated first. The text is not broadcast: every rank
 * parses the text its own caller passes. Collective. */
void vork_case_init(const char *const *json, int len, vork_case **handle);
/* Releases the case's contents; the record stays allocated and the slot keeps its address,
 * so the record may be initialised again through the same slot. */
void vork_case_free(vork_case **handle);

/* ---- Running ---- */

/* Runs the whole simulation of the case. Collective. */
void vork_solve(vork_case **handle);
/* One call per time step: the first call also runs the simulation start; the call whose step
 * reaches the end time also runs the simulation end. Each case keeps a time-step controller
 * of its own, built from its "case.time" by its first call. Calls on a case whose end has run
 * do nothing. Collective. */
void vork_step(vork_case **handle);
/* Writes the case's outputs due at its current time, or every output when force is true.
 * Collective. */
void vork_output_ctrl_execute(vork_case **handle, bool force);

/* ---- Time queries ---- */

double vork_case_time(vork_case **handle);
double vork_case_end_time(vork_case **handle);
/* The number of steps taken; 0 before the first. */
int vork_case_tstep(vork_case **handle);

/* ---- Registered fields (by name; stops when the name is not registered) ---- */

/* The values: one per local point, lx * ly * lz * nelements. */
double *vork_field(const char *name);
/* Points per direction of the field's space (polynomial order plus one). */
int vork_field_order(const char *name);
/* Elements on this rank. */
int vork_field_nelements(const char *name);
/* Values on this rank. */
int vork_field_size(const char *name);
/* Global point ids (points shared between elements carry the same id) and coordinates. */
void vork_field_dofmap(const char *name, int64_t **dof_ids, double **x, double **y,
                       double **z);
/* lx and the function space: points (lx x 3), reciprocal spacings r, s, t, weights r, s, t
 * and derivative matrices r, s, t (entry (i, j): derivative of interpolant j at point i). */
void vork_field_space(const char *name, int *lx, double **zg, double **dr_inv,
                      double **ds_inv, double **dt_inv, double **wx, double **wy,
                      double **wz, double **dx, double **dy, double **dz);

/* ---- The fluid of a case ---- */

/* The velocity dofmap's ids and coordinates, and its size. */
void vork_case_fluid_dofmap(vork_case **handle, int64_t **dof_ids, double **x, double **y,
                            double **z, int *size);
/* lx and the velocity space, as vork_field_space. */
void vork_case_fluid_space(vork_case **handle, int *lx, double **zg, double **dr_inv,
                           double **ds_inv, double **dt_inv, double **wx, double **wy,
                           double **wz, double **dx, double **dy, double **dz);
/* The geometric factors, 31 arrays in this order: G11, G22, G33, G12, G13, G23 (weighted
 * stiffness factors), mult (1 / number of elements holding the point), dxdr, dydr, dzdr, dxds,
 * dyds, dzds, dxdt, dydt, dzdt, drdx, drdy, drdz, dsdx, dsdy, dsdz, dtdx, dtdy, dtdz (the
 * cofactors: J times the inverse metric, not the inverse metric), jac (J), B (mass, element
 * values not summed over shared points); then per facet point, lx x lx x 6 x nelements:
 * area (area weight), nx, ny, nz (unit outward normal). */
void vork_case_fluid_coef(vork_case **handle, double **G11, double **G22, double **G33,
                          double **G12, double **G13, double **G23, double **mult,
                          double **dxdr, double **dydr, double **dzdr, double **dxds,
                          double **dyds, double **dzds, double **dxdt, double **dydt,
                          double **dzdt, double **drdx, double **drdy, double **drdz,
                          double **dsdx, double **dsdy, double **dsdz, double **dtdx,
                          double **dtdy, double **dtdz, double **jac, double **B,
                          double **area, double **nx, double **ny, double **nz);

/* ---- User callbacks ----
 *
 * A C program supplies six hooks of a case as C functions. Register them on an allocated
 * case before it is initialised: vork_case_allocate, vork_user_setup, vork_case_init. The
 * callbacks run on every rank, inside the framework call that reaches the hook (vork_case_init,
 * vork_solve, vork_step), and return nothing.
 *
 * - A scheme name arrives as the address of a temporary copy of its characters, without
 *   trailing blanks and NOT NUL-terminated, with its length (0 for an empty name). The copy
 *   is released when the callback returns: do not keep the address.
 * - Time and step are those of the time state the framework passes to the hook.
 * - The Dirichlet callback receives the 1-based linear indices of the condition's points
 *   into the local field arrays (index m is element m - 1 of a C array of lx*ly*lz*nelements
 *   values) and their count n. The list is a copy made for this call: writing to it changes
 *   nothing.
 * - During the Dirichlet, material-properties and source-term callbacks the hook's field
 *   list is published: the vork_cb_ accessors reach its fields (the Dirichlet condition's
 *   boundary values u, v, w; the scheme's properties rho, mu; the source term's
 *   right-hand-side components, zeroed before the call and added afterwards). Outside them,
 *   also in the initial-condition, preprocess and compute callbacks, every accessor stops
 *   with "Callback field list not defined"; registered fields are reached with vork_field.
 * - Failures inside an accessor end the process (the framework's default fatal path); no
 *   C++ exception crosses a callback.
 */
typedef void (*vork_ic_callback)(const char *scheme, int len);
typedef void (*vork_preprocess_callback)(double t, int tstep);
typedef void (*vork_compute_callback)(double t, int tstep);
typedef void (*vork_dirichlet_callback)(int *idx, int n, double t, int tstep);
typedef void (*vork_material_properties_callback)(const char *scheme, int len, double t,
                                                  int tstep);
typedef void (*vork_source_term_callback)(const char *scheme, int len, double t, int tstep);

/* Points the case's matching hooks at the callbacks given; a NULL callback changes nothing.
 * The callbacks are held once per process: a later registration replaces the ones it passes
 * for every case that uses them. */
void vork_user_setup(vork_case **handle, vork_ic_callback ic, vork_preprocess_callback pre,
                     vork_compute_callback comp, vork_dirichlet_callback dir,
                     vork_material_properties_callback mat, vork_source_term_callback src);
/* The values of the published field of that name (its first 80 characters compared); an
 * unknown name lists the fields on the error stream (rank 0) and stops. */
double *vork_cb_field_by_name(const char *name);
/* The values of the published field at *pos, from 1; a position outside 1 to the number of
 * fields stops with "Callback field index <pos> out of range (1 to <n>)". */
double *vork_cb_field_by_index(const int *pos);
/* True when the field at *pos carries the field of that name; a name of no field stops. */
bool vork_cb_field_name_at_index(const int *pos, const char *name);

#ifdef __cplusplus
}
#endif

#endif /* VORK_API_VORK_H */
