#pragma once
// The companion file of a checkpoint ("fluid00003.state" beside "fluid00003.chkp"): what a
// restart needs that the checkpoint's fixed layout has no place for, namely the exact step
// count and the parts the record carries (chkp_carried_t: the running means of every
// statistics component with their accumulated times and last-sample times, the variable time
// step's controller state). Native byte order:
//   char[8] "VORKSTAT", int32 version (1), int32 part count, int64 bytes of this header,
//   real64 time, real64 tlag[10], real64 dtlag[10], int64 step count,
//   per part: int32 key length, the key, int32 real count, int32 int count, int32 field
//   count, per field (int32 values per element, int32 global elements), the reals, the ints
//   (int64 each);
// then the fields of every part in that order, each in global element order (any rank count
// reads it). The time and the lags tie the file to its checkpoint: a companion whose time or
// lags differ from the checkpoint's belongs to another one and is not used.
#include <string>

namespace vork {

class chkp_t;

/// The companion of the checkpoint `chkp_name`: its suffix replaced by "state" (appended when
/// it has none).
std::string chkp_state_name(const std::string& chkp_name);

/// Writes the companion of the checkpoint `chkp_name` of time t from the record's step count
/// and carried parts, under a temporary name renamed when complete (as checkpoints are).
/// Nothing when the record has no step count (a record outside a case). Collective.
void chkp_state_write(const chkp_t& c, const std::string& chkp_name, double t);

/// Reads the companion of the checkpoint `chkp_name`, just read into `c`: the step count into
/// `c.restored_tstep` and every carried part it holds, of the same key and sizes, into that
/// part (`restored` true); distributed parts only when `fields_readable` (the checkpoint is of
/// the case's mesh). A missing, damaged or foreign companion restores nothing. Returns "" when
/// the file was used, else why not (for a warning). Collective.
std::string chkp_state_read(chkp_t& c, const std::string& chkp_name, bool fields_readable);

}  // namespace vork
