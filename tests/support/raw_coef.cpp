/*
 * Fills a space, a mesh and metric terms with numbers from one seeded generator, so the same lx,
 * nelv and seed repeat the same data, and links the coefficients to the space and mesh members of
 * the same object.
 */
#include "support/raw_coef.hpp"

#include <random>

namespace vork::test {

raw_coef::raw_coef(int32_t lx, int32_t nelv, unsigned seed) {
  // Mixing lx into the seed gives each size its own sequence: seed 11 with lx 5 starts from 666.
  std::mt19937_64 gen(seed + 131u * unsigned(lx));
  std::uniform_real_distribution<double> d(-1.0, 1.0), pos(0.5, 1.5);
  const int64_t n3 = int64_t(lx) * lx * lx;
  Xh.lx = Xh.ly = Xh.lz = lx;
  Xh.lxy = Xh.lyz = Xh.lxz = lx * lx;
  Xh.lxyz = static_cast<int32_t>(n3);
  for (auto* a : {&Xh.deriv_x, &Xh.deriv_y, &Xh.deriv_z}) {
    a->resize(size_t(lx) * lx);
    for (auto& x : *a) x = d(gen);
  }
  Xh.weight3.resize(size_t(n3));
  for (auto& x : Xh.weight3) x = pos(gen);
  msh.nelv = nelv;
  coef.Xh = &Xh;
  coef.msh = &msh;
  for (auto* a : {&coef.drdx, &coef.drdy, &coef.drdz, &coef.dsdx, &coef.dsdy, &coef.dsdz,
                  &coef.dtdx, &coef.dtdy, &coef.dtdz}) {
    a->resize(size_t(n3) * nelv);
    for (auto& x : *a) x = d(gen);
  }
}

std::vector<double> raw_coef::field(int32_t elements, unsigned seed) const {
  std::mt19937_64 gen(seed);
  std::uniform_real_distribution<double> d(-1.0, 1.0);
  std::vector<double> v(size_t(n3()) * elements);
  for (auto& x : v) x = d(gen);
  return v;
}

}  // namespace vork::test
