#include "tools/tarvek_run.hpp"

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <initializer_list>
#include <limits>

#include "comm/comm.hpp"
#include "common/format.hpp"
#include "common/jobctrl.hpp"
#include "common/log.hpp"
#include "common/sighdl.hpp"
#include "common/utils.hpp"
#include "common/utils_error.hpp"
#include "common/vork.hpp"
#include "io/file.hpp"
#include "io/mesh_format.hpp"
#include "mesh/hex.hpp"
#include "mesh/mesh.hpp"
#include "mesh/mesh_conn_dist.hpp"

namespace vork {

void tarvek_print_usage() {
  std::printf(" Usage: ./tarvek input.vmsh output.vmsh \"(1,2),(3,4)\" [--tol=value]\n");
  std::printf(" The pair specification accepts any delimiter mix, e.g. \"(1,2),(3,4)\" or \"1:2 3:4\".\n");
  std::fflush(stdout);
}

namespace {

// A real number in free form: the first item of the text; no item or no number is false.
bool read_tol(const std::string& text, double& out) {
  return read_real_free(text, out);
}

}  // namespace

void tarvek_parse_args(const std::vector<std::string>& argv, tarvek_args_t& args) {
  // Arguments are taken whole: cutting them would read or write another path or drop pairs.
  args.input = argv[1];
  args.output = argv[2];
  // The file layer keeps names of at most FILE_NAME_LEN characters: a longer one would be cut
  // to another path, so it stops here.
  for (const std::string* name : {&args.input, &args.output})
    if (name->size() > FILE_NAME_LEN)
      vork_error("File name longer than " + std::to_string(FILE_NAME_LEN) +
                 " characters: " + *name);
  for (size_t i = 3; i < argv.size(); ++i) {
    const std::string a(trim_trailing(argv[i]));
    if (a.rfind("--tol=", 0) == 0) {
      if (!read_tol(a.substr(6), args.tol)) vork_error("Invalid value passed to --tol=");
      args.tol_given = true;
    } else if (a == "--tol") {
      if (i + 1 >= argv.size()) vork_error("Missing value after --tol");
      if (!read_tol(argv[++i], args.tol)) vork_error("Invalid value passed after --tol");
      args.tol_given = true;
    } else if (a.rfind("--", 0) == 0) {
      vork_error("Unknown option: " + a);
    } else {
      if (!args.pair_spec.empty()) args.pair_spec += " ";
      args.pair_spec += a;
    }
  }
}

void parse_pair_spec(const std::string& spec, std::vector<int32_t>& zone_a,
                     std::vector<int32_t>& zone_b) {
  std::vector<int32_t> numbers;
  size_t i = 0;
  while (i < spec.size()) {
    if (spec[i] < '0' || spec[i] > '9') {
      ++i;
      continue;
    }
    int64_t v = 0;
    bool overflow = false;
    for (; i < spec.size() && spec[i] >= '0' && spec[i] <= '9'; ++i) {
      v = v * 10 + (spec[i] - '0');
      if (v > std::numeric_limits<int32_t>::max()) overflow = true, v = 0;
    }
    if (overflow) vork_error("Could not parse periodic zone pairs");
    numbers.push_back(static_cast<int32_t>(v));
  }
  if (numbers.empty() || numbers.size() % 2 != 0) vork_error("Could not parse periodic zone pairs");
  zone_a.clear();
  zone_b.clear();
  for (size_t k = 0; k < numbers.size(); k += 2) {
    zone_a.push_back(numbers[k]);
    zone_b.push_back(numbers[k + 1]);
  }
}

double default_tolerance(const mesh_t& mesh) {
  const double H = std::numeric_limits<double>::max();
  double lo[3] = {H, H, H}, hi[3] = {-H, -H, -H};
  for (int32_t i = 0; i < mesh.mpts; ++i) {
    const point_t& p = mesh.points[static_cast<size_t>(i)];
    for (int k = 0; k < 3; ++k) {
      lo[k] = std::min(lo[k], p.x[static_cast<size_t>(k)]);
      hi[k] = std::max(hi[k], p.x[static_cast<size_t>(k)]);
    }
  }
  const double diag = tarvek_norm(hi[0] - lo[0], hi[1] - lo[1], hi[2] - lo[2]);
  return 1e-8 * std::max(1.0, diag);
}

saved_labels_t save_mesh_labels(const mesh_t& mesh) {
  saved_labels_t s;
  for (int32_t z = 0; z < NUM_LABELED_ZONES; ++z) {
    const facet_zone_t& zone = mesh.labeled_zones[static_cast<size_t>(z)];
    for (int32_t j = 0; j < zone.size; ++j) {
      s.facets[static_cast<size_t>(z)].push_back(zone.facet_el[static_cast<size_t>(j)].x[0]);
      s.elements[static_cast<size_t>(z)].push_back(zone.facet_el[static_cast<size_t>(j)].x[1]);
    }
  }
  return s;
}

namespace {

struct saved_periodic_t {
  std::vector<tuple_i4_t> facet_el, p_facet_el;
  std::vector<tuple4_i4_t> p_ids, org_ids;
};

// The output is written to a temporary file beside it and moved into place only when complete,
// so no failure leaves a partial or missing output and a longer old file is replaced whole.
// Whatever ends the run before that (an error, an interrupt at a check, by its grace or a
// second one) removes the temporary and says that nothing was written.
int32_t temporary_slot = -1;

// Holds the signals that end the run across the output's move into place, so that none
// removes the temporary under its new name or says nothing was written once it is there.
class ends_held_t {
 public:
  ends_held_t() {
    sigset_t ends;
    sigemptyset(&ends);
    for (const int sig : {SIGINT, SIGTERM, SIGHUP, SIGALRM}) sigaddset(&ends, sig);
    pthread_sigmask(SIG_BLOCK, &ends, &before_);
  }
  ~ends_held_t() { pthread_sigmask(SIG_SETMASK, &before_, nullptr); }
  ends_held_t(const ends_held_t&) = delete;
  ends_held_t& operator=(const ends_held_t&) = delete;

 private:
  sigset_t before_;
};

// The id every element vertex had in the input's vertex records, before the input's own
// periodic joins; the mesh is left joined as read.
std::vector<int32_t> unjoined_vertex_ids(mesh_t& mesh) {
  mesh.reset_periodic_ids();  // restores the initial ids, keeping the joined ones in p_ids
  std::vector<int32_t> ids(static_cast<size_t>(8) * static_cast<size_t>(mesh.nelv), 0);
  for (int32_t e = 0; e < mesh.nelv; ++e) {
    const element_t* el = mesh.elements[static_cast<size_t>(e)].e.get();
    if (el == nullptr) continue;
    for (int v = 0; v < el->npts() && v < 8; ++v)
      ids[static_cast<size_t>(8 * e + v)] = el->point(v)->id();
  }
  for (int32_t i = 0; i < mesh.periodic.size; ++i) {
    const tuple_i4_t& fe = mesh.periodic.facet_el[static_cast<size_t>(i)];
    const tuple_i4_t& p = mesh.periodic.p_facet_el[static_cast<size_t>(i)];
    mesh.apply_periodic_facet(fe.x[0], fe.x[1], p.x[0], p.x[1], mesh.periodic.p_ids[static_cast<size_t>(i)]);
  }
  return ids;
}

}  // namespace

int tarvek_make_periodic(mesh_t& mesh, const std::vector<int32_t>& zone_a,
                         const std::vector<int32_t>& zone_b, double tol,
                         std::string_view mesh_file) {
  const saved_labels_t labels = save_mesh_labels(mesh);
  saved_periodic_t old;
  old.facet_el = mesh.periodic.facet_el;
  old.p_facet_el = mesh.periodic.p_facet_el;
  old.p_ids = mesh.periodic.p_ids;
  old.org_ids = mesh.periodic.org_ids;
  const std::vector<int32_t> unjoined = unjoined_vertex_ids(mesh);

  const auto pair_text = [&](size_t p) {
    std::string t = "(";
    t.append(std::to_string(zone_a[p])).append(",").append(std::to_string(zone_b[p]));
    return t + ")";
  };
  for (size_t p = 0; p < zone_a.size(); ++p) {
    if (zone_a[p] < 1 || zone_a[p] > 20 || zone_b[p] < 1 || zone_b[p] > 20)
      vork_error("Zone indices must be in [1,20]");
    if (zone_a[p] == zone_b[p]) vork_error("Periodic zone pair labels must be distinct");
    // A zone of two pairs (a pair given twice among them) would make its facets periodic
    // twice over: every periodic record written twice, or to two partners.
    for (size_t q = 0; q < p; ++q)
      for (const int32_t z : {zone_a[p], zone_b[p]})
        if (z == zone_a[q] || z == zone_b[q])
          vork_error("Periodic zone pairs " + pair_text(q) + " and " + pair_text(p) +
                     " both name zone " + std::to_string(z) +
                     ": give each zone in one pair only");
  }

  auto in_pairs = [&](int32_t z) {
    for (size_t p = 0; p < zone_a.size(); ++p)
      if (zone_a[p] == z || zone_b[p] == z) return true;
    return false;
  };
  mesh.periodic.free();
  mesh.periodic.init(mesh.nelv);
  for (auto& zone : mesh.labeled_zones) {
    zone.free();
    zone.init(mesh.nelv);
  }
  std::fill(mesh.facet_type.begin(), mesh.facet_type.end(), int16_t{0});
  for (size_t i = 0; i < old.facet_el.size(); ++i)
    mesh.periodic.add_facet(old.facet_el[i].x[0], old.facet_el[i].x[1], old.p_facet_el[i].x[0],
                            old.p_facet_el[i].x[1], old.p_ids[i], old.org_ids[i]);
  for (int32_t z = 1; z <= NUM_LABELED_ZONES; ++z) {
    if (in_pairs(z)) continue;
    const auto& f = labels.facets[static_cast<size_t>(z - 1)];
    const auto& e = labels.elements[static_cast<size_t>(z - 1)];
    for (size_t j = 0; j < f.size(); ++j) mesh.mark_labeled_facet(f[j], e[j], z);
  }

  std::vector<std::array<double, 3>> offsets;
  for (size_t p = 0; p < zone_a.size(); ++p)
    offsets.push_back(pair_zones(mesh, zone_a[p], zone_b[p], labels, tol, unjoined, mesh_file));
  // The mesh records which zones are periodic now, so a condition on one can say so.
  for (int32_t z = 1; z <= NUM_LABELED_ZONES; ++z)
    if (in_pairs(z)) mesh.periodic_labels[static_cast<size_t>(z - 1)] = true;

  mesh.periodic.finalize();
  for (auto& zone : mesh.labeled_zones) zone.finalize();

  // A pair across two element layers joins a vertex to two images of the next, which lie its
  // offset apart: the pair whose offset (either way) is nearest that shift.
  const mesh_edge_clash_t clash = mesh_local_edge_clash(mesh);
  if (clash.ids[0] == 0) return -1;
  int nearest = -1;
  double best = std::numeric_limits<double>::infinity();
  for (size_t p = 0; p < offsets.size(); ++p) {
    const std::array<double, 3>& o = offsets[p];
    const std::array<double, 3>& s = clash.shift;
    const double d = std::min(tarvek_norm(s[0] - o[0], s[1] - o[1], s[2] - o[2]),
                              tarvek_norm(s[0] + o[0], s[1] + o[1], s[2] + o[2]));
    if (d < best) {
      best = d;
      nearest = static_cast<int>(p);
    }
  }
  return nearest;
}

int tarvek_main(const std::vector<std::string>& argv) {
  if (argv.size() < 4) {  // fewer than three arguments
    tarvek_print_usage();
    return 0;
  }
  tarvek_args_t args;
  tarvek_parse_args(argv, args);
  if (args.pair_spec.find_first_not_of(' ') == std::string::npos) {
    tarvek_print_usage();
    vork_error("Missing periodic zone pair specification");
  }
  std::vector<int32_t> zone_a, zone_b;
  parse_pair_spec(args.pair_spec, zone_a, zone_b);

  vork_init();
  if (pe_size != 1) vork_error("tarvek currently supports serial execution only");

  // Both names are judged before any work: a name no mesh format takes writes nothing.
  file_check_mesh_format(args.input, false, "the input file");
  file_check_mesh_format(args.output, true, "the output file");
  // Written beside the output under a name with the same suffix, then moved into place; an
  // interrupt from here on says that nothing was written (and removes the file once it is there).
  namespace fs = std::filesystem;
  const fs::path out_path(args.output);
  const fs::path dir = out_path.has_parent_path() ? out_path.parent_path() : fs::path(".");
  const fs::path tmp =
      dir / (".tarvek-" + std::to_string(::getpid()) + "-" + out_path.filename().string());
  temporary_slot =
      jobctrl_remove_at_end(tmp.string(), "Nothing was written to " + args.output + "\n");
  mesh_t mesh;
  {
    file_t in;
    in.init(args.input);
    in.read(mesh);
  }
  const double tol = args.tol_given ? args.tol : default_tolerance(mesh);
  const int two_layers = tarvek_make_periodic(mesh, zone_a, zone_b, tol, args.input);
  if (pe_rank == 0) {
    std::printf("Matching tolerance: %s\n", fmt_sci(tol, 12, 4).c_str());
    std::fflush(stdout);
  }
  // The file keeps the pair only as a vmsh file; vork reads it, then stops at its first space
  // beyond the vertices.
  if (two_layers >= 0 && file_format_suffix(args.output) == "vmsh")
    vork_log.warning("Periodic zones " + std::to_string(zone_a[static_cast<size_t>(two_layers)]) +
                     " <-> " + std::to_string(zone_b[static_cast<size_t>(two_layers)]) +
                     " are two element layers apart: " +
                     args.output + " holds a mesh that vork stops on at a polynomial order " +
                     "above 1 (\"a periodic direction needs one, or at least three, element " +
                     "layers\"); mesh that direction with one layer, or with three or more");


  std::error_code ec;
  if (!fs::is_directory(dir, ec)) vork_error("Cannot write the output file " + args.output);
  if (tmp.string().size() > FILE_NAME_LEN)
    vork_error("Cannot write the output file " + args.output + ": name too long");
  // The re2 writer writes the elements alone: what this run made would be lost.
  if (trim_trailing(filename_suffix(args.output)) == "re2")
    vork_log.warning("An re2 file keeps no labeled zones and no periodic pairs: " + args.output +
                     " holds the elements only, without the pairs made here; name the output "
                     ".vmsh to keep them");
  auto previous = set_fatal_handler(
      [](const std::string&, const std::string&) { sighdl_remove_temporaries(); });
  // An interrupt while the mesh was read or matched ends the run here, before any writing.
  jobctrl_end_if_interrupted();
  {
    file_t out;
    out.init(tmp.string());
    out.write(mesh);
  }
  {
    const ends_held_t held;
    // One during the write ends the run without its output.
    jobctrl_end_if_interrupted();
    fs::rename(tmp, out_path, ec);
    if (ec) vork_error("Cannot write the output file " + args.output + ": " + ec.message());
    jobctrl_keep(temporary_slot);
    temporary_slot = -1;
  }
  set_fatal_handler(std::move(previous));
  // The writer's own line names the temporary file.
  vork_log.message("Wrote the mesh to " + args.output);

  mesh.free();
  vork_finalize();
  return 0;
}

}  // namespace vork
