// Converts 1080p and 2160p frames with the image library, with libswscale (one thread, the
// same conversion and colour matrix) and copies the destination size with memcpy; prints the
// median rate of each in megapixels of destination per second.
//
//   picturo_bench.exe [runs]        runs per measurement, 9 by default
//
// Two tables: with the frames in the processor's caches (each call repeats on the same
// frames), and with the caches evicted before each call (frames in main memory).
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

extern "C" {
#include <libavutil/pixfmt.h>
#include <libswscale/swscale.h>
}

#include "cardapi/fourcc.h"
#include "cardapi/picturo.h"
#include "tests/support/bench_clock.h"

namespace {

struct Row {
    const char* name;
    uint32_t src, dst;
    int sw, sh, dw, dh;
    AVPixelFormat sws_src, sws_dst;  // AV_PIX_FMT_NONE: libswscale has no such format
};

const Row kRows[] = {
    {"UYVY to BGRA", FOURCC_UYVY, FOURCC_BGRA, 1920, 1080, 1920, 1080, AV_PIX_FMT_UYVY422, AV_PIX_FMT_BGRA},
    {"UYVY to BGRA", FOURCC_UYVY, FOURCC_BGRA, 3840, 2160, 3840, 2160, AV_PIX_FMT_UYVY422, AV_PIX_FMT_BGRA},
    {"BGRA to UYVY", FOURCC_BGRA, FOURCC_UYVY, 1920, 1080, 1920, 1080, AV_PIX_FMT_BGRA, AV_PIX_FMT_UYVY422},
    {"BGRA to UYVY", FOURCC_BGRA, FOURCC_UYVY, 3840, 2160, 3840, 2160, AV_PIX_FMT_BGRA, AV_PIX_FMT_UYVY422},
    {"v210 to UYVY", FOURCC_V210, FOURCC_UYVY, 1920, 1080, 1920, 1080, AV_PIX_FMT_NONE, AV_PIX_FMT_NONE},
    {"v210 to UYVY", FOURCC_V210, FOURCC_UYVY, 3840, 2160, 3840, 2160, AV_PIX_FMT_NONE, AV_PIX_FMT_NONE},
    {"UYVY to v210", FOURCC_UYVY, FOURCC_V210, 1920, 1080, 1920, 1080, AV_PIX_FMT_NONE, AV_PIX_FMT_NONE},
    {"UYVY to v210", FOURCC_UYVY, FOURCC_V210, 3840, 2160, 3840, 2160, AV_PIX_FMT_NONE, AV_PIX_FMT_NONE},
    {"NV12 to UYVY", FOURCC_NV12, FOURCC_UYVY, 1920, 1080, 1920, 1080, AV_PIX_FMT_NV12, AV_PIX_FMT_UYVY422},
    {"NV12 to UYVY", FOURCC_NV12, FOURCC_UYVY, 3840, 2160, 3840, 2160, AV_PIX_FMT_NV12, AV_PIX_FMT_UYVY422},
    {"P010 to UYVY", FOURCC_P010, FOURCC_UYVY, 1920, 1080, 1920, 1080, AV_PIX_FMT_P010LE, AV_PIX_FMT_UYVY422},
    {"P010 to UYVY", FOURCC_P010, FOURCC_UYVY, 3840, 2160, 3840, 2160, AV_PIX_FMT_P010LE, AV_PIX_FMT_UYVY422},
    {"UYVY scale", FOURCC_UYVY, FOURCC_UYVY, 1920, 1080, 3840, 2160, AV_PIX_FMT_UYVY422, AV_PIX_FMT_UYVY422},
};

using qctest::Now;

// Writing a block larger than the processor's caches leaves the frames in main memory, as a
// frame that has just arrived from the card or a decoder is.
void EvictCaches() {
    static std::vector<uint8_t> block(256u << 20);
    static uint8_t round = 0;
    memset(block.data(), ++round, block.size());
}

// Median seconds of `runs` calls after one warm-up call; `cold` evicts the caches before each.
template <class F>
double MedianOf(int runs, bool cold, F call) {
    call();
    std::vector<double> t;
    for (int i = 0; i < runs; ++i) {
        if (cold) EvictCaches();
        const double start = Now();
        call();
        t.push_back(Now() - start);
    }
    return qctest::Median(t);
}

struct Frame {
    MediaSample s;
    Frame(uint32_t fourcc, int w, int h) { YTMedia_Video_AllocSampleData(&s, fourcc, 0, w, h); }
    ~Frame() { YTMedia_ReleaseSample(&s); }
    int32_t* strides() { return s.strides; }
};

// libswscale's result beside the library's: the largest difference of one byte (8-bit
// destinations), as a check that both do the same conversion.
// libswscale's result beside the library's: the share of bytes within one code (8-bit
// destinations), a check that both do the same conversion. The rest differ at sharp chroma
// edges, where the two filter chroma differently.
double ShareWithinOneCode(const MediaSample& a, const MediaSample& b) {
    uint32_t close = 0;
    for (uint32_t i = 0; i < a.data_bytes; ++i) close += std::abs(a.buffer[i] - b.buffer[i]) <= 1;
    return 100.0 * close / a.data_bytes;
}

void Table(IPicturo2* pic, int runs, bool cold) {
    printf("\n%s caches: megapixels of destination per second, median of %d runs, one thread each.\n\n",
           cold ? "Cold" : "Warm", runs);
    printf("| conversion | source | destination | Picturo | libswscale | memcpy | Picturo / libswscale | "
           "Picturo / memcpy | bytes within 1 of libswscale |\n");
    printf("|---|---|---|---:|---:|---:|---:|---:|---:|\n");
    for (const Row& r : kRows) {
        Frame bars(FOURCC_UYVY, r.sw, r.sh), src(r.src, r.sw, r.sh), dst(r.dst, r.dw, r.dh), ref(r.dst, r.dw, r.dh);
        ImageFunc_PatternImage_ColorBar_SMPTE(bars.s.planes, bars.strides(), FOURCC_UYVY, r.sw, r.sh);
        pic->ConvertSample(&bars.s, &src.s, 4, 0, 6, 0);
        const double mp = double(r.dw) * r.dh / 1e6;
        const double ours = MedianOf(runs, cold, [&] { pic->ConvertSample(&src.s, &dst.s, 4, 0, 6, 0); });
        std::vector<uint8_t> copy(dst.s.data_bytes);
        const double mem = MedianOf(runs, cold, [&] { memcpy(copy.data(), dst.s.buffer, copy.size()); });
        char sws_rate[32] = "n/a", ratio[32] = "n/a", same[32] = "n/a";
        if (r.sws_src != AV_PIX_FMT_NONE) {
            SwsContext* ctx =
                sws_getContext(r.sw, r.sh, r.sws_src, r.dw, r.dh, r.sws_dst, SWS_BILINEAR, nullptr, nullptr, nullptr);
            const int* coef = sws_getCoefficients(SWS_CS_ITU709);
            sws_setColorspaceDetails(ctx, coef, 0, coef, 0, 0, 1 << 16, 1 << 16);
            const uint8_t* in[4] = {src.s.planes[0], src.s.planes[1], src.s.planes[2], nullptr};
            int in_stride[4] = {src.s.strides[0], src.s.strides[1], src.s.strides[2], 0};
            uint8_t* out[4] = {ref.s.planes[0], ref.s.planes[1], ref.s.planes[2], nullptr};
            int out_stride[4] = {ref.s.strides[0], ref.s.strides[1], ref.s.strides[2], 0};
            const double theirs =
                MedianOf(runs, cold, [&] { sws_scale(ctx, in, in_stride, 0, r.sh, out, out_stride); });
            sws_freeContext(ctx);
            snprintf(sws_rate, sizeof sws_rate, "%.0f", mp / theirs);
            snprintf(ratio, sizeof ratio, "%.2f", theirs / ours);
            snprintf(same, sizeof same, "%.1f %%", ShareWithinOneCode(dst.s, ref.s));
        }
        printf("| %s | %dx%d | %dx%d | %.0f | %s | %.0f | %s | %.2f | %s |\n", r.name, r.sw, r.sh, r.dw, r.dh,
               mp / ours, sws_rate, mp / mem, ratio, mem / ours, same);
    }
}

}  // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 9;
    ImageFunc_GlobalInit();
    IPicturo2* pic = Picturo2_CreateInstance();
    printf("libswscale: SWS_BILINEAR, BT.709 limited-range Y'CbCr and full-range RGB, as this library.\n");
    Table(pic, runs, false);
    Table(pic, runs, true);
    printf("\nv210: libswscale has no v210 pixel format (FFmpeg handles it as a codec), so those rows "
           "have no libswscale figure.\n");
    pic->Release();
    ImageFunc_GlobalUninit();
    return 0;
}
