// Bounds-checked lookup in a fixed table.
#pragma once

#include <cstddef>

template <class T, size_t N, class F>
T TableAt(const T (&table)[N], long long index, F fallback) {
    return index >= 0 && static_cast<unsigned long long>(index) < N ? table[index] : T(fallback);
}
