// Overset interfaces between two cases of one job (ranks of even and odd global rank): the
// interface values from the other case, the donor elements, the time extrapolation, the
// update rule per pass and per step, the error line and the settings.
#include <gtest/gtest.h>
#include <mpi.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <regex>
#include <string>
#include <vector>

#include "bc/bc_fixture.hpp"
#include "bc/overset_interface.hpp"
#include "case_coupling.hpp"
#include "comm/comm.hpp"
#include "common/time_state.hpp"
#include "mesh/mesh.hpp"
#include "registries/registry.hpp"
#include "time_step_controller.hpp"
#include "support/fatal.hpp"
#include "support/log_capture.hpp"

using namespace vork;
using vork::test::bc_box;
using vork::test::log_capture;

namespace {

double lin(double x, double y, double z) { return 1.0 + x + 2.0 * y - 0.5 * z; }

// Runs fn as case (global rank % 2) with vork_comm, pe_rank and pe_size of that case; the
// global communicator stays the whole job.
void as_case(const std::function<void(int32_t)>& fn) {
  const MPI_Comm saved = vork_comm;
  const int32_t saved_rank = pe_rank, saved_size = pe_size;
  int32_t g = 0;
  MPI_Comm_rank(vork_global_comm, &g);
  const int32_t colour = g % 2;
  MPI_Comm sub = MPI_COMM_NULL;
  MPI_Comm_split(vork_global_comm, colour, g, &sub);
  vork_comm = sub;
  MPI_Comm_rank(sub, &pe_rank);
  MPI_Comm_size(sub, &pe_size);
  std::exception_ptr failure;
  try {
    fn(colour);
  } catch (...) {
    failure = std::current_exception();
  }
  vork_comm = saved;
  pe_rank = saved_rank;
  pe_size = saved_size;
  MPI_Comm_free(&sub);
  if (failure) std::rethrow_exception(failure);
}

class Overset : public ::testing::Test {
 protected:
  void SetUp() override {
    int32_t size = 0;
    MPI_Comm_size(vork_global_comm, &size);
    if (size < 2) GTEST_SKIP() << "needs two cases of at least one rank";
    vork_registry.free();
    vork_registry.init();
  }
  void TearDown() override { vork_registry.free(); }
};

// Case 0 on x in [0, 3], its interface x = 3; case 1 on [1.5, 4.5], its interface x = 1.5.
// Each lies inside an element of the other case that does not touch that case's interface.
struct pair_case {
  bc_box box;
  explicit pair_case(int32_t colour, int32_t lx = 4) {
    const double shift = colour == 0 ? 0.0 : 1.5;
    box.build(3, 1, 1, lx, false, [shift](double x, double y, double z) {
      return std::array<double, 3>{x + shift, y, z};
    });
  }
  // Facet x+ of the last element (case 0) or x- of the first (case 1).
  void mark(bc_t& bc, int32_t colour) {
    for (int32_t e = 0; e < box.ch.msh.nelv; ++e) {
      const int32_t id = box.ch.msh.elements[e].e->id();
      if (colour == 0 && id == 3) bc.mark_facet(1, e);
      if (colour == 1 && id == 1) bc.mark_facet(0, e);
    }
  }
  void fill(field_t& f, double scale = 1.0) {
    const dofmap_t& d = box.ch.dof;
    for (int32_t i = 0; i < d.size(); ++i) f.x()[i] = scale * lin(d.x[i], d.y[i], d.z[i]);
  }
  double worst(const vector_t& v, const mask_t& m, double scale = 1.0) {
    const dofmap_t& d = box.ch.dof;
    double w = 0.0;
    for (int32_t i = 0; i < m.size(); ++i) {
      const int32_t p = m.get_i(i);
      w = std::max(w, std::abs(v.x()[i] - scale * lin(d.x[p], d.y[p], d.z[p])));
    }
    MPI_Allreduce(MPI_IN_PLACE, &w, 1, MPI_DOUBLE, MPI_MAX, vork_global_comm);
    return w;
  }
};

time_state_t at_step(int32_t step) {
  time_state_t t;
  t.init_from_components(0.0, 1.0, 0.1);
  t.tstep = step;
  t.dtlag.fill(0.1);
  return t;
}

}  // namespace

// Scalar: values exact at the interface, the log line of the coupling, settings written back
// and kept, the order ramp with uniform-step coefficients, one update per pass and the lags
// rotated once per step.
TEST_F(Overset, ScalarFromTheOtherCase) {
  as_case([](int32_t colour) {
    pair_case pc(colour);
    vork_registry.add_field(pc.box.ch.dof, "s");
    field_t& s = vork_registry.get_field_by_name("s");
    overset_interface_t bc;
    json_file j = json_file::parse(R"({"field_name": "s", "order": 3})");
    log_capture cap;
    bc.init(pc.box.coef, j);
    const std::string log = cap.finish();
    if (pe_rank == 0) EXPECT_NE(log.find("Coupling overset interface for: s"), std::string::npos);
    EXPECT_EQ(j["interpolation"]["tolerance"], -1.0);
    EXPECT_EQ(j["interpolation"]["padding"], -1.0);
    EXPECT_EQ(bc.tolerance, 2.220446049250313e-13);
    EXPECT_EQ(bc.padding, 0.01);
    pc.mark(bc, colour);
    const int64_t searches = overset_core_t::searches;
    bc.finalize();
    EXPECT_EQ(overset_core_t::searches - searches, 1);

    std::vector<double> x(static_cast<std::size_t>(pc.box.n()), -7.0);
    const int32_t n = pc.box.n();
    // Step k holds k * lin; order 3 extrapolates to (k + 1) * lin from step 2 on, with the
    // fresh value at step 1.
    const double want[] = {1.0, 3.0, 4.0, 5.0};
    for (int32_t step = 1; step <= 4; ++step) {
      pc.fill(s, step);
      const time_state_t t = at_step(step);
      bc.updated = false;
      bc.apply_scalar(x.data(), n, &t);
      EXPECT_LT(pc.worst(bc.s_interface, bc.interface_mask, want[step - 1]), 1e-10) << step;
      // A second application in the pass imposes the same values without updating.
      pc.fill(s, 100.0);
      bc.apply_scalar(x.data(), n, &t);
      EXPECT_LT(pc.worst(bc.s_interface, bc.interface_mask, want[step - 1]), 1e-10) << step;
      for (int32_t i = 1; i <= bc.msk[0]; ++i)
        ASSERT_EQ(x[static_cast<std::size_t>(bc.msk[i])],
                  bc.bc_s.field_bc.x()[bc.msk[i]]);
      pc.fill(s, step);
    }
    // A further pass in step 4: the fresh interpolation, the lags left alone.
    pc.fill(s, 9.0);
    const time_state_t t4 = at_step(4);
    bc.updated = false;
    bc.apply_scalar(x.data(), n, &t4);
    EXPECT_LT(pc.worst(bc.s_interface, bc.interface_mask, 9.0), 1e-10);
    EXPECT_LT(pc.worst(bc.s_lag.lf(0), bc.interface_mask, 4.0), 1e-10);
    // Weak applications do nothing.
    bc.updated = false;
    std::vector<double> y(static_cast<std::size_t>(n), -1.0);
    bc.apply_scalar(y.data(), n, &t4, false);
    EXPECT_FALSE(bc.updated);
    for (double v : y) ASSERT_EQ(v, -1.0);
    EXPECT_EQ(overset_core_t::searches - searches, 1);
  });
}

// An update at step 0 (strong conditions on the initial fields) imposes the fresh
// interpolation, and its value is the oldest lag the later steps extrapolate from.
TEST_F(Overset, StepZeroImposesTheFreshInterpolation) {
  as_case([](int32_t colour) {
    pair_case pc(colour, 3);
    vork_registry.add_field(pc.box.ch.dof, "s");
    field_t& s = vork_registry.get_field_by_name("s");
    overset_interface_t bc;
    json_file j = json_file::parse(R"({"field_name": "s", "order": 3})");
    bc.init(pc.box.coef, j);
    pc.mark(bc, colour);
    bc.finalize();
    std::vector<double> x(static_cast<std::size_t>(pc.box.n()));
    // Step k holds (k + 2) lin: the fresh value at steps 0 and 1, then 2 * 4 - 3 at step 2.
    const double want[] = {2.0, 3.0, 5.0};
    for (int32_t step = 0; step <= 2; ++step) {
      pc.fill(s, step + 2.0);
      const time_state_t t = at_step(step);
      bc.updated = false;
      bc.apply_scalar(x.data(), pc.box.n(), &t);
      EXPECT_LT(pc.worst(bc.s_interface, bc.interface_mask, want[step]), 1e-10) << step;
    }
  });
}

// Vector: u, v, w each exact; the error line with three values; a hook that reports moved
// points causes exactly one new search.
TEST_F(Overset, VectorFromTheOtherCaseAndErrorLine) {
  as_case([](int32_t colour) {
    pair_case pc(colour);
    for (const char* nm : {"u", "v", "w"}) vork_registry.add_field(pc.box.ch.dof, nm);
    field_t& u = vork_registry.get_field_by_name("u");
    field_t& v = vork_registry.get_field_by_name("v");
    field_t& w = vork_registry.get_field_by_name("w");
    pc.fill(u, 1.0);
    pc.fill(v, 2.0);
    pc.fill(w, -3.0);
    overset_interface_vector_t bc;
    json_file j = json_file::parse(R"({"log": true, "interpolation": {"tolerance": 1e-12}})");
    bc.init(pc.box.coef, j);
    EXPECT_EQ(bc.tolerance, 1e-12);
    EXPECT_EQ(bc.padding, 0.01);
    int32_t hook_calls = 0;
    bc.morph = [&](vector_list_t& coords, vector_list_t& values, const mask_t&,
                   const time_state_t&, const std::string&, bool& moved) {
      EXPECT_EQ(coords.size(), 3);
      EXPECT_EQ(values.size(), 3);
      EXPECT_FALSE(moved);
      moved = ++hook_calls == 2;
    };
    pc.mark(bc, colour);
    bc.finalize();
    const int32_t n = pc.box.n();
    std::vector<double> x(n), y(n), z(n);
    const int64_t searches = overset_core_t::searches;
    for (int32_t step = 1; step <= 3; ++step) {
      const time_state_t t = at_step(step);
      bc.updated = false;
      log_capture cap;
      bc.apply_vector(x.data(), y.data(), z.data(), n, &t);
      const std::string log = cap.finish();
      EXPECT_LT(pc.worst(bc.u_interface, bc.interface_mask, 1.0), 1e-10);
      EXPECT_LT(pc.worst(bc.v_interface, bc.interface_mask, 2.0), 1e-10);
      EXPECT_LT(pc.worst(bc.w_interface, bc.interface_mask, -3.0), 1e-10);
      const std::regex line(
          R"(Interface BC \| L2 Error:  \([ 0-9.E+-]{15},[ 0-9.E+-]{15},[ 0-9.E+-]{15}\))");
      if (pe_rank == 0) EXPECT_TRUE(std::regex_search(log, line)) << log;
    }
    EXPECT_EQ(overset_core_t::searches - searches, 1);
    EXPECT_FALSE(bc.moved);
    EXPECT_EQ(hook_calls, 3);
    EXPECT_FATAL(bc.apply_scalar(x.data(), n),
                 "overset_interface_vector cannot apply scalar BCs. Use "
                 "overset_interface_vector::apply_vector instead!");
  });
}

// A hook that moves the interface points of the ranks holding some (the others have none to
// move) causes exactly one new search on every rank of every case, and the values follow the
// moved points from then on without a further search.
TEST_F(Overset, MovedPointsAreSearchedOnce) {
  as_case([](int32_t colour) {
    pair_case pc(colour);
    vork_registry.add_field(pc.box.ch.dof, "s");
    pc.fill(vork_registry.get_field_by_name("s"));
    overset_interface_t bc;
    bc.init_from_components(pc.box.coef, "s");
    // Case 0's interface x = 3 moves to 2.75, case 1's x = 1.5 to 1.75: still inside donor
    // elements of the other case.
    const double shift = colour == 0 ? -0.25 : 0.25;
    int32_t calls = 0;
    bc.morph = [&](vector_list_t& coords, vector_list_t&, const mask_t& mask,
                   const time_state_t&, const std::string&, bool& moved) {
      EXPECT_FALSE(moved);
      if (++calls != 2 || mask.size() == 0) return;
      for (int32_t i = 0; i < coords.item_size(0); ++i) coords.x(0)[i] += shift;
      moved = true;
    };
    pc.mark(bc, colour);
    bc.finalize();
    const int64_t searches = overset_core_t::searches;
    std::vector<double> x(static_cast<std::size_t>(pc.box.n()));
    for (int32_t step = 1; step <= 3; ++step) {
      const time_state_t t = at_step(step);
      bc.updated = false;
      bc.apply_scalar(x.data(), pc.box.n(), &t);
      EXPECT_EQ(overset_core_t::searches - searches, step == 1 ? 0 : 1) << step;
      EXPECT_FALSE(bc.moved);
      // The values are those at the current points (moved from step 2 on): without the new
      // search they would stay those at the old ones.
      double worst = 0.0;
      for (int32_t i = 0; i < bc.s_interface.size(); ++i)
        worst = std::max(worst, std::abs(bc.s_interface.x()[i] -
                                         lin(bc.x_interface.x()[i], bc.y_interface.x()[i],
                                             bc.z_interface.x()[i])));
      MPI_Allreduce(MPI_IN_PLACE, &worst, 1, MPI_DOUBLE, MPI_MAX, vork_global_comm);
      EXPECT_LT(worst, 1e-10) << step;
    }
    EXPECT_EQ(calls, 3);
  });
}

// Interface points found in no other case's mesh stop every rank of every case with the
// count of each case: those of the finalization when the case set-up asks (case 1 moved far
// off), and those of a new search of points the hook moved away (at once, in the update).
TEST_F(Overset, PointsFoundNowhereStopEveryCase) {
  const std::string tail =
      " not found in the meshes of the other cases within interpolation.tolerance";
  const std::string one = "16 points of the overset interface for s of case the case document";
  as_case([&](int32_t colour) {
    bc_box box;
    const double shift = colour == 0 ? 0.0 : 10.0;
    box.build(3, 1, 1, 4, false, [shift](double x, double y, double z) {
      return std::array<double, 3>{x + shift, y, z};
    });
    overset_take_searches();
    overset_interface_t bc;
    bc.init_from_components(box.coef, "s");
    for (int32_t e = 0; e < box.ch.msh.nelv; ++e)
      if (box.ch.msh.elements[e].e->id() == (colour == 0 ? 3 : 1))
        bc.mark_facet(colour == 0 ? 1 : 0, e);
    bc.finalize();
    const std::vector<overset_search_t> searches = overset_take_searches();
    ASSERT_EQ(searches.size(), 1u);
    EXPECT_EQ(searches[0].fields, "s");
    EXPECT_TRUE(overset_take_searches().empty());
    EXPECT_FATAL(overset_stop_on_missed(searches), one + tail + "; " + one + tail);
  });
  as_case([&](int32_t colour) {
    pair_case pc(colour);
    vork_registry.add_field(pc.box.ch.dof, "s");
    pc.fill(vork_registry.get_field_by_name("s"));
    overset_interface_t bc;
    bc.init_from_components(pc.box.coef, "s");
    int32_t calls = 0;
    bc.morph = [&](vector_list_t& coords, vector_list_t&, const mask_t& mask,
                   const time_state_t&, const std::string&, bool& moved) {
      if (++calls != 2 || colour != 1 || mask.size() == 0) return;
      for (int32_t i = 0; i < coords.item_size(0); ++i) coords.x(0)[i] += 10.0;
      moved = true;
    };
    pc.mark(bc, colour);
    bc.finalize();
    const std::vector<overset_search_t> searches = overset_take_searches();
    ASSERT_EQ(searches.size(), 1u);
    EXPECT_EQ(searches[0].missed, 0);
    overset_stop_on_missed(searches);  // every point found: nothing happens
    std::vector<double> x(static_cast<std::size_t>(pc.box.n()));
    time_state_t t = at_step(1);
    bc.apply_scalar(x.data(), pc.box.n(), &t);
    t = at_step(2);
    bc.updated = false;
    EXPECT_FATAL(bc.apply_scalar(x.data(), pc.box.n(), &t), one + tail);
  });
}

// The error line of the scalar type: one value of 15 characters, the mismatch between the
// case's own field and what the other side supplies.
TEST_F(Overset, ScalarErrorLine) {
  as_case([](int32_t colour) {
    pair_case pc(colour);
    vork_registry.add_field(pc.box.ch.dof, "s");
    field_t& s = vork_registry.get_field_by_name("s");
    pc.fill(s, colour == 0 ? 1.0 : 2.0);
    overset_interface_t bc;
    json_file j = json_file::parse(R"({"field_name": "s", "log": true})");
    bc.init(pc.box.coef, j);
    pc.mark(bc, colour);
    bc.finalize();
    const time_state_t t = at_step(1);
    std::vector<double> x(static_cast<std::size_t>(pc.box.n()));
    log_capture cap;
    bc.apply_scalar(x.data(), pc.box.n(), &t);
    const std::string log = cap.finish();
    // The fields differ by one lin: the error is the root of the sum of lin squared over the
    // case's interface points, over the root of the interface points of all coupled cases
    // (both cases have as many: the case's root mean square over the root of 2).
    double sum = 0.0;
    const dofmap_t& d = pc.box.ch.dof;
    for (int32_t i = 0; i < bc.interface_mask.size(); ++i) {
      const int32_t p = bc.interface_mask.get_i(i);
      sum += std::pow(lin(d.x[p], d.y[p], d.z[p]), 2);
    }
    int32_t cnt = bc.interface_mask.size();
    MPI_Allreduce(MPI_IN_PLACE, &sum, 1, MPI_DOUBLE, MPI_SUM, vork_comm);
    MPI_Allreduce(MPI_IN_PLACE, &cnt, 1, MPI_INT32_T, MPI_SUM, vork_global_comm);
    EXPECT_EQ(cnt, bc.n_global);
    char want[32];
    std::snprintf(want, sizeof want, "%.6E", std::sqrt(sum / cnt));
    // The seven digits of d.ddddddE+xx as 0.dddddddE+(xx+1).
    const std::string mant = std::string("0.") + want[0] + std::string(want + 2, 6);
    if (pe_rank == 0) {
      const std::regex line(R"(Interface BC \| L2 Error:  ( *0\.\d{7}E[+-]\d\d)\n)");
      std::smatch m;
      ASSERT_TRUE(std::regex_search(log, m, line)) << log;
      EXPECT_EQ(m[1].str().size(), 15u);
      EXPECT_EQ(m[1].str().substr(2, 9), mant) << m[1].str();
    }
    bc.updated = false;
    EXPECT_FATAL(bc.apply_scalar(x.data(), pc.box.n()),
                 "An overset interface update needs the time state of the step");
    EXPECT_FATAL(bc.apply_vector(x.data(), x.data(), x.data(), pc.box.n()),
                 "overset_interface cannot apply vector BCs. Use overset_interface_vector "
                 "instead!");
  });
}

// Elements touching the interface at a facet, an edge or a vertex only (also across ranks)
// are no donors; the others give every point. The interface is facet y+ of element 1.
TEST_F(Overset, DonorsExcludeEveryTouchingElement) {
  const struct {
    int32_t nz;
    std::vector<int32_t> donors;  // global element ids
  } rows[] = {
      // 3 x 2 x 1: (1, 0) and (0, 1) share a facet with it, (1, 1) only an edge.
      {1, {3, 6}},
      // 3 x 2 x 2: (1, 1, 1) and (1, 0, 1) meet it at the vertex (1, 1, 1) only.
      {2, {3, 6, 9, 12}},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.nz);
    as_case([&r](int32_t) {
      bc_box box;
      box.build(3, 2, r.nz, 3);
      overset_interface_t bc;
      bc.init_from_components(box.coef, "s");
      for (int32_t e = 0; e < box.ch.msh.nelv; ++e)
        if (box.ch.msh.elements[e].e->id() == 1) bc.mark_facet(3, e);
      bc.finalize();
      const int32_t lxyz = box.ch.Xh.lxyz;
      int32_t donors = bc.donor_mask.size();
      for (int32_t i = 0; i < bc.donor_mask.size(); ++i) {
        const int32_t e = bc.donor_mask.get_i(i) / lxyz;
        const int32_t id = box.ch.msh.elements[e].e->id();
        ASSERT_NE(std::find(r.donors.begin(), r.donors.end(), id), r.donors.end()) << id;
      }
      MPI_Allreduce(MPI_IN_PLACE, &donors, 1, MPI_INT32_T, MPI_SUM, vork_comm);
      EXPECT_EQ(donors, static_cast<int32_t>(r.donors.size()) * lxyz);
    });
  }
}

// The device applies: weak ones do nothing; strong ones update (collectively) and then stop
// in the masked copy of this build on the ranks holding interface points.
TEST_F(Overset, DeviceAppliesStopInTheMaskedCopy) {
  as_case([](int32_t colour) {
    pair_case pc(colour, 3);
    for (const char* nm : {"s", "u", "v", "w"}) vork_registry.add_field(pc.box.ch.dof, nm);
    overset_interface_t bs;
    bs.init_from_components(pc.box.coef, "s");
    overset_interface_vector_t bv;
    bv.init_from_components(pc.box.coef);
    for (bc_t* b : {static_cast<bc_t*>(&bs), static_cast<bc_t*>(&bv)}) pc.mark(*b, colour);
    bs.finalize();
    bv.finalize();
    const time_state_t t = at_step(1);
    int32_t dummy = 0;
    void* d = &dummy;
    bs.apply_scalar_dev(d, &t, false);
    bv.apply_vector_dev(d, d, d, &t, false);
    EXPECT_FALSE(bs.updated);
    EXPECT_FALSE(bv.updated);
    const std::function<void()> strong[] = {[&] { bs.apply_scalar_dev(d, &t); },
                                            [&] { bv.apply_vector_dev(d, d, d, &t); }};
    for (const auto& apply : strong) {
      if (bs.msk[0] > 0)
        EXPECT_FATAL(apply(), "no device backend configured");
      else
        apply();
    }
    EXPECT_TRUE(bs.updated);
    EXPECT_TRUE(bv.updated);
    EXPECT_FATAL(bs.apply_vector_dev(d, d, d, &t),
                 "overset_interface cannot apply vector BCs. Use overset_interface_vector "
                 "instead!");
    EXPECT_FATAL(bv.apply_scalar_dev(d, &t),
                 "overset_interface_vector cannot apply scalar BCs. Use "
                 "overset_interface_vector::apply_vector instead!");
  });
}

// Settings: positive values replace the defaults, "order" outside 1 to 3 stops at init, and
// an update without a time state stops.
TEST_F(Overset, Settings) {
  as_case([](int32_t colour) {
    pair_case pc(colour, 3);
    for (const char* order : {"0", "4"}) {
      overset_interface_t bc;
      json_file j = json_file::parse(std::string(R"({"field_name": "s", "order": )") + order + "}");
      EXPECT_FATAL(bc.init(pc.box.coef, j), "The order of the IEXTm time scheme must be 1 to 3.");
    }
    overset_interface_vector_t bad;
    json_file j = json_file::parse(R"({"order": 4})");
    EXPECT_FATAL(bad.init(pc.box.coef, j), "The order of the IEXTm time scheme must be 1 to 3.");
    overset_interface_t bc;
    json_file k = json_file::parse(
        R"({"field_name": "s", "interpolation": {"tolerance": 0.0, "padding": 0.2}})");
    bc.init(pc.box.coef, k);
    EXPECT_EQ(bc.tolerance, 2.220446049250313e-13);
    EXPECT_EQ(bc.padding, 0.2);
    json_file none = json_file::parse("{}");
    overset_interface_t unnamed;
    EXPECT_FATAL(unnamed.init(pc.box.coef, none),
                 "Parameter field_name missing from the case file");
  });
}

// Cases whose overset conditions differ (one couples the pressure, one does not) stop every
// rank at the case set-up's agreement instead of hanging later; matching ones go on.
TEST_F(Overset, CasesMustHoldMatchingConditions) {
  as_case([](int32_t colour) {
    const std::string vel = R"({"type": "overset_interface", "zone_indices": [1], "order": 2)";
    time_state_t time;
    time.init_from_components(0.0, 0.1, 0.01);
    const time_step_controller_t steps;
    json_file same = json_file::parse(R"({"case": {"fluid": {"boundary_conditions": [)" + vel +
                                      "}]}}}");
    case_coupling_agree(case_statement("", same, time, steps));
    json_file differ = json_file::parse(
        R"({"case": {"fluid": {"boundary_conditions": [)" + vel +
        (colour == 0 ? R"(, "couple_pressure": true)" : "") + "}]}}}");
    std::string details;
    for (int32_t first = 0; first < 2; ++first)
      details += std::string(first ? "; " : "") + "the case document: 1 velocity, " +
                 (first == 0 ? "1" : "0") + " pressure, 0 scalar overset interfaces of orders " +
                 "summing to " + (first == 0 ? "4" : "2");
    EXPECT_FATAL(case_coupling_agree(case_statement("", differ, time, steps)),
                 "The cases of this job hold different overset interfaces; every case must hold "
                 "matching overset_interface conditions: " + details);
  });
}
