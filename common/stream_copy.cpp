#include "common/stream_copy.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

void StreamCopy(uint8_t* dst, const uint8_t* src, size_t size) {
#if defined(__SSE2__)
    if (size >= 64) {
        // Streaming stores need 16-byte aligned destinations: the head goes the plain way.
        size_t head = (16 - (reinterpret_cast<uintptr_t>(dst) & 15)) & 15;
        std::memcpy(dst, src, head);
        size_t i = head;
        for (; i + 64 <= size; i += 64) {
            const __m128i* from = reinterpret_cast<const __m128i*>(src + i);
            __m128i* to = reinterpret_cast<__m128i*>(dst + i);
            __m128i a = _mm_loadu_si128(from), b = _mm_loadu_si128(from + 1), c = _mm_loadu_si128(from + 2),
                    d = _mm_loadu_si128(from + 3);
            _mm_stream_si128(to, a);
            _mm_stream_si128(to + 1, b);
            _mm_stream_si128(to + 2, c);
            _mm_stream_si128(to + 3, d);
        }
        // Streamed stores are seen by other threads only after the fence.
        _mm_sfence();
        std::memcpy(dst + i, src + i, size - i);
        return;
    }
#endif
    std::memcpy(dst, src, size);
}
