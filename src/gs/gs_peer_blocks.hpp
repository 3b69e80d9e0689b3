#pragma once
// The per-peer value blocks that the MPI exchanges of gather-scatter send and receive, shared
// by the point-to-point and the neighbourhood backend so that both pack and combine alike.
//
// Peer i's block starts at ncomp*starts[i] and holds ncomp*counts[i] values, component after
// component: value j of component c at ncomp*starts[i] + c*counts[i] + j. The exchange
// buffer u holds component c of shared point k at u[c*n + k].
#include <algorithm>
#include <cstdint>
#include <limits>
#include <vector>

#include "adt/stack.hpp"
#include "gs/gs_ops.hpp"

namespace vork::gs_peer {

/// counts[i] = number of points listed for ranks[i], starts[i] = the points before it;
/// returns the total.
inline int32_t block_layout(const std::vector<int32_t>& ranks,
                            const std::vector<stack_i4_t>& points, int32_t* counts,
                            int32_t* starts) {
  int32_t total = 0;
  for (size_t i = 0; i < ranks.size(); ++i) {
    counts[i] = points[static_cast<size_t>(ranks[i])].size();
    starts[i] = total;
    total += counts[i];
  }
  return total;
}

/// Sizes the value buffers for s values out and r in, with one and with three components,
/// each at least one value so that a rank without peers still hands MPI valid buffers.
inline void size_value_buffers(int32_t s, int32_t r, std::vector<double>& send_values,
                               std::vector<double>& recv_values,
                               std::vector<double>& send_values3,
                               std::vector<double>& recv_values3) {
  auto at_least_one = [](int32_t k) { return static_cast<size_t>(k > 0 ? k : 1); };
  send_values.assign(at_least_one(s), 0.0);
  recv_values.assign(at_least_one(r), 0.0);
  send_values3.assign(at_least_one(3 * s), 0.0);
  recv_values3.assign(at_least_one(3 * r), 0.0);
}

/// Copies the listed points of u, component by component, into one peer's block.
inline void pack(double* block, const double* u, int32_t n, int32_t ncomp, const int32_t* list,
                 int32_t count) {
  for (int32_t c = 0; c < ncomp; ++c) {
    const double* uc = u + static_cast<int64_t>(c) * n;
    double* bc = block + static_cast<int64_t>(c) * count;
    for (int32_t j = 0; j < count; ++j) bc[j] = uc[list[j]];
  }
}

/// The neutral value of OP: combined with it, every value comes out unchanged, bit for bit
/// (-0 for the sum, so that a sum of negative zeros stays negative).
template <int32_t OP>
constexpr double neutral() {
  if constexpr (OP == GS_OP_ADD) {
    return -0.0;
  } else if constexpr (OP == GS_OP_MUL) {
    return 1.0;
  } else if constexpr (OP == GS_OP_MIN) {
    return std::numeric_limits<double>::infinity();
  } else {
    return -std::numeric_limits<double>::infinity();
  }
}

/// Combines one received block into the listed points of u: u = w (+) v with w the value
/// held and v the value received.
template <int32_t OP>
inline void combine_block(double* u, int32_t n, int32_t ncomp, const double* block,
                          const int32_t* list, int32_t count) {
  for (int32_t c = 0; c < ncomp; ++c) {
    double* uc = u + static_cast<int64_t>(c) * n;
    const double* bc = block + static_cast<int64_t>(c) * count;
    for (int32_t j = 0; j < count; ++j) uc[list[j]] = gs_combine<OP>(uc[list[j]], bc[j]);
  }
}

/// The order in which a rank combines its own values of the shared points with the blocks
/// it received: the values of all holders of a point by ascending rank, its own in its
/// place. Every holder of a point receives the values of all the others, so every copy of
/// the point is combined in one order and holds the same bits; sums and products of three
/// or more ranks would otherwise differ in their last bits from copy to copy, and a minimum
/// or maximum in the sign of a zero or where a NaN meets a number.
///
/// A rank's own values of the points that a lower rank also holds are set aside, the lower
/// blocks are combined into a neutral start, then the own values, then the higher blocks.
/// The lowest holder of a point starts from its own value; so, in effect, does each of two
/// holders of a sum or product (a + b equals b + a), and results on two ranks keep their
/// bits. Everything is sized in init; combine allocates nothing.
class combine_order_t {
public:
  /// From the receive ranks (any order), their point lists and this rank's number. A peer
  /// with this rank's own number counts as a higher one.
  void init(const std::vector<int32_t>& ranks, const std::vector<stack_i4_t>& points,
            int32_t self) {
    order_.resize(ranks.size());
    for (size_t i = 0; i < ranks.size(); ++i) order_[i] = static_cast<int32_t>(i);
    std::sort(order_.begin(), order_.end(), [&](int32_t a, int32_t b) {
      return ranks[static_cast<size_t>(a)] < ranks[static_cast<size_t>(b)] ||
             (ranks[static_cast<size_t>(a)] == ranks[static_cast<size_t>(b)] && a < b);
    });
    lower_ = 0;
    while (lower_ < order_.size() && ranks[static_cast<size_t>(order_[lower_])] < self) ++lower_;
    // The points of the lower blocks, each once, in the order first met.
    int32_t top = -1;
    for (size_t k = 0; k < lower_; ++k) {
      const stack_i4_t& st = points[static_cast<size_t>(ranks[static_cast<size_t>(order_[k])])];
      for (int32_t j = 0; j < st.size(); ++j) top = std::max(top, st.data()[j]);
    }
    std::vector<char> seen(static_cast<size_t>(top + 1), 0);
    lower_points_.clear();
    for (size_t k = 0; k < lower_; ++k) {
      const stack_i4_t& st = points[static_cast<size_t>(ranks[static_cast<size_t>(order_[k])])];
      for (int32_t j = 0; j < st.size(); ++j) {
        const int32_t s = st.data()[j];
        if (!seen[static_cast<size_t>(s)]) {
          seen[static_cast<size_t>(s)] = 1;
          lower_points_.push_back(s);
        }
      }
    }
    held_.assign(3 * lower_points_.size(), 0.0);
  }

  void free() {
    std::vector<int32_t>().swap(order_);
    std::vector<int32_t>().swap(lower_points_);
    std::vector<double>().swap(held_);
    lower_ = 0;
  }

  /// Combines the received blocks (peer i's at ncomp*starts[i], for the ranks and lists
  /// given to init) with u's own values, for ncomp (at most 3) components. False, touching
  /// nothing, for an op outside 1 to 4 when there is a block to combine.
  bool combine(double* u, int32_t n, int32_t ncomp, const double* buf, const int32_t* counts,
               const int32_t* starts, const std::vector<int32_t>& ranks,
               const std::vector<stack_i4_t>& points, int32_t op) {
    if (order_.empty()) return true;
    return gs_with_op(op, [&](auto o) {
      constexpr int32_t OP = o.value;
      auto block = [&](size_t k) {
        const size_t i = static_cast<size_t>(order_[k]);
        combine_block<OP>(u, n, ncomp, buf + static_cast<int64_t>(ncomp) * starts[i],
                          points[static_cast<size_t>(ranks[i])].data(), counts[i]);
      };
      const size_t nl = lower_points_.size();
      for (int32_t c = 0; c < ncomp; ++c) {
        double* uc = u + static_cast<int64_t>(c) * n;
        double* hc = held_.data() + c * nl;
        for (size_t i = 0; i < nl; ++i) {
          hc[i] = uc[lower_points_[i]];
          uc[lower_points_[i]] = neutral<OP>();
        }
      }
      for (size_t k = 0; k < lower_; ++k) block(k);
      for (int32_t c = 0; c < ncomp; ++c) {
        double* uc = u + static_cast<int64_t>(c) * n;
        const double* hc = held_.data() + c * nl;
        for (size_t i = 0; i < nl; ++i)
          uc[lower_points_[i]] = gs_combine<OP>(uc[lower_points_[i]], hc[i]);
      }
      for (size_t k = lower_; k < order_.size(); ++k) block(k);
    });
  }

  /// Receive positions in combination order (ascending rank).
  const std::vector<int32_t>& order() const { return order_; }

private:
  std::vector<int32_t> order_;
  size_t lower_ = 0;
  std::vector<int32_t> lower_points_;
  std::vector<double> held_;
};

}  // namespace vork::gs_peer
