// Rotational periodicity about the z axis: for every point of every periodic facet its field
// index and the in-plane rotation (cosine, sine) that maps vectors across the sector pair.
#include <mpi.h>

#include <cmath>

#include "comm/comm.hpp"
#include "common/utils.hpp"
#include "common/utils_error.hpp"
#include "mesh/mesh.hpp"
#include "sem/coef.hpp"
#include "sem/dofmap.hpp"
#include "sem/space.hpp"

namespace vork {

namespace {

// Failures a rank finds on its own facets; the larger code wins when ranks disagree.
constexpr int32_t CYC_OK = 0;
constexpr int32_t CYC_COUNT = 1;
constexpr int32_t CYC_Z_AXIS = 2;

}  // namespace

void coef_t::generate_cyclic(std::string_view key) {
  if (!cyclic) return;

  const int32_t m = msh->periodic.size;
  int32_t m_glb = 0;
  MPI_Allreduce(&m, &m_glb, 1, MPI_INT32_T, MPI_SUM, vork_comm);
  if (m_glb == 0)
    vork_error("There are no periodic boundaries. Switch cyclic off in the case file." +
               (key.empty() ? std::string()
                            : " Parameter " + std::string(key) +
                                  " is true, but must be false: the mesh has no periodic zones"));

  // Ranks without periodic facets skip the loop but still join the agreement below, so that
  // a failure on one rank stops every rank.
  int32_t status = CYC_OK;
  if (m > 0) {
    const int32_t lx = Xh->lx, ly = Xh->ly, lz = Xh->lz;
    const int32_t n = cyc_msk[0] - 1;
    const double* x = dof->x.data();
    const double* y = dof->y.data();
    int32_t c = 1;
    for (int32_t l = 0; l < m && status == CYC_OK; ++l) {
      const int32_t f = msh->periodic.facet_el[l].x[0];
      const int32_t e = msh->periodic.facet_el[l].x[1];
      for (int32_t k = 0; k < lz && status == CYC_OK; ++k)
        for (int32_t j = 0; j < ly && status == CYC_OK; ++j)
          for (int32_t i = 0; i < lx; ++i) {
            if (!index_is_on_facet(i, j, k, lx, ly, lz, f)) continue;
            const auto nrm = get_normal(i, j, k, e, f);
            const double h = std::sqrt(nrm[0] * nrm[0] + nrm[1] * nrm[1]);
            if (!(h > 2.220446049250313e-16)) {
              status = CYC_Z_AXIS;
              break;
            }
            const int32_t idx = linear_index(i, j, k, e, lx, ly, lz);
            const double alpha = nrm[0] * y[idx] - nrm[1] * x[idx];
            const double sigma = std::signbit(alpha) ? -1.0 : 1.0;
            // More points than planned (never in 3-D) are counted but not stored.
            if (c <= n) {
              cyc_msk[c] = idx;
              R11[c - 1] = sigma * nrm[0] / h;
              R12[c - 1] = sigma * nrm[1] / h;
            }
            ++c;
          }
    }
    if (status == CYC_OK && c - 1 != n) status = CYC_COUNT;
  }

  int32_t status_glb = CYC_OK;
  MPI_Allreduce(&status, &status_glb, 1, MPI_INT32_T, MPI_MAX, vork_comm);
  const int32_t report = status != CYC_OK ? status : status_glb;
  if (report == CYC_Z_AXIS)
    vork_error("x and y components of surface normals are zero. Cyclic rotations must be around z-axis.");
  if (report == CYC_COUNT)
    vork_error("The number of cyclic GLL points were not estimated correctly.");
}

}  // namespace vork
