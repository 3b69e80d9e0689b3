// Sorting and reordering of index lists. The sort is a heap sort written step by step as
// designed, not std::sort: the order it gives equal values, recorded in ind, feeds numberings
// elsewhere and must not change.
#include <utility>
#include <vector>

#include "math/math.hpp"

namespace vork {

namespace {

// Heap sort, ascending. Works on 1-based positions internally (A(k) is a[k-1]); ind is handed
// out with positions from 0.
template <typename T>
void heap_sort(T* a, int32_t* ind, int32_t n) {
  for (int32_t i = 0; i < n; ++i) ind[i] = i;
  if (n < 2) return;
  auto A = [a](int32_t k) -> T& { return a[k - 1]; };
  auto I = [ind](int32_t k) -> int32_t& { return ind[k - 1]; };
  int32_t l = n / 2 + 1;
  int32_t r = n;
  for (;;) {
    T t;
    int32_t ti;
    if (l > 1) {
      l = l - 1;
      t = A(l);
      ti = I(l);
    } else {
      t = A(r);
      ti = I(r);
      A(r) = A(1);
      I(r) = I(1);
      if (r == 2) {
        A(1) = t;
        I(1) = ti;
        return;
      }
      r = r - 1;
    }
    int32_t i = l;
    int64_t j = 2 * static_cast<int64_t>(l);  // 2j may pass the 4-byte range for large n
    while (j <= r) {
      if (j < r && A(static_cast<int32_t>(j)) < A(static_cast<int32_t>(j + 1))) j = j + 1;
      const int32_t jj = static_cast<int32_t>(j);
      if (t < A(jj)) {
        A(i) = A(jj);
        I(i) = I(jj);
        i = static_cast<int32_t>(j);
        j = 2 * j;
      } else {
        break;
      }
    }
    A(i) = t;
    I(i) = ti;
  }
}

template <typename T>
void permute(T* a, const int32_t* ind, int32_t n) {
  if (n < 1) return;
  const std::vector<T> old(a, a + n);
  for (int32_t i = 0; i < n; ++i) a[i] = old[ind[i]];
}

template <typename T>
void unsort(T* a, const int32_t* ind, int32_t n) {
  if (n < 1) return;
  const std::vector<T> old(a, a + n);
  for (int32_t i = 0; i < n; ++i) a[ind[i]] = old[i];
}

template <typename T>
void reverse(T* a, int32_t* ind, int32_t n) {
  for (int32_t i = 0, j = n - 1; i < j; ++i, --j) {
    std::swap(a[i], a[j]);
    std::swap(ind[i], ind[j]);
  }
}

}  // namespace

void sort_i4(int32_t* a, int32_t* ind, int32_t n) { heap_sort(a, ind, n); }
void sort_r8(double* a, int32_t* ind, int32_t n) { heap_sort(a, ind, n); }
void sort_i8(int64_t* a, int32_t* ind, int32_t n) { heap_sort(a, ind, n); }
void permute_i4(int32_t* a, const int32_t* ind, int32_t n) { permute(a, ind, n); }
void permute_r8(double* a, const int32_t* ind, int32_t n) { permute(a, ind, n); }
void unsort_i4(int32_t* a, const int32_t* ind, int32_t n) { unsort(a, ind, n); }
void unsort_r8(double* a, const int32_t* ind, int32_t n) { unsort(a, ind, n); }
void reverse_i4(int32_t* a, int32_t* ind, int32_t n) { reverse(a, ind, n); }
void reverse_r8(double* a, int32_t* ind, int32_t n) { reverse(a, ind, n); }

}  // namespace vork
