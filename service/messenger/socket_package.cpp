/*
 * A package owns its buffer and frees it on destruction; short memory shows as a null item or a
 * false Reserve, not as an exception.
 */
#include "service/messenger/socket_package.h"

#include <cstring>
#include <new>

SOCKET_PACKAGE::SOCKET_PACKAGE() : buffer(nullptr), capacity(0), length(0) { memset(&from, 0, sizeof(from)); }

SOCKET_PACKAGE::~SOCKET_PACKAGE() { delete[] buffer; }

bool SOCKET_PACKAGE::Reserve(int n) {
    if (buffer != nullptr && capacity >= n) return true;
    // Freed before the new allocation, so growing loses the old contents.
    delete[] buffer;
    buffer = new (std::nothrow) uint8_t[n];
    capacity = buffer != nullptr ? n : 0;
    length = 0;
    return buffer != nullptr;
}

SOCKET_PACKAGE* SOCKET_PACKAGE::NewItem() { return new (std::nothrow) SOCKET_PACKAGE; }

void SOCKET_PACKAGE::DeleteItem(SOCKET_PACKAGE* item) { delete item; }
