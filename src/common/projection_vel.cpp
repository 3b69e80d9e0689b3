/*
 * Takes out of three right-hand sides the part already known from earlier solutions, then, after
 * the coupled solve, puts it back and stores the new solution triple. The three stores are
 * projected independently but extended together, because one application of the vector operator
 * yields all three images. In each step pre_solving has to come first, as project_back adds the
 * x_proj it left in each store.
 */
#include "common/projection_vel.hpp"

#include "bc/bc_list.hpp"
#include "common/profiler.hpp"
#include "gs/gather_scatter.hpp"
#include "math/ax.hpp"
#include "math/math.hpp"
#include "sem/coef.hpp"
#include "time_step_controller.hpp"

namespace vork {

void projection_vel_t::free() {
  proj_u.free();
  proj_v.free();
  proj_w.free();
}

void projection_vel_t::init(int32_t n, int32_t L, int32_t hold) {
  free();
  proj_u.init(n, L, hold);
  proj_v.init(n, L, hold);
  proj_w.init(n, L, hold);
  // These copies let post_solving decide once for all three components; they must stay equal to
  // the settings inside the stores, or one phase would run without the other.
  space_size = L;
  hold_steps = hold;
}

void projection_vel_t::pre_solving(double* b_u, double* b_v, double* b_w, int32_t tstep,
                                   const coef_t& coef, int32_t n,
                                   const time_step_controller_t& dt,
                                   std::optional<std::string_view> name_u,
                                   std::optional<std::string_view> name_v,
                                   std::optional<std::string_view> name_w) {
  // No operator, gather-scatter or boundary list is passed, so a store made with another operator
  // is emptied here, never rebuilt.
  proj_u.pre_solving(b_u, tstep, coef, n, dt, name_u);
  proj_v.pre_solving(b_v, tstep, coef, n, dt, name_v);
  proj_w.pre_solving(b_w, tstep, coef, n, dt, name_w);
}

void projection_vel_t::post_solving(double* x_u, double* x_v, double* x_w, const ax_t& Ax,
                                    const coef_t& coef, bc_list_t& bclst_u,
                                    bc_list_t& bclst_v, bc_list_t& bclst_w, gs_t& gs_h,
                                    int32_t n, int32_t tstep,
                                    const time_step_controller_t& dt) {
  if (projection_appends(space_size, hold_steps, tstep, dt))
    project_back(x_u, x_v, x_w, Ax, coef, bclst_u, bclst_v, bclst_w, gs_h, n);
}

void projection_vel_t::project_back(double* x_u, double* x_v, double* x_w, const ax_t& Ax,
                                    const coef_t& coef, bc_list_t& bclst_u,
                                    bc_list_t& bclst_v, bc_list_t& bclst_w, gs_t& gs_h,
                                    int32_t n) {
  profiler_start_region("Project back", 17);
  projection_t* p[3] = {&proj_u, &proj_v, &proj_w};
  double* x[3] = {x_u, x_v, x_w};
  bc_list_t* bcl[3] = {&bclst_u, &bclst_v, &bclst_w};
  // Has to precede store(), which raises basis_size: tested afterwards, an empty store would look
  // filled and its x_proj would be added with no projection behind it.
  for (int c = 0; c < 3; ++c)
    if (p[c]->basis_size > 0) add2(x[c], p[c]->x_proj.data(), n);
  double* y[3];
  for (int c = 0; c < 3; ++c) y[c] = p[c]->ax_col(p[c]->store(x[c], n), n);
  // The operator takes the three components together, so every x must already be the full
  // solution, x_bar included.
  Ax.compute_vector(y[0], y[1], y[2], x_u, x_v, x_w, coef, *coef.msh, *coef.Xh);
  for (int c = 0; c < 3; ++c) gs_h.op_vector(y[c], n, 1);
  for (int c = 0; c < 3; ++c) bcl[c]->apply_scalar_array(y[c], n);
  const operator_stamp_t made = operator_stamp_t::of(coef);
  for (int c = 0; c < 3; ++c) p[c]->made_with = made;
  for (int c = 0; c < 3; ++c) p[c]->proj_ortho(coef, n);
  profiler_end_region("Project back", 17);
}

}  // namespace vork
