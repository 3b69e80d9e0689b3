#pragma once
// A two-dimensional nek5000 mesh extruded to one layer of hexahedra periodic in z, written as
// an re2 file with the map file beside it: the flow past a cylinder of ext_cyl.rea as a
// three-dimensional case, with the vertices its map joins kept as the file has them.
#include <string>

namespace vork::test {

struct extrude_options {
  double lz = 1.0;  // the layer's height: z from 0 to lz
  // Every vertex takes the coordinates of the first appearance of its vertex (its map id,
  // within 1e-4), and no map is written: the mesh mended by hand, joined by coordinates.
  bool snap = false;
};

/// Reads the 2-D rea file `rea` with the map file beside it and writes `re2` (and, unless
/// snapped, its map: same name, suffix "map"): element e of the 2-D mesh becomes element e,
/// its corners at z = 0 then at z = lz. File faces 1 to 4 keep the 2-D mesh's labeled zones
/// (as explicit labels, so their numbers stay) and periodic pairs; faces 5 and 6 of every
/// element are a periodic pair of the element with itself. Curved sides become the same
/// curve on the bottom and top edges. Map ids: the 2-D map's at z = 0, shifted by its id
/// count at z = lz. Collective over vork_comm; rank 0 reads and writes.
void extrude_nek_z(const std::string& rea, const std::string& re2, extrude_options opt = {});

}  // namespace vork::test
