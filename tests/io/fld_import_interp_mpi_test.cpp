// The interpolating field import: an fld file written on one box mesh, read back and imported
// into another mesh (other element count, order and shape) through global interpolation, and
// the refusals that must stop every rank together.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "comm/comm.hpp"
#include "field/field.hpp"
#include "field/field_list.hpp"
#include "global_interpolation/global_interpolation.hpp"
#include "io/file.hpp"
#include "io/fld_file_data.hpp"
#include "support/box_mesh_split.hpp"
#include "support/coef_fixture.hpp"
#include "support/fatal.hpp"
#include "support/log_capture.hpp"
#include "fld_fixture.hpp"

using namespace vork;
using namespace vork::test;

namespace {

// The shrink and search tolerance of these imports; also the process-wide shrink value at
// start, which the other tests leave in place.
constexpr double eps = 2.220446049250313e-13;

// Degree at most 5 in every coordinate, one per quantity q.
double poly(int q, double x, double y, double z) {
  return 1.0 + q + (q + 1) * x * std::pow(y, 4) - 0.5 * std::pow(x, 5) + z * z * x * y * (q - 2) +
         std::pow(z, 5) * y - 3.0 * q * std::pow(x * y * z, 2);
}

// The elements of an n^3 box spread over the ranks in consecutive blocks (every rank some
// when there are enough).
std::vector<std::vector<int32_t>> blocks(int32_t nel) {
  std::vector<int32_t> counts(pe_size, 0);
  for (int32_t r = 0; r < pe_size; ++r) counts[r] = nel / pe_size + (r < nel % pe_size ? 1 : 0);
  return split_counts(counts);
}

// The unit box of n^3 elements at lx points; `bend` moves the interior points (the boundary
// stays on the unit cube, so every point lies inside any other such box).
struct box_t {
  coef_chain ch;
  box_t(int32_t n, int32_t lx, double bend) {
    const auto l = blocks(n * n * n);
    box_mesh_split(ch.msh, n, n, n, l);
    ch.build(lx);
    const auto& mine = l[pe_rank];
    ch.map([&](double r, double s, double t, int32_t e) {
      const int32_t g = mine[e];
      const int32_t ex = g % n, ey = (g / n) % n, ez = g / (n * n);
      const double x = (ex + (r + 1) / 2) / n, y = (ey + (s + 1) / 2) / n,
                   z = (ez + (t + 1) / 2) / n;
      const double b = bend * std::sin(std::numbers::pi * x) * std::sin(std::numbers::pi * y) *
                       std::sin(std::numbers::pi * z);
      return std::array<double, 3>{x + b, y - 0.5 * b, z + 0.7 * b};
    });
  }
};

class FldImportInterp : public fld_dir_t {
 protected:
  // The held image of box A (2^3 elements, lx 6) read back from a double-precision fld file
  // written with coordinates, u, v, w, p, t and two scalars.
  fld_file_data_t written_and_read(bool coords = true) {
    box_t a(2, 6, 0.0);
    const dofmap_t& dof = a.ch.dof;
    fld_file_data_t d;
    d.gdim = 3;
    d.lx = d.ly = d.lz = 6;
    d.nelv = a.ch.msh.nelv;
    d.offset_el = a.ch.msh.offset_el;
    d.glb_nelv = a.ch.msh.glb_nelv;
    for (int32_t e = 0; e < d.nelv; ++e) d.idx.push_back(a.ch.msh.elements[e].e->id());
    auto fill = [&](vector_t& v, int q) {
      v.init(dof.size());
      for (int32_t i = 0; i < dof.size(); ++i) v.x()[i] = poly(q, dof.x[i], dof.y[i], dof.z[i]);
    };
    d.x.init(dof.size());
    d.y.init(dof.size());
    d.z.init(dof.size());
    for (int32_t i = 0; i < dof.size(); ++i) {
      d.x.x()[i] = dof.x[i];
      d.y.x()[i] = dof.y[i];
      d.z.x()[i] = dof.z[i];
    }
    vector_t* vecs[] = {&d.u, &d.v, &d.w, &d.p, &d.t};
    for (int q = 0; q < 5; ++q) fill(*vecs[q], q);
    d.n_scalars = 2;
    d.s.resize(2);
    fill(d.s[0], 5);
    fill(d.s[1], 6);
    const std::string name = coords ? "a.fld" : "nocoords.fld";
    file_t w;
    w.init(path(name), std::nullopt, 8);
    if (!coords) {
      for (vector_t* c : {&d.x, &d.y, &d.z}) c->free();
    }
    w.write(d, 1.0);
    fld_file_data_t r;
    r.init(0);
    file_t f;
    f.init(path(name.substr(0, name.size() - 4) + "0.fld"));
    f.read(r);
    return r;
  }

  static double worst(const field_t& f, int q) {
    const dofmap_t& dof = *f.dof();
    double m = 0.0;
    for (int32_t i = 0; i < f.size(); ++i)
      m = std::max(m, std::abs(f.x()[i] - poly(q, dof.x[i], dof.y[i], dof.z[i])));
    double g = 0.0;
    MPI_Allreduce(&m, &g, 1, MPI_DOUBLE, MPI_MAX, vork_comm);
    return g;
  }
};

}  // namespace

// 2 x 2 x 2 at lx 6 into a deformed 3 x 3 x 3 box at lx 8: every quantity, and the scalars
// routed by s_index_list (0 = t, 2 = s(2)), exact to round-off.
TEST_F(FldImportInterp, PolynomialsOntoAnotherMesh) {
  fld_file_data_t d = written_and_read();
  ASSERT_EQ(d.glb_nelv, 8);
  box_t b(3, 8, 0.04);
  field_t u, v, w, p, t, a, c;
  for (field_t* f : {&u, &v, &w, &p, &t, &a, &c}) f->init_external_dof(b.ch.dof);
  field_list_t s_tgt;
  s_tgt.append(a);
  s_tgt.append(c);
  const std::vector<int32_t> index = {0, 2};
  d.import_fields(&u, &v, &w, &p, &t, &s_tgt, &index, true, eps);
  field_t* got[] = {&u, &v, &w, &p, &t};
  for (int q = 0; q < 5; ++q) EXPECT_LT(worst(*got[q], q), 1e-10) << q;
  EXPECT_LT(worst(a, 4), 1e-10);
  EXPECT_LT(worst(c, 6), 1e-10);
  // Without s_index_list the targets take s(1), s(2).
  d.import_fields(nullptr, nullptr, nullptr, nullptr, nullptr, &s_tgt, nullptr, true, eps);
  EXPECT_LT(worst(a, 5), 1e-10);
  EXPECT_LT(worst(c, 6), 1e-10);
}

// The same mesh with interpolation asked warns and still imports.
TEST_F(FldImportInterp, SameMeshWarnsAndImports) {
  fld_file_data_t d = written_and_read();
  box_t a(2, 7, 0.0);
  field_t p;
  p.init_external_dof(a.ch.dof);
  log_capture cap;
  d.import_fields(nullptr, nullptr, nullptr, &p, nullptr, nullptr, nullptr, true, eps);
  const std::string log = cap.finish();
  if (pe_rank == 0)
    EXPECT_NE(log.find("You have activated interpolation but you might still be using the same "
                       "mesh."),
              std::string::npos);
  EXPECT_LT(worst(p, 3), 1e-10);
}

// The shrink tolerance: a settings object without "tolerance" gains the previous value, one
// with it sets the value later calls default to.
TEST_F(FldImportInterp, ShrinkToleranceCarriesOver) {
  fld_file_data_t d = written_and_read();
  box_t b(3, 4, 0.04);
  field_t p;
  p.init_external_dof(b.ch.dof);
  json_file first = json_file::parse(R"({"padding": 0.02})");
  d.import_fields(nullptr, nullptr, nullptr, &p, nullptr, nullptr, nullptr, true, std::nullopt,
                  std::nullopt, &first);
  EXPECT_EQ(first["tolerance"].get<double>(), 2.220446049250313e-13);
  EXPECT_LT(worst(p, 3), 1e-10);
  json_file set = json_file::parse(R"({"tolerance": 1e-7})");
  d.import_fields(nullptr, nullptr, nullptr, &p, nullptr, nullptr, nullptr, true, std::nullopt,
                  std::nullopt, &set);
  json_file again = json_file::parse("{}");
  d.import_fields(nullptr, nullptr, nullptr, &p, nullptr, nullptr, nullptr, true, std::nullopt,
                  std::nullopt, &again);
  EXPECT_EQ(again["tolerance"].get<double>(), 1e-7);
  // A plain tolerance also becomes the value carried over.
  d.import_fields(nullptr, nullptr, nullptr, &p, nullptr, nullptr, nullptr, true, 3e-9);
  json_file last = json_file::parse("{}");
  d.import_fields(nullptr, nullptr, nullptr, &p, nullptr, nullptr, nullptr, true, std::nullopt,
                  std::nullopt, &last);
  EXPECT_EQ(last["tolerance"].get<double>(), 3e-9);
  d.import_fields(nullptr, nullptr, nullptr, &p, nullptr, nullptr, nullptr, true, eps);
}

// Refusals stop every rank, before anything is written.
TEST_F(FldImportInterp, Errors) {
  fld_file_data_t d = written_and_read();
  box_t b(3, 4, 0.04);
  field_t f, g;
  f.init_external_dof(b.ch.dof);
  g.init_external_dof(b.ch.dof);
  field_list_t three;
  for (field_t* x : {&f, &g, &f}) three.append(*x);
  EXPECT_FATAL(d.import_fields(&f, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, true),
               "No tolerance provided for interpolation! Please provide a tolerance or a subdict "
               "with a tolerance entry.");
  field_t bare;
  EXPECT_FATAL(d.import_fields(&bare, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, true,
                               eps),
               "both dof and msh must be associated");
  // Beyond the held scalars, or out of bounds with s_index_list.
  EXPECT_FATAL(d.import_fields(nullptr, nullptr, nullptr, nullptr, nullptr, &three, nullptr, true,
                               eps),
               "3 scalar targets for 2 scalars held in the fld data");
  const std::vector<int32_t> past = {3};
  EXPECT_FATAL(d.import_fields(nullptr, nullptr, nullptr, nullptr, nullptr, &three, &past, true,
                               eps),
               "s_index_list entry out of bounds");
  // A quantity the file does not hold.
  fld_file_data_t no_p = d;
  no_p.p.free();
  EXPECT_FATAL(no_p.import_fields(nullptr, nullptr, nullptr, &f, nullptr, nullptr, nullptr, true,
                                  eps),
               "The fld data holds no p to import");
  for (int32_t i = 0; i < f.size(); ++i) ASSERT_EQ(f.x()[i], 0.0);
  // A file without coordinates.
  fld_file_data_t bare_file = written_and_read(false);
  EXPECT_FATAL(bare_file.import_fields(&f, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                       true, eps),
               "Unable to retrieve mesh information from fld data.");
}
