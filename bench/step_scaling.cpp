// The time step at scale: the 3-D Taylor-Green vortex on the periodic [0, 2 pi]^3 of 8 x 8 x 8
// elements of order 7 (Re 1600, dt 0.02, dealiased), velocity cg + jacobi, the pressure with
// gmres + hsmg and with cg + phmg, on 1, 2, 4 and 8 ranks and as 8 concurrent one-rank copies
// (the same memory traffic as the 8-rank job, no communication: this machine's limit for it).
//   build/bench/step_scaling [--steps N (30)] [--runs R (3)] [--ranks 1,2,4,8] [--copies 8]
//                            [--dir D]
// Short try: --steps 8 --runs 1. Steps 6..N are averaged; every figure is the median over the
// R runs, each run measuring all rank counts and the copies one after the other, so that
// ratios compare timings taken side by side on a shared machine. Per rank count: seconds per
// step, core-seconds per point-step, pressure and velocity iterations per step (velocity:
// the three components summed), the share of the step in gather-scatter (and in its wait for
// the neighbours' messages), in global reductions (MPI_Allreduce, counted and timed here) and
// in the coarse solve of the multigrid; reductions and gather-scatter operations per step;
// T1 / (P TP) and T1c / (P TP), T1c the per-step time of each concurrent copy. The shares
// overlap: the coarse solve holds reductions and gather-scatter operations of its own.
//
// The program starts its runs itself with `mpiexec` (found on PATH) in a scratch directory
// (removed at the end, unless given with --dir: then the mesh, the case files and the last
// run's logs stay there); each run's log is kept there while it is parsed.
#include <mpi.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "box_mesh.hpp"
#include "case.hpp"
#include "case_steps.hpp"
#include "comm/comm.hpp"
#include "common/runtime_stats.hpp"
#include "common/vork.hpp"
#include "field/field.hpp"
#include "field/field_list.hpp"
#include "io/file.hpp"
#include "sem/dofmap.hpp"
#include "tools/tarvek_run.hpp"

extern char** environ;

namespace fs = std::filesystem;

// Global reductions: counted and timed on every rank through the profiling interface.
namespace {
double reduce_seconds = 0.0;
long reduce_calls = 0;
}  // namespace

extern "C" int MPI_Allreduce(const void* sendbuf, void* recvbuf, int count, MPI_Datatype type,
                             MPI_Op op, MPI_Comm comm) {
  const double t0 = PMPI_Wtime();
  const int rc = PMPI_Allreduce(sendbuf, recvbuf, count, type, op, comm);
  reduce_seconds += PMPI_Wtime() - t0;
  ++reduce_calls;
  return rc;
}

namespace {

constexpr int warm_up = 5;
constexpr int elements = 8;  // per direction
constexpr int order = 7;
constexpr int32_t gs_region = 5;  // the fixed id of "gather_scatter"
const char* const mesh_name = "tgv.vmsh";

struct solver_pair {
  const char* tag;    // case file stem
  const char* title;  // in the table
  const char* pressure_solver;
  const char* pressure_pc;
  const char* coarse_region;
};
const solver_pair pairs[] = {{"gmres_hsmg", "pressure gmres + hsmg", "gmres", "hsmg",
                              "HSMG_coarse-solve"},
                             {"cg_phmg", "pressure cg + phmg", "cg", "phmg", "PHMG_coarse-solve"}};

// ---- the runs (under mpiexec) ----

// The periodic box, written once by a one-rank run.
int make_mesh(const std::string& dir) {
  vork::vork_init();
  vork::mesh_t msh;
  vork::bench::box_options opt;
  opt.label_sides = true;
  vork::bench::build_box(msh, elements, opt);
  const double h = 2.0 * M_PI / elements;
  for (int32_t i = 0; i < msh.mpts; ++i)
    for (double& x : msh.points[static_cast<size_t>(i)].x) x *= h;
  msh.finalize();
  vork::tarvek_make_periodic(msh, {1, 3, 5}, {2, 4, 6}, vork::default_tolerance(msh));
  vork::file_t f;
  f.init(dir + "/" + mesh_name);
  f.write(msh);
  vork::vork_finalize();
  return 0;
}

void taylor_green_ic(std::string_view, vork::field_list_t& fields) {
  const vork::dofmap_t& dof = *fields.dof(0);
  double* u = fields.x(0);
  double* v = fields.x(1);
  double* w = fields.x(2);
  double* p = fields.x(3);
  for (size_t i = 0; i < dof.x.size(); ++i) {
    const double x = dof.x[i], y = dof.y[i], z = dof.z[i];
    u[i] = std::sin(x) * std::cos(y) * std::cos(z);
    v[i] = -std::cos(x) * std::sin(y) * std::cos(z);
    w[i] = 0.0;
    p[i] = (std::cos(2.0 * x) + std::cos(2.0 * y)) * (std::cos(2.0 * z) + 2.0) / 16.0;
  }
}

// Sum over this rank's profiler regions named `name` (none: 0).
double region_total(const char* name) {
  for (int32_t id = 1; id <= vork::runtime_stats_t::n_regions; ++id)
    if (vork::vork_rt_stats.region_name(id) == name) return vork::vork_rt_stats.total(id);
  return 0.0;
}

// One run of the case; rank 0 writes one line to `result`: ranks, seconds per step, and the
// shares of the step (means over the ranks) in gather-scatter, its wait, reductions and the
// coarse solve, and the reductions per step.
int run_case(const std::string& dir, const std::string& tag, int steps,
             const std::string& result) {
  if (::chdir(dir.c_str()) != 0) return 2;
  const solver_pair* pair = nullptr;
  for (const solver_pair& p : pairs)
    if (tag == p.tag) pair = &p;
  if (!pair) return 2;
  vork::bench::case_steps = steps;
  vork::case_t c;
  c.user.startup = vork::bench::case_settings;
  c.user.initial_conditions = taylor_green_ic;
  vork::vork_init(c, "case_" + tag + ".json");

  constexpr int n_shares = 4;
  auto sample = [&](double* s) {
    s[0] = region_total("gather_scatter");
    s[1] = region_total("gs_nbwait");
    s[2] = reduce_seconds;
    s[3] = region_total(pair->coarse_region);
  };
  double before[n_shares] = {}, after[n_shares] = {};
  long calls_before = 0;
  int32_t exchanges_before = 0;
  const std::vector<double> wall = vork::bench::run_case_steps(c, [&](int s) {
    if (s == warm_up - 1) {
      sample(before);
      calls_before = reduce_calls;
      exchanges_before = vork::vork_rt_stats.instances(gs_region);
    }
  });
  sample(after);
  const long calls = reduce_calls - calls_before;
  const int32_t exchanges = vork::vork_rt_stats.instances(gs_region) - exchanges_before;

  double measured = 0.0;
  for (int s = warm_up; s < steps; ++s) measured += wall[static_cast<size_t>(s)];
  double share[n_shares];
  for (int k = 0; k < n_shares; ++k) share[k] = (after[k] - before[k]) / measured;
  PMPI_Allreduce(MPI_IN_PLACE, share, n_shares, MPI_DOUBLE, MPI_SUM, vork::vork_comm);
  if (vork::pe_rank == 0) {
    std::FILE* f = std::fopen(result.c_str(), "w");
    if (!f) return 1;
    std::fprintf(f, "%d %.9e", static_cast<int>(vork::pe_size), measured / (steps - warm_up));
    for (double s : share) std::fprintf(f, " %.6f", s / vork::pe_size);
    std::fprintf(f, " %.3f %.3f\n", static_cast<double>(calls) / (steps - warm_up),
                 static_cast<double>(exchanges) / (steps - warm_up));
    std::fclose(f);
  }
  vork::vork_finalize(c);
  return 0;
}

// ---- the driver ----

void write_case(const fs::path& dir, const solver_pair& p) {
  std::ofstream f(dir / (std::string("case_") + p.tag + ".json"));
  f << R"({
  "case": {
    "mesh_file": ")"
    << mesh_name << R"(",
    "output_checkpoints": false,
    "runtime_statistics": {"enabled": true},
    "time": {"start_time": 0.0, "end_time": 1.0, "timestep": 0.02},
    "numerics": {"time_order": 3, "polynomial_order": )"
    << order << R"(, "dealias": true},
    "fluid": {
      "scheme": "pnpn",
      "Re": 1600.0,
      "initial_condition": {"type": "user"},
      "velocity_solver": {"type": "cg", "preconditioner": {"type": "jacobi"},
                          "absolute_tolerance": 1e-10, "max_iterations": 800},
      "pressure_solver": {"type": ")"
    << p.pressure_solver << R"(", "preconditioner": {"type": ")" << p.pressure_pc << R"("},
                          "absolute_tolerance": 1e-10, "max_iterations": 800},
      "output_control": "never"
    }
  }
}
)";
}

// Starts `mpiexec -n ranks <this program> args...` with its output in `log`.
pid_t start(const std::string& self, int ranks, const std::vector<std::string>& args,
            const fs::path& log) {
  std::vector<std::string> argv = {"mpiexec", "-n", std::to_string(ranks), self};
  argv.insert(argv.end(), args.begin(), args.end());
  std::vector<char*> cargv;
  for (std::string& a : argv) cargv.push_back(a.data());
  cargv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  pid_t pid = 0;
  const int rc = posix_spawnp(&pid, "mpiexec", &actions, nullptr, cargv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) {
    std::fprintf(stderr, "step_scaling: cannot start mpiexec: %s\n", std::strerror(rc));
    std::exit(1);
  }
  return pid;
}

void finish(pid_t pid, const fs::path& log) {
  int status = 0;
  waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "step_scaling: a run failed; its log, %s:\n", log.c_str());
    std::ifstream in(log);
    std::string line;
    std::vector<std::string> tail;
    while (std::getline(in, line)) tail.push_back(line);
    for (size_t i = tail.size() > 30 ? tail.size() - 30 : 0; i < tail.size(); ++i)
      std::fprintf(stderr, "%s\n", tail[i].c_str());
    std::exit(1);
  }
}

struct figures {
  double step = 0.0;            // seconds per step
  double share[4] = {};         // gather-scatter, its wait, reductions, coarse solve
  double reductions = 0.0;      // per step
  double exchanges = 0.0;       // gather-scatter operations per step
  double p_iters = 0.0;         // per step
  double v_iters = 0.0;         // per step, three components
};

// The result line of a run and the iteration counts of steps warm_up+1.. from its log.
figures read_run(const fs::path& result, const fs::path& log) {
  figures f;
  std::ifstream r(result);
  int ranks = 0;
  r >> ranks >> f.step;
  for (double& s : f.share) r >> s;
  r >> f.reductions >> f.exchanges;
  std::ifstream in(log);
  std::string line;
  int step = 0, counted = 0;
  long p = 0, v = 0;
  while (std::getline(in, line)) {
    if (line.rfind(" Step =", 0) == 0) {
      step = std::atoi(line.c_str() + 7);
      if (step > warm_up) ++counted;
      continue;
    }
    if (step <= warm_up) continue;
    const size_t bar = line.find("| ");
    if (bar == std::string::npos) continue;
    std::istringstream fields(line.substr(bar + 2));
    std::string name;
    long iters = 0;
    if (!(fields >> name >> iters)) continue;
    if (name == "Pressure") p += iters;
    if (name.find("-Velocity") != std::string::npos) v += iters;
  }
  if (counted > 0) {
    f.p_iters = static_cast<double>(p) / counted;
    f.v_iters = static_cast<double>(v) / counted;
  }
  return f;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  return n % 2 ? v[n / 2] : 0.5 * (v[n / 2 - 1] + v[n / 2]);
}

std::vector<int> parse_list(const char* s) {
  std::vector<int> out;
  std::stringstream in(s);
  std::string item;
  while (std::getline(in, item, ',')) out.push_back(std::atoi(item.c_str()));
  return out;
}

int usage() {
  std::fprintf(stderr,
               "usage: step_scaling [--steps N > %d] [--runs R] [--ranks 1,2,4,8] [--copies C] "
               "[--dir D]\n",
               warm_up);
  return 2;
}

int drive(int argc, char** argv) {
  int steps = 30, runs = 3, copies = 8;
  std::vector<int> ranks = {1, 2, 4, 8};
  std::string keep_dir;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (i + 1 >= argc) return usage();
    if (a == "--steps") {
      steps = std::atoi(argv[++i]);
    } else if (a == "--runs") {
      runs = std::atoi(argv[++i]);
    } else if (a == "--ranks") {
      ranks = parse_list(argv[++i]);
    } else if (a == "--copies") {
      copies = std::atoi(argv[++i]);
    } else if (a == "--dir") {
      keep_dir = argv[++i];
    } else {
      return usage();
    }
  }
  if (steps <= warm_up || runs < 1 || copies < 1 || ranks.empty() ||
      std::any_of(ranks.begin(), ranks.end(), [](int p) { return p < 1; }))
    return usage();
  const std::string self = fs::read_symlink("/proc/self/exe").string();

  std::string templ = (fs::temp_directory_path() / "step_scaling.XXXXXX").string();
  if (keep_dir.empty() && !::mkdtemp(templ.data())) {
    std::perror("step_scaling: scratch directory");
    return 1;
  }
  std::error_code ec;
  if (!keep_dir.empty() && !fs::create_directories(keep_dir, ec) && ec) {
    std::fprintf(stderr, "step_scaling: cannot create %s: %s\n", keep_dir.c_str(),
                 ec.message().c_str());
    return 1;
  }
  const fs::path dir = keep_dir.empty() ? fs::path(templ) : fs::absolute(keep_dir);
  finish(start(self, 1, {"--mesh", dir.string()}, dir / "mesh.log"), dir / "mesh.log");
  for (const solver_pair& p : pairs) write_case(dir, p);

  const double points = std::pow(elements * (order + 1), 3);
  std::printf("step_scaling: Taylor-Green, %d^3 elements of order %d (%.0f points), %d steps "
              "(steps %d-%d averaged), median of %d run(s), %d concurrent copies\n",
              elements, order, points, steps, warm_up + 1, steps, runs, copies);
  std::fflush(stdout);

  // results[pair][config][run]; config: the rank counts, then the copies (one entry per copy
  // and run).
  const size_t n_pairs = std::size(pairs);
  std::vector<std::vector<std::vector<figures>>> results(
      n_pairs, std::vector<std::vector<figures>>(ranks.size() + 1));
  for (int r = 0; r < runs; ++r) {
    for (size_t q = 0; q < n_pairs; ++q) {
      const std::string tag = pairs[q].tag;
      const std::string steps_arg = std::to_string(steps);
      for (size_t k = 0; k < ranks.size(); ++k) {
        const fs::path log = dir / ("run.log"), res = dir / "run.result";
        finish(start(self, ranks[k], {"--run", dir.string(), tag, steps_arg, res.string()}, log),
               log);
        results[q][k].push_back(read_run(res, log));
      }
      std::vector<pid_t> pids;
      for (int c = 0; c < copies; ++c) {
        const std::string n = "copy" + std::to_string(c);
        pids.push_back(start(self, 1,
                             {"--run", dir.string(), tag, steps_arg, (dir / (n + ".result"))},
                             dir / (n + ".log")));
      }
      for (int c = 0; c < copies; ++c) {
        const std::string n = "copy" + std::to_string(c);
        finish(pids[static_cast<size_t>(c)], dir / (n + ".log"));
        results[q][ranks.size()].push_back(read_run(dir / (n + ".result"), dir / (n + ".log")));
      }
      std::printf("  run %d of %d: %s done\n", r + 1, runs, pairs[q].title);
      std::fflush(stdout);
    }
  }
  if (keep_dir.empty()) fs::remove_all(dir);

  for (size_t q = 0; q < n_pairs; ++q) {
    const auto& res = results[q];
    const size_t nc = ranks.size();
    // The copies' step time of run r: the mean over the copies of that run.
    auto copies_step = [&](int r) {
      double s = 0.0;
      for (int c = 0; c < copies; ++c) s += res[nc][static_cast<size_t>(r * copies + c)].step;
      return s / copies;
    };
    auto one_rank = std::find(ranks.begin(), ranks.end(), 1);
    std::printf("\n%s, velocity cg + jacobi\n", pairs[q].title);
    std::printf("%-7s %9s %13s %7s %7s %6s %7s %6s %6s %9s %6s %9s %10s\n", "ranks",
                "s/step", "core-us/pt-st", "p-iters", "v-iters", "gs", "gs-wait", "reduce",
                "coarse", "reduce/st", "gs/st", "T1/(P TP)", "T1c/(P TP)");
    for (size_t k = 0; k <= nc; ++k) {
      const int p = k < nc ? ranks[k] : 1;
      auto med = [&](auto get) {
        std::vector<double> v;
        for (const figures& f : res[k]) v.push_back(get(f));
        return median(v);
      };
      const double step = med([](const figures& f) { return f.step; });
      std::vector<double> eff, lim;
      if (k < nc)
        for (int r = 0; r < runs; ++r) {
          const double tp = res[k][static_cast<size_t>(r)].step;
          if (one_rank != ranks.end())
            eff.push_back(res[static_cast<size_t>(one_rank - ranks.begin())]
                                 [static_cast<size_t>(r)].step / (p * tp));
          lim.push_back(copies_step(r) / (p * tp));
        }
      const std::string label = k < nc ? std::to_string(p) : std::to_string(copies) + " x 1";
      std::printf("%-7s %9.4f %13.3f %7.1f %7.1f %5.1f%% %6.1f%% %5.1f%% %5.1f%% %9.1f %6.0f",
                  label.c_str(),
                  step, step * p / points * 1e6, med([](const figures& f) { return f.p_iters; }),
                  med([](const figures& f) { return f.v_iters; }),
                  100 * med([](const figures& f) { return f.share[0]; }),
                  100 * med([](const figures& f) { return f.share[1]; }),
                  100 * med([](const figures& f) { return f.share[2]; }),
                  100 * med([](const figures& f) { return f.share[3]; }),
                  med([](const figures& f) { return f.reductions; }),
                  med([](const figures& f) { return f.exchanges; }));
      if (k < nc) {
        if (eff.empty())
          std::printf(" %9s", "-");
        else
          std::printf(" %9.3f", median(eff));
        std::printf(" %10.3f\n", median(lim));
      } else {
        std::printf("\n");
      }
    }
    for (size_t k = 0; k < nc; ++k)
      if (ranks[k] == copies) {
        std::vector<double> lim;
        for (int r = 0; r < runs; ++r)
          lim.push_back(copies_step(r) / (copies * res[k][static_cast<size_t>(r)].step));
        std::sort(lim.begin(), lim.end());
        std::printf("T1c / (%d T%d) = %.3f (median; runs:", copies, copies, median(lim));
        for (double l : lim) std::printf(" %.3f", l);
        std::printf(")\n");
      }
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "--mesh") == 0) return make_mesh(argv[2]);
  if (argc == 6 && std::strcmp(argv[1], "--run") == 0)
    return run_case(argv[2], argv[3], std::atoi(argv[4]), argv[5]);
  return drive(argc, argv);
}
