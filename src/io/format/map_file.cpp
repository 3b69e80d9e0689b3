#include "io/format/map_file.hpp"

#include <cstdio>
#include <fstream>
#include <span>

#include "comm/comm.hpp"
#include "common/utils_error.hpp"
#include "io/format/free_format.hpp"
#include "io/format/map.hpp"

namespace vork {

void map_file_t::read(data_ref_t data) {
  check_exists();
  map_t* map = data.get<map_t>();
  // A map whose arrays do not match its counts cannot be filled.
  if (map == nullptr || map->nel < 0 || map->nlv < 0 ||
      map->imap.size() != static_cast<std::size_t>(map->nel) ||
      map->vertex.size() != static_cast<std::size_t>(map->nel) * static_cast<std::size_t>(map->nlv))
    vork_error("Invalid output data");

  const std::string name = get_fname();
  std::ifstream in(name);
  if (pe_rank == 0) {
    std::fputs((" Reading NEKTON map file " + name + "\n").c_str(), stdout);
    std::fflush(stdout);
  }
  if (!in) vork_error("Error while reading " + name);

  free_format_reader_t rd(in);
  // The header's first two values are kept for the mesh readers' checks.
  bool ok = rd.read(map->file_nel, map->file_nids);
  const auto nlv = static_cast<std::size_t>(map->nlv);
  for (std::size_t e = 0; ok && e < static_cast<std::size_t>(map->nel); ++e)
    ok = rd.read(map->imap[e], std::span<int32_t>(map->vertex.data() + e * nlv, nlv));
  if (!ok) vork_error("Error while reading " + name + rd.where());
}

void map_file_t::write(data_ref_t, std::optional<double>) { vork_error("Not implemented yet!"); }

}  // namespace vork
