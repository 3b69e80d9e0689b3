#pragma once
// Crystal router: delivers variable-length records of 8-byte integers to destination ranks
// of vork_comm chosen freely by each sender, in about log2(P) pairwise exchange stages by
// recursive halving of the rank range. A record is: destination rank, payload length L,
// then L payload words; records lie back to back.
#include <cstdint>
#include <span>
#include <vector>

#include "adt/stack.hpp"

namespace vork {

/// Pushes the destination, the payload length and the payload words onto `s`.
void crystal_router_pack(stack_i8_t& s, int32_t dest, std::span<const int64_t> payload);

/// Delivers every record of a[0..n) to its destination rank. On return `a` holds exactly
/// the records addressed to this rank (from every rank, this one included), each whole, and
/// n is their total length in words. Collective over vork_comm: every rank calls it, also
/// with n = 0. Stops on every rank, before any exchange, when any rank holds a record with a
/// destination outside the communicator or a malformed record.
void crystal_router_transfer(std::vector<int64_t>& a, int32_t& n);

/// Walks the records of a[0..n) and checks each is whole and addressed to a rank of
/// vork_comm, then agrees on the outcome with one all-reduce, so that either every rank
/// goes on or every rank stops: a rank with a fault of its own reports it, the others the
/// worst fault found anywhere. Collective over vork_comm.
void cr_check_dest(const std::vector<int64_t>& a, int32_t n);

}  // namespace vork
