/*
 * Matches a mesh file name's suffix against the list for its direction, reading or writing, and
 * returns silently on a hit; otherwise it assembles one message and stops.
 */
#include "io/mesh_format.hpp"

#include <algorithm>
#include <iterator>
#include <string>

#include "common/utils_error.hpp"
#include "io/file.hpp"

namespace vork {

void file_check_mesh_format(std::string_view fname, bool written, std::string_view role) {
  static constexpr std::string_view read[] = {"vmsh", "re2", "rea"};
  static constexpr std::string_view write[] = {"vmsh", "re2", "vtk"};
  const std::string suffix = file_format_suffix(fname);
  // Both arrays need the same length: the reference then keeps the array type that std::begin and
  // std::end require, and the message below indexes exactly three entries.
  const auto& formats = written ? write : read;
  if (std::find(std::begin(formats), std::end(formats), suffix) != std::end(formats)) return;
  std::string msg = !file_format_known(suffix) ? "Unknown file format: \"" + suffix + "\""
                    : written ? "No mesh is written to a \"" + suffix + "\" file"
                              : "No mesh is read from a \"" + suffix + "\" file";
  // Without a role the message leaves out the file name too.
  if (!role.empty()) msg += " (" + std::string(role) + " \"" + std::string(fname) + "\")";
  msg += written ? ": a mesh is written to a ." : ": a mesh is read from a .";
  msg.append(formats[0]).append(", .").append(formats[1]).append(" or .").append(formats[2]);
  msg += " file";
  vork_error(msg);
}

}  // namespace vork
