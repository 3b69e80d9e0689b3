#pragma once
// The mesh tool's command line and run: read a mesh, turn pairs of labeled zones into periodic
// zones, write the mesh.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "tools/pair_zones.hpp"

namespace vork {

class mesh_t;

struct tarvek_args_t {
  std::string input;
  std::string output;
  std::string pair_spec;  // pair text of every argument that is not an option, blank-joined
  double tol = 0.0;
  bool tol_given = false;
};

/// The two usage lines on standard output.
void tarvek_print_usage();
/// Reads arguments 3 onward (argv[3..]) into `args`; argument errors stop the run, and so
/// does an input or output name longer than the file layer keeps (FILE_NAME_LEN).
void tarvek_parse_args(const std::vector<std::string>& argv, tarvek_args_t& args);
/// Pair text -> zone pairs; "Could not parse periodic zone pairs" when it holds no numbers, an
/// odd count, or a number beyond the 4-byte range.
void parse_pair_spec(const std::string& spec, std::vector<int32_t>& zone_a,
                     std::vector<int32_t>& zone_b);
/// 1e-8 times the bounding-box diagonal of the mesh's points, never below 1e-8.
double default_tolerance(const mesh_t& mesh);
/// Labeled zones of the mesh as read.
saved_labels_t save_mesh_labels(const mesh_t& mesh);
/// Turns the pairs of labeled zones of a finalized mesh into periodic facets: validates the
/// pairs, rebuilds the zones (periodic facets of the input first, zones in no pair kept),
/// matches each pair in order and finalizes the zones. Messages name `mesh_file` when given;
/// a zone named in two pairs (a pair given twice among them) stops. Returns the position of a
/// pair whose zones lie two element layers apart (a vertex joined to two images of the next,
/// which a space beyond the vertices cannot number), or -1.
int tarvek_make_periodic(mesh_t& mesh, const std::vector<int32_t>& zone_a,
                         const std::vector<int32_t>& zone_b, double tol,
                         std::string_view mesh_file = {});
/// The whole program on the command line `argv` (argv[0] the program); returns the status.
int tarvek_main(const std::vector<std::string>& argv);

}  // namespace vork
