#include "common/particles.hpp"

#include "common/utils_error.hpp"

namespace vork {

namespace {

// An optional array used by init must hold one value per particle: a shorter one would be
// read beyond its end, a longer one would resize the vector.
void check_size(const std::optional<std::span<const double>>& a, std::size_t n) {
  if (a && a->size() != n) vork_error("particle arrays must have the same size as the coordinates");
}

}  // namespace

void particles_t::sync(int32_t direction) {
  // The last vector of each group waits for the copy, so a group is complete before the next.
  vector_t* const all[] = {&x,       &y,       &z,       &u,       &v,       &w,
                           &ax,      &ay,      &az,      &dx_lag1, &dy_lag1, &dz_lag1,
                           &dx_lag2, &dy_lag2, &dz_lag2, &ax_lag1, &ay_lag1, &az_lag1,
                           &ax_lag2, &ay_lag2, &az_lag2, &d,       &rho};
  const vector_t* const last[] = {&w, &az, &dz_lag1, &dz_lag2, &az_lag1, &az_lag2, &rho};
  for (vector_t* p : all) {
    bool sync_now = false;
    for (const vector_t* l : last) sync_now = sync_now || l == p;
    p->copy_from(direction, sync_now);
  }
}

void particles_t::free() {
  for (vector_t* p :
       {&x,       &y,       &z,       &u,       &v,       &w,       &ax,      &ay,
        &az,      &dx_lag1, &dy_lag1, &dz_lag1, &dx_lag2, &dy_lag2, &dz_lag2, &ax_lag1,
        &ay_lag1, &az_lag1, &ax_lag2, &ay_lag2, &az_lag2, &d,       &rho})
    p->free();
  std::vector<int32_t>().swap(ids);
  n = 0;
  n_global = 0;
}

void particles_t::init(std::span<const double> xs, std::span<const double> ys,
                       std::span<const double> zs, int32_t order,
                       std::optional<std::span<const double>> us,
                       std::optional<std::span<const double>> vs,
                       std::optional<std::span<const double>> ws,
                       std::optional<std::span<const double>> ds,
                       std::optional<std::span<const double>> rhos) {
  if (ys.size() != xs.size() || zs.size() != xs.size())
    vork_error("particle coordinate arrays must have the same size");
  free();
  n = n_global = static_cast<int32_t>(xs.size());
  time_order = order;
  nlag = order - 1;
  if (ds.has_value() != rhos.has_value())
    vork_error("particle diameter and density must both be provided");
  has_properties = ds.has_value();
  if (us && vs && ws) {
    check_size(us, xs.size());
    check_size(vs, xs.size());
    check_size(ws, xs.size());
  }
  check_size(ds, xs.size());
  check_size(rhos, xs.size());

  for (vector_t* p : {&x, &y, &z, &u, &v, &w, &ax, &ay, &az}) p->init(n);
  ids.assign(static_cast<std::size_t>(n), 0);
  for (vector_t* p : {&dx_lag1, &dy_lag1, &dz_lag1, &dx_lag2, &dy_lag2, &dz_lag2, &ax_lag1,
                      &ay_lag1, &az_lag1, &ax_lag2, &ay_lag2, &az_lag2, &d, &rho})
    p->init(n);

  x = xs;
  y = ys;
  z = zs;
  // One or two given velocity arrays are ignored: the particles start at rest.
  if (us && vs && ws) {
    u = *us;
    v = *vs;
    w = *ws;
  }
  if (ds) d = *ds;
  if (rhos) rho = *rhos;
  for (int32_t i = 0; i < n; ++i) ids[static_cast<std::size_t>(i)] = i + 1;
}

}  // namespace vork
