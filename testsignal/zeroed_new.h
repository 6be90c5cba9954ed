// Objects handed out by the library: allocated, set to zero, then constructed; NULL when
// memory runs out. They end with `delete this` in their Release.
#pragma once

#include <cstring>
#include <new>

template <class T>
T* NewZeroed() {
    void* p = ::operator new(sizeof(T), std::nothrow);
    if (!p) return nullptr;
    std::memset(p, 0, sizeof(T));
    return new (p) T();
}
