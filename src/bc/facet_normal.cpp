#include "bc/facet_normal.hpp"

#include "common/utils_error.hpp"
#include "sem/coef.hpp"
#include "sem/dofmap.hpp"
#include "sem/space.hpp"

namespace vork {

void facet_normal_t::init(coef_t& c, json_file&) { init_from_components(c); }

void facet_normal_t::init_from_components(coef_t& c) { init_base(c); }

void facet_normal_t::free() {
  free_base();
  unique_mask = {};
  nx_ = {};
  ny_ = {};
  nz_ = {};
}

void facet_normal_t::finalize(std::optional<bool> only_facets) {
  if (only_facets.has_value() && !*only_facets)
    vork_error("For facet_normal_t, only_facets has to be true.");
  finalize_base(true);
  const int32_t m = msk[0];
  const int32_t lx = Xh->lx, ly = Xh->ly, lz = Xh->lz;
  std::vector<int32_t> pos(static_cast<std::size_t>(dof->size()), -1);
  unique_mask.assign(1, 0);
  for (int32_t i = 1; i <= m; ++i) {
    const int32_t k = msk[i];
    if (pos[k] < 0) {
      pos[k] = unique_mask[0]++;
      unique_mask.push_back(k);
      nx_.push_back(0.0);
      ny_.push_back(0.0);
      nz_.push_back(0.0);
    }
    const int32_t a = k % lx, b = (k / lx) % ly, c = (k / (lx * ly)) % lz,
                  e = k / (lx * ly * lz);
    const auto q = coef->get_normal(a, b, c, e, facet[i]);
    const double w = coef->get_area(a, b, c, e, facet[i]);
    nx_[pos[k]] += q[0] * w;
    ny_[pos[k]] += q[1] * w;
    nz_[pos[k]] += q[2] * w;
  }
}

void facet_normal_t::apply_surfvec(double* x, double* y, double* z, const double* u,
                                   const double* v, const double* w, int32_t,
                                   const time_state_t*) const {
  const int32_t c = unique_mask.empty() ? 0 : unique_mask[0];
  for (int32_t p = 0; p < c; ++p) {
    const int32_t k = unique_mask[1 + p];
    x[k] = u[k] * nx_[p];
    y[k] = v[k] * ny_[p];
    z[k] = w[k] * nz_[p];
  }
}

void facet_normal_t::apply_scalar(double*, int32_t, const time_state_t*, std::optional<bool>) {}
void facet_normal_t::apply_vector(double*, double*, double*, int32_t, const time_state_t*,
                                  std::optional<bool>) {}
void facet_normal_t::apply_vector_dev(void*, void*, void*, const time_state_t*,
                                      std::optional<bool>, void*) {}
void facet_normal_t::apply_scalar_dev(void*, const time_state_t*, std::optional<bool>, void*) {}

}  // namespace vork
