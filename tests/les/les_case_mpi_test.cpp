// Whole cases with an LES component, through the case set-up and the simulation loop, on a
// closed deformed box: every model runs five steps with the eddy viscosity feeding
// the flow, stays finite and non-negative, and the job's ranks agree point by point with one
// rank alone. The Deardorff case transports temperature and TKE as two scalars that take the
// model's diffusivities and TKE source by name.
#include <gtest/gtest.h>
#include <mpi.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "case.hpp"
#include "comm/comm.hpp"
#include "common/vork.hpp"
#include "field/field.hpp"
#include "registries/registry.hpp"
#include "registries/scratch_registry.hpp"
#include "simulation_components/simcomp_executor.hpp"
#include "simulation_components/simulation_component.hpp"
#include "les/les_case.hpp"
#include "support/json_utils.hpp"
#include "support/log_capture.hpp"
#include "support/self_comm.hpp"
#include "support/vmsh_box.hpp"

using namespace vork;
namespace fs = std::filesystem;

namespace {

constexpr double EPS = 2.220446049250313e-16;
constexpr int32_t NX = test::LES_CASE_NX, NY = test::LES_CASE_NY, NZ = test::LES_CASE_NZ,
                  LX = test::LES_CASE_LX;

// What the watch component saw during the loop.
struct watch_record {
  int32_t evaluations = 0;     // model evaluations watched
  bool finite = true;          // nut (and the Deardorff fields) finite after every evaluation
  double nut_min = 0.0;        // smallest nut after any evaluation
  double tke_min = 1.0;        // smallest TKE right after the model (Deardorff)
  double lambda_gap = 0.0;     // largest |lambda_tot - lambda - cp rho alphat| / lambda_tot
                               // after a scalar step
  double alphat_max = 0.0;     // largest eddy diffusivity the scalars used
} watch;

double field_min(const field_t& f) {
  double m = std::numeric_limits<double>::infinity();
  for (int32_t i = 0; i < f.size(); ++i) m = std::min(m, f.x()[i]);
  return m;
}

bool all_finite(const field_t& f) {
  for (int32_t i = 0; i < f.size(); ++i)
    if (!std::isfinite(f.x()[i])) return false;
  return true;
}

// Listed after the LES component: looks at its outputs right after each evaluation
// (preprocessing, before the flow step) and at the scalars' diffusivities after their step.
class les_watch_t final : public simulation_component_t {
 public:
  void init(json_file& json, case_t& c) override {
    init_base(json, c);
    name = "les_watch";
  }
  void free() override { free_base(); }

 protected:
  void preprocess_(const time_state_t&) override {
    ++watch.evaluations;
    const field_t& nut = vork_registry.get_field_by_name("nut");
    watch.finite = watch.finite && all_finite(nut);
    watch.nut_min = std::min(watch.nut_min, field_min(nut));
    if (!vork_registry.field_exists("TKE")) return;
    watch.tke_min = std::min(watch.tke_min, field_min(vork_registry.get_field_by_name("TKE")));
    for (const char* n : {"temperature_alphat", "TKE_alphat", "TKE_source"})
      watch.finite = watch.finite && all_finite(vork_registry.get_field_by_name(n));
  }
  void compute_(const time_state_t&) override {
    for (const std::string s : {"temperature", "TKE"}) {
      if (!vork_registry.field_exists(s)) continue;
      const field_t& tot = vork_registry.get_field_by_name(s + "_lambda_tot");
      const field_t& lam = vork_registry.get_field_by_name(s + "_lambda");
      const field_t& cp = vork_registry.get_field_by_name(s + "_cp");
      const field_t& at = vork_registry.get_field_by_name(s + "_alphat");
      const field_t& rho = *case_->fluid->rho;
      for (int32_t i = 0; i < tot.size(); ++i) {
        const double eddy = cp.x()[i] * at.x()[i] * rho.x()[i];
        watch.lambda_gap =
            std::max(watch.lambda_gap, std::fabs(tot.x()[i] - lam.x()[i] - eddy) / tot.x()[i]);
        watch.alphat_max = std::max(watch.alphat_max, eddy);
      }
    }
  }
};

// A three-dimensional start, zero on the box's walls. The Sigma model resolves a vanishing
// singular value of the gradient only to about 1e-8 of the largest, so its eddy viscosity
// carries that much rounding where the flow is two-dimensional (and at the edges of a moving
// lid): a flow of three distinct singular values shows agreement to 1e-8.
void three_dimensional_start(std::string_view scheme, field_list_t& fields) {
  if (scheme != "fluid") return;
  const dofmap_t& d = *fields.dof(0);
  constexpr double pi = 3.14159265358979323846;
  for (int32_t i = 0; i < fields.item_size(0); ++i) {
    const double sx = std::sin(pi * d.x[i] / NX), sy = std::sin(pi * d.y[i] / NY),
                 sz = std::sin(pi * d.z[i] / NZ);
    const double b = sx * sy * sz;
    fields.x(0)[i] = b * (1.0 + d.y[i]);
    fields.x(1)[i] = b * (d.z[i] - 0.5 * d.x[i]);
    fields.x(2)[i] = b * std::cos(d.x[i] + 2.0 * d.y[i]);
  }
}

// The case with the watch component listed after the LES component.
json_file watched(json_file doc) {
  doc["case"]["simulation_components"].push_back(json_file::parse(R"({"type": "les_watch"})"));
  return doc;
}

// This rank's values of the compared fields at the end of a run, with the global element
// number of its first element.
struct run_result {
  std::map<std::string, std::vector<double>> fields;
  int32_t offset_el = 0;
};

// Sets the case up on vork_comm as it stands, runs the loop to its end and keeps the fields.
run_result run_case(const json_file& doc, const std::vector<std::string>& names) {
  static const bool registered = [] {
    register_simulation_component(
        "les_watch", [](std::unique_ptr<simulation_component_t>& s) {
          s = std::make_unique<les_watch_t>();
        });
    return true;
  }();
  (void)registered;
  watch = {};
  vork_registry.free();
  vork_registry.init();
  vork_scratch_registry.free();
  vork_scratch_registry.init();
  test::no_defaults_guard nd(false);
  test::scoped_env env;
  env.clear_log_variables();
  test::log_capture log;
  test::stdio_capture quiet;
  run_result r;
  {
    case_t c;
    c.user.initial_conditions = three_dimensional_start;
    case_init_from_json(c, doc);
    vork_simcomps.init(c);
    vork_solve(c);
    for (const std::string& n : names) {
      const field_t& f = vork_registry.get_field_by_name(n);
      r.fields[n].assign(f.x(), f.x() + f.size());
    }
    r.offset_el = c.mesh.offset_el;
    vork_simcomps.free();
    case_free(c);
  }
  quiet.finish();
  log.finish();
  vork_scratch_registry.free();
  vork_registry.free();
  return r;
}

// Every rank's watch record, combined over the ranks of vork_comm.
watch_record watch_over_ranks() {
  watch_record w = watch;
  int finite = w.finite ? 1 : 0;
  MPI_Allreduce(MPI_IN_PLACE, &finite, 1, MPI_INT, MPI_MIN, vork_comm);
  w.finite = finite != 0;
  MPI_Allreduce(MPI_IN_PLACE, &w.nut_min, 1, MPI_DOUBLE, MPI_MIN, vork_comm);
  MPI_Allreduce(MPI_IN_PLACE, &w.tke_min, 1, MPI_DOUBLE, MPI_MIN, vork_comm);
  MPI_Allreduce(MPI_IN_PLACE, &w.lambda_gap, 1, MPI_DOUBLE, MPI_MAX, vork_comm);
  MPI_Allreduce(MPI_IN_PLACE, &w.alphat_max, 1, MPI_DOUBLE, MPI_MAX, vork_comm);
  return w;
}

double global_max_abs(const std::vector<double>& v) {
  double m = 0.0;
  for (double x : v) m = std::max(m, std::fabs(x));
  MPI_Allreduce(MPI_IN_PLACE, &m, 1, MPI_DOUBLE, MPI_MAX, vork_comm);
  return m;
}

class LesCase : public ::testing::Test {
 protected:
  void SetUp() override {
    int id = static_cast<int>(::getpid());
    MPI_Bcast(&id, 1, MPI_INT, 0, vork_comm);
    dir_ = fs::temp_directory_path() / ("vork_les_case_" + std::to_string(id));
    if (pe_rank == 0) {
      fs::remove_all(dir_);
      fs::create_directories(dir_);
    }
    MPI_Barrier(vork_comm);
    mesh_ = (dir_ / "box.vmsh").string();
    test::vmsh_box_write(mesh_, NX, NY, NZ, true);
  }
  void TearDown() override {
    MPI_Barrier(vork_comm);
    if (pe_rank == 0) fs::remove_all(dir_);
  }
  // The output directory of the job's run, or of this rank's run alone.
  std::string out(bool alone) const {
    return (dir_ / (alone ? "one_" + std::to_string(pe_rank) : std::string("job"))).string();
  }
  fs::path dir_;
  std::string mesh_;
};

}  // namespace

TEST_F(LesCase, EveryModelRunsFiveStepsAndAgreesWithOneRank) {
  struct row {
    const char* model;
    const char* component;
    bool scalars;
  };
  const std::vector<row> rows = {
      {"smagorinsky", "{}", false},
      {"vreman", "{}", false},
      {"dynamic_smagorinsky", R"({"test_filter": {}})", false},
      {"sigma", "{}", false},
      {"wale", "{}", false},
      {"deardorff", R"({"T0": 1.0, "g": [0.0, 0.0, -9.81]})", true},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.model);
    std::vector<std::string> names = {"nut", "u", "v", "w", "p"};
    if (r.scalars) names.insert(names.end(), {"temperature", "TKE"});
    const run_result job = run_case(watched(test::les_case_doc(mesh_, out(false), r.model, r.component, r.scalars, true)),
                                    names);
    const watch_record w = watch_over_ranks();
    EXPECT_EQ(w.evaluations, 5);
    EXPECT_TRUE(w.finite);
    EXPECT_GE(w.nut_min, 0.0);
    const double nut_max = global_max_abs(job.fields.at("nut"));
    EXPECT_GT(nut_max, 0.0);
    EXPECT_LT(nut_max, 1.0);
    if (r.scalars) {
      // The floor holds where the model leaves the TKE; the scalars' total diffusivities are
      // their own plus the model's, which is not zero; the source alone lifts the TKE from
      // the floor.
      EXPECT_GE(w.tke_min, EPS);
      EXPECT_LE(w.lambda_gap, 2.0 * EPS);
      EXPECT_GT(w.alphat_max, 0.0);
      EXPECT_GT(global_max_abs(job.fields.at("TKE")), 1e-6);
    }
    if (pe_size == 1) continue;
    run_result one;
    {
      // Each rank's run of its own writes to a directory of its own (named before the scope
      // makes every rank rank 0).
      const std::string own = out(true);
      test::self_comm_scope alone;
      one = run_case(watched(test::les_case_doc(mesh_, own, r.model, r.component, r.scalars, true)), names);
    }
    const size_t lxyz = static_cast<size_t>(LX * LX * LX);
    for (const std::string& n : names) {
      const std::vector<double>& a = job.fields.at(n);
      const std::vector<double>& b = one.fields.at(n);
      // The whole box on one rank holds this rank's elements at their global positions.
      const bool holds = static_cast<size_t>(job.offset_el) * lxyz + a.size() <= b.size();
      EXPECT_TRUE(holds) << n;
      double err = 0.0;
      for (size_t i = 0; holds && i < a.size(); ++i)
        err = std::max(err, std::fabs(a[i] - b[static_cast<size_t>(job.offset_el) * lxyz + i]));
      MPI_Allreduce(MPI_IN_PLACE, &err, 1, MPI_DOUBLE, MPI_MAX, vork_comm);
      EXPECT_LE(err, 1e-8 * global_max_abs(a)) << n;
    }
  }
}
