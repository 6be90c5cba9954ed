/*
 * Gives the tests pictures whose every byte is accounted for. One vector holds all planes, and the
 * bytes that are not line data carry a guard value, so a stray write shows up afterwards. The
 * geometry comes from a probe allocation in the library, after which the probe is released and the
 * picture lives in its own memory. The sample readers and writers turn a component and a position
 * into a byte or bit offset for the picture's FOURCC, which lets a test compare two formats
 * without knowing either layout. Convert runs one conversion between two such pictures.
 */
#include "outside/picturo/tests/picturo_test_util.h"

#include <cstring>
#include <random>

namespace picturo_test {

namespace {

constexpr size_t kEdge = 64;  // guard bytes before and after each plane

bool IsV210(uint32_t f) { return f == FOURCC_V210; }
bool IsPacked(uint32_t f) { return f == FOURCC_UYVY || f == FOURCC_YUY2; }
bool IsSemi(uint32_t f) { return f == FOURCC_NV12 || f == FOURCC_NV21 || f == FOURCC_P010; }

}  // namespace

// If the probe allocation is refused, the constructor returns with m_count at 0 and null planes,
// so the sample accessors must not be used on that picture.
TestPicture::TestPicture(uint32_t fourcc, int width, int height, int pad)
    : m_fourcc(fourcc), m_width(width), m_height(height) {
    MediaSample probe;
    if (YTMedia_Video_AllocSampleData(&probe, fourcc, 0, width, height) != PICTURO_OK) return;
    size_t total = 0;
    for (int i = 0; i < 4 && probe.planes[i]; ++i) {
        m_count = i + 1;
        // The library pads v210 lines beyond their groups, so the data length is worked out here:
        // width 37 gives 42 / 6 = 7 groups of 16 bytes, 112 in all. Bytes from there to the stride
        // count as guard.
        m_line_bytes[i] = fourcc == FOURCC_V210 ? (width + 5) / 6 * 16 : probe.strides[i];
        // Dividing the plane size by the unpadded stride yields the line count without a table of
        // chroma formats: 12 chroma bytes at stride 6 are 2 lines.
        m_rows[i] = int32_t(probe.plane_bytes[i] / uint32_t(probe.strides[i]));
        m_strides[i] = probe.strides[i] + pad;
        // Offsets are kept at this stage because the vector that the plane pointers refer to is
        // only sized once the total is known.
        m_offset[i] = total + kEdge;
        total += kEdge + size_t(m_strides[i]) * m_rows[i] + kEdge;
    }
    YTMedia_ReleaseSample(&probe);
    m_bytes.assign(total, kGuard);
    for (int i = 0; i < m_count; ++i) {
        m_planes[i] = m_bytes.data() + m_offset[i];
        // Clears the data alone, line by line, so the padding keeps kGuard.
        for (int r = 0; r < m_rows[i]; ++r) memset(m_planes[i] + size_t(m_strides[i]) * r, 0, size_t(m_line_bytes[i]));
    }
}

// The record points into this picture's memory, so the picture has to outlive it.
MediaSample TestPicture::Sample() const {
    MediaSample s;
    YTMedia_Video_InitSampleData_plannar(&s, m_fourcc, 0, m_width, m_height, m_planes, m_strides);
    return s;
}

bool TestPicture::IsRgb() const {
    return m_fourcc == FOURCC_BGRA || m_fourcc == FOURCC_ARGB || m_fourcc == FOURCC_RGBA;
}

// Formats not listed count as 8 bits deep. A depth above 8 also makes SamplePtr step two bytes per
// sample; V210 avoids that path because it is unpacked by word.
int TestPicture::Depth() const {
    switch (m_fourcc) {
    case FOURCC_V210: case FOURCC_P010: case FOURCC_X010: case FOURCC_X210: return 10;
    case FOURCC_X012: case FOURCC_X212: return 12;
    default: return 8;
    }
}

// An odd height rounds up: 7 lines have 4 chroma lines when chroma is halved vertically.
int TestPicture::ChromaLines() const {
    const bool half = m_fourcc == FOURCC_I420 || m_fourcc == FOURCC_X010 || m_fourcc == FOURCC_X012 || IsSemi(m_fourcc);
    return half ? (m_height + 1) / 2 : m_height;
}

uint8_t* TestPicture::SamplePtr(int plane, int index, int line) const {
    return m_planes[plane] + size_t(m_strides[plane]) * line + index * (Depth() > 8 ? 2 : 1);
}

int TestPicture::Get(int plane, int index, int line) const {
    const uint8_t* p = SamplePtr(plane, index, line);
    if (Depth() == 8) return *p;
    const int v = p[0] | p[1] << 8;
    // P010 keeps its ten bits at the top of the 16-bit word, so 1023 is stored as 0xFFC0 and
    // shifted down here; Set does the reverse.
    return m_fourcc == FOURCC_P010 ? v >> 6 : v;
}

void TestPicture::Set(int plane, int index, int line, int v) {
    uint8_t* p = SamplePtr(plane, index, line);
    if (Depth() == 8) {
        *p = uint8_t(v);
        return;
    }
    if (m_fourcc == FOURCC_P010) v <<= 6;
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}

// v210 words of a six-pixel group hold Cb0 Y0 Cr0 | Y1 Cb1 Y2 | Cr1 Y3 Cb2 | Y4 Cr2 Y5.
static const int kV210Luma[6] = {1, 3, 5, 7, 9, 11};   // positions in the sample sequence
static const int kV210Cb[3] = {0, 4, 8}, kV210Cr[3] = {2, 6, 10};

// Three samples share a 32-bit word, the first in the lowest ten bits. Position 7 (Y3) is in word
// 7 / 3 = 2 at shift 10.
static uint32_t* V210Word(uint8_t* line, int group, int pos, int* shift) {
    *shift = 10 * (pos % 3);
    return reinterpret_cast<uint32_t*>(line + 16 * group + 4 * (pos / 3));
}

int TestPicture::Luma(int x, int y) const {
    // The comparison adds 1 for UYVY, whose luma sits on the odd bytes, and 0 for YUY2.
    if (IsPacked(m_fourcc)) return m_planes[0][size_t(m_strides[0]) * y + 2 * x + (m_fourcc == FOURCC_UYVY)];
    if (IsV210(m_fourcc)) {
        int shift;
        const uint32_t* w = V210Word(m_planes[0] + size_t(m_strides[0]) * y, x / 6, kV210Luma[x % 6], &shift);
        return int((*w >> shift) & 0x3FF);
    }
    return Get(0, x, y);
}

void TestPicture::SetLuma(int x, int y, int v) {
    if (IsPacked(m_fourcc)) {
        m_planes[0][size_t(m_strides[0]) * y + 2 * x + (m_fourcc == FOURCC_UYVY)] = uint8_t(v);
    } else if (IsV210(m_fourcc)) {
        int shift;
        // The ten bits are cleared before the new value is merged, so the two neighbours in the
        // word survive. v must fit in ten bits or it would spill into the next sample.
        uint32_t* w = V210Word(m_planes[0] + size_t(m_strides[0]) * y, x / 6, kV210Luma[x % 6], &shift);
        *w = (*w & ~(0x3FFu << shift)) | uint32_t(v) << shift;
    } else {
        Set(0, x, y, v);
    }
}

int TestPicture::Chroma(int c, int k, int j) const {
    if (IsPacked(m_fourcc)) {
        const int at = m_fourcc == FOURCC_UYVY ? 2 * c : 1 + 2 * c;
        return m_planes[0][size_t(m_strides[0]) * j + 4 * k + at];
    }
    if (IsV210(m_fourcc)) {
        int shift;
        const uint32_t* w =
            V210Word(m_planes[0] + size_t(m_strides[0]) * j, k / 3, (c ? kV210Cr : kV210Cb)[k % 3], &shift);
        return int((*w >> shift) & 0x3FF);
    }
    // Cb and Cr alternate in plane 1, and NV21 puts Cr first, hence the swapped c.
    if (IsSemi(m_fourcc)) return Get(1, 2 * k + (m_fourcc == FOURCC_NV21 ? 1 - c : c), j);
    return Get(1 + c, k, j);
}

void TestPicture::SetChroma(int c, int k, int j, int v) {
    if (IsPacked(m_fourcc)) {
        const int at = m_fourcc == FOURCC_UYVY ? 2 * c : 1 + 2 * c;
        m_planes[0][size_t(m_strides[0]) * j + 4 * k + at] = uint8_t(v);
    } else if (IsV210(m_fourcc)) {
        int shift;
        uint32_t* w = V210Word(m_planes[0] + size_t(m_strides[0]) * j, k / 3, (c ? kV210Cr : kV210Cb)[k % 3], &shift);
        *w = (*w & ~(0x3FFu << shift)) | uint32_t(v) << shift;
    } else if (IsSemi(m_fourcc)) {
        Set(1, 2 * k + (m_fourcc == FOURCC_NV21 ? 1 - c : c), j, v);
    } else {
        Set(1 + c, k, j, v);
    }
}

static int RgbaByte(uint32_t fourcc, int ch) {
    // Indexed by channel, giving the byte within the pixel: red of BGRA is byte 2.
    static const int bgra[4] = {2, 1, 0, 3}, argb[4] = {1, 2, 3, 0}, rgba[4] = {0, 1, 2, 3};
    return (fourcc == FOURCC_BGRA ? bgra : fourcc == FOURCC_ARGB ? argb : rgba)[ch];
}

int TestPicture::Rgba(int ch, int x, int y) const {
    return m_planes[0][size_t(m_strides[0]) * y + 4 * x + RgbaByte(m_fourcc, ch)];
}

void TestPicture::SetRgba(int ch, int x, int y, int v) {
    m_planes[0][size_t(m_strides[0]) * y + 4 * x + RgbaByte(m_fourcc, ch)] = uint8_t(v);
}

bool TestPicture::GuardsIntact() const {
    size_t at = 0;
    for (int i = 0; i < m_count; ++i) {
        const size_t start = m_offset[i], end = start + size_t(m_strides[i]) * m_rows[i];
        // `at` is not reset between planes, so the guards in front, in between and behind are all
        // covered.
        for (; at < end + kEdge; ++at) {
            const bool data = at >= start && at < end && (at - start) % m_strides[i] < size_t(m_line_bytes[i]);
            if (!data && m_bytes[at] != kGuard) return false;
        }
    }
    return true;
}

void TestPicture::FillRandom(uint32_t seed) {
    // A fixed seed makes a failing picture repeatable.
    std::mt19937 rng(seed);
    for (int i = 0; i < m_count; ++i)
        for (int r = 0; r < m_rows[i]; ++r)
            for (int b = 0; b < m_line_bytes[i]; ++b) m_planes[i][size_t(m_strides[i]) * r + b] = uint8_t(rng());
}

int32_t Convert(const TestPicture& src, TestPicture& dst, bool flip) {
    IPicturo2* p = Picturo2_CreateInstance();
    const int32_t r = p->ConvertPlanes(src.planes(), src.strides(), src.fourcc(), src.width(), src.height(),
                                       dst.planes(), dst.strides(), dst.fourcc(), dst.width(), dst.height(), 4,
                                       flip ? 1 : 0, 6, 1);
    p->Release();
    return r;
}

}  // namespace picturo_test
