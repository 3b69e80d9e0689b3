#pragma once
// A gather-scatter communication backend that passes every exchange on to the real one and
// counts the completed ones (single- and multi-component), for tests of how many exchanges
// an operation makes on each rank.
#include <memory>

#include "gs/gather_scatter.hpp"
#include "gs/gs_comm.hpp"

namespace vork::test {

struct counting_comm_t final : gs_comm_t {
  std::unique_ptr<gs_comm_t> inner;
  int waits = 0;
  explicit counting_comm_t(std::unique_ptr<gs_comm_t> c) : inner(std::move(c)) {
    supports_vector = inner->supports_vector;
  }
  void free() override { inner->free(); }
  void init(stack_i4_t& s, stack_i4_t& r) override { inner->init(s, r); }
  void nbsend(double* u, int32_t n, int32_t tag, void* dep, void* strm) override {
    inner->nbsend(u, n, tag, dep, strm);
  }
  void nbrecv(int32_t tag) override { inner->nbrecv(tag); }
  void nbwait(double* u, int32_t n, int32_t op, void* strm) override {
    ++waits;
    inner->nbwait(u, n, op, strm);
  }
  void nbsend_vec(double* u, int32_t n, int32_t ncomp, int32_t tag, void* dep,
                  void* strm) override {
    inner->nbsend_vec(u, n, ncomp, tag, dep, strm);
  }
  void nbrecv_vec(int32_t tag, int32_t ncomp) override { inner->nbrecv_vec(tag, ncomp); }
  void nbwait_vec(double* u, int32_t n, int32_t ncomp, int32_t op, void* strm) override {
    ++waits;
    inner->nbwait_vec(u, n, ncomp, op, strm);
  }
};

/// Puts a counting backend in front of gs's own; the reference lives as long as gs keeps it.
inline counting_comm_t& count_exchanges(gs_t& gs) {
  auto c = std::make_unique<counting_comm_t>(std::move(gs.comm));
  counting_comm_t& ref = *c;
  gs.comm = std::move(c);
  return ref;
}

}  // namespace vork::test
