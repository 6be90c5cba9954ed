// Compile-time checks of the records that cross a process, a DLL or the wire.
#pragma once

#include <cstddef>

#define ZR_IS_64BIT (sizeof(void*) == 8)

// Size of a record in the 64-bit and in the 32-bit build.
#define ZR_ASSERT_SIZE(type, size64, size32) \
    static_assert(sizeof(type) == (ZR_IS_64BIT ? (size64) : (size32)), #type " size")

// Offset of a field in the 64-bit and in the 32-bit build.
#define ZR_ASSERT_OFFSET(type, field, off64, off32) \
    static_assert(offsetof(type, field) == (ZR_IS_64BIT ? (off64) : (off32)), #type "." #field " offset")
