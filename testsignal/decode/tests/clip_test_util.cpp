/*
 * Finds the test clips, reads the reference files beside them and reduces pictures and sound to
 * plain numbers that tests can compare. Windows calls get the clip folder with a drive and
 * backslashes, while the file streams open it by its plain path. A missing reference file gives an
 * empty vector, so a test has to check for that before comparing. The two buffer classes own their
 * memory and hand out a MediaSample that points into it; once it has been filled, GuardsIntact
 * tells whether anything changed past its end.
 */
#include "testsignal/decode/tests/clip_test_util.h"

#include <windows.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include "cardapi/fourcc.h"
#include "cardapi/picturo.h"
#include "testsignal/decode/ff_demuxer.h"
#include "testsignal/decode/ff_media.h"

namespace clip_test {

namespace {

constexpr uint8_t kGuard = 0xA5;
constexpr size_t kGuardBytes = 256;

// Turns each byte into one wide character, so the result is right only for ASCII paths.
std::wstring Widen(const std::string& s) {
    std::wstring w(s.size(), L'\0');
    for (size_t i = 0; i < s.size(); ++i) w[i] = wchar_t(s[i] == '/' ? '\\' : s[i]);
    return w;
}

// The 8-bit luma of pixel (x, y).
int LumaAt(const MediaSample& p, int x, int y) {
    const uint8_t* row = p.planes[0] + intptr_t(p.strides[0]) * y;
    if (p.fourcc == FOURCC_UYVY) return row[2 * x + 1];
    if (p.fourcc == FOURCC_V210) {
        // Six pixels in four little-endian words; the lumas' places in them, word and shift.
        static const int kWord[6] = {0, 1, 1, 2, 3, 3}, kShift[6] = {10, 0, 20, 10, 0, 20};
        // Six pixels take 16 bytes: x = 8 is pixel 2 of the second group, so its word starts at
        // byte 16 + 4 = 20 and its luma at bit 20.
        const uint8_t* w = row + 16 * (x / 6) + 4 * kWord[x % 6];
        const uint32_t word = uint32_t(w[0]) | uint32_t(w[1]) << 8 | uint32_t(w[2]) << 16 | uint32_t(w[3]) << 24;
        // Rounds ten bits to eight: 940 gives 942 >> 2 = 235.
        return int(((word >> kShift[x % 6] & 0x3FF) + 2) >> 2);
    }
    return row[x];
}

// The formats whose samples the tests compare: planes, bytes of a sample, samples of a pixel
// in the first plane (the others are 4:2:2 chroma).
struct SAMPLE_LAYOUT {
    uint32_t fourcc;
    int planes, bytes, perPixel;
};

const SAMPLE_LAYOUT kLayouts[] = {{FOURCC_I422, 3, 1, 1}, {FOURCC_BGRA, 1, 1, 4}, {FOURCC_X212, 3, 2, 1}};

const SAMPLE_LAYOUT* LayoutOf(uint32_t fourcc) {
    for (const SAMPLE_LAYOUT& l : kLayouts)
        if (l.fourcc == fourcc) return &l;
    return nullptr;
}

int SampleAt(const uint8_t* p, int bytes) { return bytes == 2 ? p[0] | p[1] << 8 : p[0]; }

}  // namespace

std::wstring ClipPath(const char* name) { return L"Z:" + Widen(std::string(QC_TEST_CLIPS) + "/" + name); }

std::wstring CopyClip(const char* name, const std::wstring& copyName) {
    const std::wstring to = L"Z:" + Widen(std::string(QC_TEST_CLIPS) + "/") + copyName;
    // FALSE overwrites a copy left by an earlier run; the path is returned even when copying
    // fails.
    CopyFileW(ClipPath(name).c_str(), to.c_str(), FALSE);
    return to;
}

int64_t VideoStart(const char* clip) {
    CFF_Demuxer d;
    // 0 stands for a failed open as well as for a video that starts with the file.
    if (d.Open(ClipPath(clip).c_str(), -1) != 1) return 0;
    return StreamTo90k(d.Stream()->start_time, d.Stream()->time_base, FileStartUs(d.Format()));
}

int LumaAround(const MediaSample& p, int x, int y) {
    // The whole 3 x 3 block must lie inside the picture, so border pixels give -1 too.
    if (!p.planes[0] || x < 1 || y < 1 || x + 1 >= p.width || y + 1 >= p.height) return -1;
    int sum = 0;
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) sum += LumaAt(p, x + dx, y + dy);
    return (sum + 4) / 9;
}

int CentreLuma(const MediaSample& p) { return LumaAround(p, p.width / 2, p.height / 2); }

std::vector<double> ReferenceLuma(const char* clip) {
    constexpr size_t kSamples = 16 * 16;
    std::ifstream in(std::string(QC_TEST_CLIPS) + "/" + clip + ".luma", std::ios::binary);
    const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<double> lumas;
    for (size_t at = 0; at + kSamples <= bytes.size(); at += kSamples) {
        int sum = 0;
        // char may be signed, and without the cast a luma of 200 would count as -56.
        for (size_t i = 0; i < kSamples; ++i) sum += uint8_t(bytes[at + i]);
        lumas.push_back(double(sum) / kSamples);
    }
    return lumas;
}

std::vector<SHOWN_PICTURE> ShownPictures(const char* clip) {
    const std::vector<double> lumas = ReferenceLuma(clip);
    std::ifstream in(std::string(QC_TEST_CLIPS) + "/" + clip + ".times");
    std::vector<SHOWN_PICTURE> shown;
    int64_t time = 0;
    // The size is tested before a time is read, so a surplus time is left for the check below. A
    // luma of 66.4 gives 50.4 / 2 = 25.2, frame 25.
    while (shown.size() < lumas.size() && in >> time)
        shown.push_back({int(std::lround((lumas[shown.size()] - 16) / 2)), time});
    if (shown.size() != lumas.size() || in >> time) shown.clear();
    return shown;
}

std::vector<int> PictureSamples(const MediaSample& p) {
    std::vector<int> samples;
    const SAMPLE_LAYOUT* l = LayoutOf(p.fourcc);
    if (!l) return samples;
    for (int plane = 0; plane < l->planes; ++plane) {
        // A 4:2:2 chroma plane has as many lines as the luma but half the width, rounded up: width
        // 5 gives 5 lumas and 3 chroma samples.
        const int count = plane == 0 ? p.width * l->perPixel : (p.width + 1) / 2;
        for (int y = 0; y < p.height; ++y) {
            const uint8_t* row = p.planes[plane] + intptr_t(p.strides[plane]) * y;
            for (int x = 0; x < count; ++x) samples.push_back(SampleAt(row + x * l->bytes, l->bytes));
        }
    }
    return samples;
}

std::vector<int> ReferenceSamples(const char* clip, uint32_t fourcc) {
    std::vector<int> samples;
    const SAMPLE_LAYOUT* l = LayoutOf(fourcc);
    std::ifstream in(std::string(QC_TEST_CLIPS) + "/" + clip + ".ref", std::ios::binary);
    const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // An unknown format has no layout, so l is tested before its bytes are used; an incomplete
    // last sample is dropped.
    for (size_t at = 0; l && at + size_t(l->bytes) <= bytes.size(); at += size_t(l->bytes))
        samples.push_back(SampleAt(reinterpret_cast<const uint8_t*>(bytes.data()) + at, l->bytes));
    return samples;
}

int FrameNumber(const MediaSample& p) {
    const int y = CentreLuma(p);
    // Adding 1 forgives a luma that is one too low: 66 gives 51 / 2 = 25, and 65 gives 50 / 2 =
    // 25.
    return y < 0 ? -1 : (y - 16 + 1) / 2;
}

// m_sample keeps raw pointers into m_planes, so the planes must keep their size and the object
// must not be copied. The sample count and the rate travel in width and height.
AudioBuffer::AudioBuffer(int channels, int samples, int rate) : m_bytes(samples * 2) {
    m_planes.resize(size_t(channels));
    for (int c = 0; c < channels; ++c) {
        // The guard value fills the whole plane first; Fill(0) then clears only the samples.
        m_planes[size_t(c)].assign(size_t(m_bytes) + kGuardBytes, kGuard);
        m_sample.planes[c] = m_planes[size_t(c)].data();
        m_sample.plane_bytes[c] = uint32_t(m_bytes);
    }
    m_sample.width = samples;
    m_sample.height = rate;
    m_sample.channels = channels;
    m_sample.data_bytes = uint32_t(m_bytes * channels);
    Fill(0);
}

int16_t AudioBuffer::At(int channel, int index) const {
    const uint8_t* p = m_planes[size_t(channel)].data() + 2 * index;
    return int16_t(p[0] | p[1] << 8);
}

int AudioBuffer::Peak(int channel) const {
    int peak = 0;
    // Widening to int first lets -32768 give 32768.
    for (int i = 0; i < m_bytes / 2; ++i) peak = std::max(peak, std::abs(int(At(channel, i))));
    return peak;
}

bool AudioBuffer::GuardsIntact() const {
    for (const auto& plane : m_planes)
        for (size_t i = size_t(m_bytes); i < plane.size(); ++i)
            if (plane[i] != kGuard) return false;
    return true;
}

void AudioBuffer::Fill(int16_t value) {
    for (auto& plane : m_planes)
        for (int i = 0; i < m_bytes / 2; ++i) plane[2 * i] = uint8_t(value), plane[2 * i + 1] = uint8_t(value >> 8);
}

PictureBuffer::PictureBuffer(uint32_t fourcc, int width, int height) {
    MediaSample probe;
    // This call without memory serves to learn the size; the second one sets the planes once the
    // memory exists.
    YTMedia_Video_InitSampleData(&probe, fourcc, 0, width, 0, height, nullptr);
    m_size = probe.data_bytes;
    m_bytes.assign(m_size + kGuardBytes, kGuard);
    YTMedia_Video_InitSampleData(&m_sample, fourcc, 0, width, 0, height, m_bytes.data());
}

bool PictureBuffer::GuardsIntact() const {
    for (size_t i = m_size; i < m_bytes.size(); ++i)
        if (m_bytes[i] != kGuard) return false;
    return true;
}

}  // namespace clip_test
