// Test pictures for the image library: caller memory with guard bytes around every plane and
// in the padding of every line, and readers of single samples in each format.
#pragma once

#include <cstdint>
#include <vector>

#include "cardapi/fourcc.h"
#include "cardapi/picturo.h"

namespace picturo_test {

constexpr uint8_t kGuard = 0xA5;

class TestPicture {
public:
    // Lines are `pad` bytes longer than the format needs; the geometry comes from the library.
    TestPicture(uint32_t fourcc, int width, int height, int pad = 24);

    uint8_t* const* planes() const { return m_planes; }
    const int32_t* strides() const { return m_strides; }
    uint32_t fourcc() const { return m_fourcc; }
    int width() const { return m_width; }
    int height() const { return m_height; }
    int plane_count() const { return m_count; }
    // A record describing this memory (YTMedia_Video_InitSampleData_plannar).
    MediaSample Sample() const;

    // Samples at the format's own depth. Chroma c (0 Cb, 1 Cr) of pair k on chroma line j.
    int Luma(int x, int y) const;
    int Chroma(int c, int k, int j) const;
    void SetLuma(int x, int y, int v);
    void SetChroma(int c, int k, int j, int v);
    // RGB formats: channel 0 R, 1 G, 2 B, 3 A of pixel (x, y).
    int Rgba(int ch, int x, int y) const;
    void SetRgba(int ch, int x, int y, int v);

    bool IsRgb() const;
    int Depth() const;
    int ChromaLines() const;

    // Every byte outside the lines' data still holds kGuard.
    bool GuardsIntact() const;
    void FillRandom(uint32_t seed);
    std::vector<uint8_t> Snapshot() const { return m_bytes; }
    bool Unchanged(const std::vector<uint8_t>& snapshot) const { return snapshot == m_bytes; }

private:
    uint8_t* SamplePtr(int plane, int index, int line) const;
    int Get(int plane, int index, int line) const;
    void Set(int plane, int index, int line, int v);

    uint32_t m_fourcc;
    int m_width, m_height, m_count = 0;
    int32_t m_strides[4] = {0, 0, 0, 0};
    int32_t m_line_bytes[4] = {0, 0, 0, 0};
    int32_t m_rows[4] = {0, 0, 0, 0};
    size_t m_offset[4] = {0, 0, 0, 0};
    uint8_t* m_planes[4] = {nullptr, nullptr, nullptr, nullptr};
    std::vector<uint8_t> m_bytes;
};

// Converts with a fresh converter object (ConvertPlanes).
int32_t Convert(const TestPicture& src, TestPicture& dst, bool flip = false);

}  // namespace picturo_test
