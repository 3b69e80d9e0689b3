#pragma once
// Which file suffixes read and write a mesh, and the stop on a mesh file named otherwise.
#include <string_view>

namespace vork {

/// Stops unless the suffix of `fname` names a format that reads a mesh (vmsh, re2, rea), or
/// with `written` one that writes one (vmsh, re2, vtk), saying which those are: an unknown
/// suffix with the file front end's words, "Unknown file format: "msh": a mesh is read from a
/// .vmsh, .re2 or .rea file", another format's with its own ("No mesh is read from a "fld"
/// file: ..."). `role` ("the output file"), when given, names the file in the stop with its
/// name as given: "Unknown file format: "" (the output file ""): ...". The same on every rank.
void file_check_mesh_format(std::string_view fname, bool written = false,
                            std::string_view role = "");

}  // namespace vork
