// Sample data: allocation, re-allocation, wrapping of caller memory and release. The library
// keeps a list of the blocks it allocated, so that releasing a record that only wraps caller
// memory (or was released already) frees nothing.
#include <cstring>
#include <mutex>
#include <new>

#include "cardapi/picturo.h"
#include "outside/picturo/picturo_draw.h"
#include "outside/picturo/picturo_format.h"
#include "outside/picturo/picturo_memory.h"

namespace picturo {

namespace {

struct Block {
    Block* next;
    void* data;
};

std::mutex g_mtxBlocks;
Block* g_pBlocks = nullptr;

uint8_t* AllocBlock(size_t bytes) {
    Block* b = new (std::nothrow) Block{nullptr, AlignedAlloc(bytes)};
    if (!b || !b->data) {
        if (b) delete b;
        return nullptr;
    }
    std::lock_guard<std::mutex> lock(g_mtxBlocks);
    b->next = g_pBlocks;
    g_pBlocks = b;
    return static_cast<uint8_t*>(b->data);
}

// Frees the block when the library allocated it; false otherwise.
bool FreeBlock(void* data) {
    if (!data) return false;
    Block* found = nullptr;
    {
        std::lock_guard<std::mutex> lock(g_mtxBlocks);
        for (Block** p = &g_pBlocks; *p; p = &(*p)->next) {
            if ((*p)->data != data) continue;
            found = *p;
            *p = found->next;
            break;
        }
    }
    if (!found) return false;
    AlignedFree(found->data);
    delete found;
    return true;
}

void ClearData(MediaSample* s) {
    for (int i = 0; i < MEDIASAMPLE_MAX_PLANES; ++i) {
        s->planes[i] = nullptr;
        s->plane_bytes[i] = 0;
        s->strides[i] = 0;
    }
    s->buffer = nullptr;
    s->data_bytes = 0;
}

// The bytes of each plane of lines of `strides` and their total, in 64 bits: a record's sizes
// are 32-bit, and callers refuse a total over UINT32_MAX.
uint64_t PlaneBytes(const Format& f, int32_t height, const int32_t* strides, uint64_t* bytes) {
    uint64_t total = 0;
    for (int i = 0; i < PlaneCount(f); ++i) {
        bytes[i] = uint64_t(strides[i]) * uint64_t(PlaneRows(f, i, height));
        total += bytes[i];
    }
    return total;
}

// Describes `buffer` as the planes of a picture laid one after the other: lines of `stride0`
// bytes in plane 0, and in the chroma planes their natural line plus the same share of the
// padding (I420: half the luma stride; NV12: the luma stride). Result: total bytes, or 0 with
// the record untouched when they do not fit the record's 32-bit sizes.
uint64_t Describe(MediaSample* s, const Format& f, int32_t width, int32_t height, int32_t stride0, uint8_t* buffer) {
    int32_t strides[MEDIASAMPLE_MAX_PLANES];
    for (int i = 0; i < PlaneCount(f); ++i) {
        const int64_t natural = DefaultStride(f, i, width), pad = stride0 - DefaultStride(f, 0, width);
        strides[i] = int32_t(natural + pad * natural / DefaultStride(f, 0, width));
    }
    uint64_t bytes[MEDIASAMPLE_MAX_PLANES];
    const uint64_t total = PlaneBytes(f, height, strides, bytes);
    if (total > UINT32_MAX) return 0;
    ClearData(s);
    uint64_t at = 0;
    for (int i = 0; i < PlaneCount(f); ++i) {
        s->planes[i] = buffer ? buffer + at : nullptr;
        s->strides[i] = strides[i];
        s->plane_bytes[i] = uint32_t(bytes[i]);
        at += bytes[i];
    }
    s->buffer = buffer;
    s->data_bytes = uint32_t(total);
    s->fourcc = f.fourcc;
    s->width = width;
    s->height = height;
    return total;
}

// Black in a format that is never drawn into: Y' 16 and neutral chroma, or RGB 0.
void FillBlackSource(const Picture& p) {
    for (int i = 0; i < PlaneCount(*p.format); ++i) {
        const int value = !IsYuv(*p.format) ? 0 : i == 0 ? 16 : 128;
        for (int y = 0; y < PlaneRows(*p.format, i, p.height); ++y)
            memset(p.Row(i, y), value, size_t(LineBytes(*p.format, i, p.width)));
    }
}

bool SizeOk(int32_t width, int32_t height) {
    return width >= 1 && height >= 1 && width <= kMaxDimension && height <= kMaxDimension;
}

// FFmpeg sample formats 0..11: bytes of one sample and whether each channel has its plane.
struct AudioLayout {
    uint8_t bytes;
    bool planar;
};
const AudioLayout kAudio[] = {{1, false}, {2, false}, {4, false}, {4, false}, {8, false}, {1, true},
                              {2, true},  {4, true},  {4, true},  {8, true},  {8, false}, {8, true}};

}  // namespace

}  // namespace picturo

using namespace picturo;

extern "C" {

int32_t ZRAPI_CALL YTMedia_Video_AllocSampleData(MediaSample* sample, uint32_t fourcc, int32_t, int32_t width,
                                                 int32_t height) {
    if (!sample) return PICTURO_E_ARG;
    const Format* f = FindFormat(fourcc);
    if (!f) return PICTURO_E_FORMAT;
    if (!SizeOk(width, height)) return PICTURO_E_SIZE;
    MediaSample probe;
    const uint64_t bytes = Describe(&probe, *f, width, height, DefaultStride(*f, 0, width), nullptr);
    if (!bytes) return PICTURO_E_SIZE;
    uint8_t* data = AllocBlock(size_t(bytes));
    if (!data) return PICTURO_E_MEMORY;
    memset(data, 0, size_t(bytes));
    FreeBlock(sample->buffer);
    Describe(sample, *f, width, height, DefaultStride(*f, 0, width), data);
    Picture p{};
    int32_t strides[4];
    for (int i = 0; i < 4; ++i) strides[i] = sample->strides[i];
    MakePicture(&p, sample->planes, strides, fourcc, width, height);
    if (IsSourceOnly(*f))
        FillBlackSource(p);
    else
        FillRect(p, Rect{0, width, 0, height}, ColourFromRgb(0, 0, 0, MatrixFor(width, height)), 255);
    return PICTURO_OK;
}

int32_t ZRAPI_CALL YTMedia_Video_CheckAndReAllocSample(MediaSample* sample, uint32_t fourcc, int32_t reserved,
                                                       int32_t width, int32_t height, int32_t) {
    if (!sample) return PICTURO_E_ARG;
    if (sample->buffer && sample->fourcc == fourcc && sample->width == width && sample->height == height)
        return PICTURO_OK;
    return YTMedia_Video_AllocSampleData(sample, fourcc, reserved, width, height);
}

int32_t ZRAPI_CALL YTMedia_Video_InitSampleData(MediaSample* sample, uint32_t fourcc, int32_t, int32_t width,
                                                int32_t stride, int32_t height, uint8_t* buffer) {
    if (!sample) return PICTURO_E_ARG;
    const Format* f = FindFormat(fourcc);
    if (!f) return PICTURO_E_FORMAT;
    if (!SizeOk(width, height)) return PICTURO_E_SIZE;
    if (stride == 0) stride = DefaultStride(*f, 0, width);
    if (stride < LineBytes(*f, 0, width)) return PICTURO_E_SIZE;
    return Describe(sample, *f, width, height, stride, buffer) ? PICTURO_OK : PICTURO_E_SIZE;
}

int32_t ZRAPI_CALL YTMedia_Video_InitSampleData_plannar(MediaSample* sample, uint32_t fourcc, int32_t,
                                                        int32_t width, int32_t height,
                                                        uint8_t* const planes[PICTURO_PLANES],
                                                        const int32_t strides[PICTURO_PLANES]) {
    if (!sample) return PICTURO_E_ARG;
    Picture p{};
    const int32_t r = MakePicture(&p, planes, strides, fourcc, width, height);
    if (r != PICTURO_OK) return r;
    uint64_t bytes[MEDIASAMPLE_MAX_PLANES];
    const uint64_t total = PlaneBytes(*p.format, height, strides, bytes);
    if (total > UINT32_MAX) return PICTURO_E_SIZE;
    ClearData(sample);
    bool contiguous = true;
    for (int i = 0; i < PlaneCount(*p.format); ++i) {
        contiguous = contiguous && (i == 0 || planes[i] == planes[i - 1] + bytes[i - 1]);
        sample->planes[i] = planes[i];
        sample->strides[i] = strides[i];
        sample->plane_bytes[i] = uint32_t(bytes[i]);
    }
    // The data from `buffer` on: every plane when they follow one another, else plane 0 only,
    // so that a copy of data_bytes from buffer never reads past the caller's memory.
    sample->buffer = planes[0];
    sample->data_bytes = uint32_t(contiguous ? total : sample->plane_bytes[0]);
    sample->fourcc = fourcc;
    sample->width = width;
    sample->height = height;
    return PICTURO_OK;
}

int32_t ZRAPI_CALL YTMedia_Audio_AllocSampleData(MediaSample* sample, const AUDIO_FORMAT* format,
                                                 int32_t sample_count) {
    if (!sample || !format) return PICTURO_E_ARG;
    if (format->sampleFormat < 0 || format->sampleFormat >= int32_t(sizeof(kAudio) / sizeof(kAudio[0])))
        return PICTURO_E_FORMAT;
    const AudioLayout& a = kAudio[format->sampleFormat];
    const int32_t channels = format->channels;
    if (channels < 1 || (a.planar && channels > MEDIASAMPLE_MAX_PLANES) || channels > 64 ||
        format->sampleRate < 1 || sample_count < 1 || sample_count > (1 << 24))
        return PICTURO_E_SIZE;
    const int planes = a.planar ? channels : 1;
    const uint64_t plane = uint64_t(sample_count) * a.bytes * uint64_t(a.planar ? 1 : channels);
    if (plane * uint64_t(planes) > UINT32_MAX) return PICTURO_E_SIZE;  // the record's sizes are 32-bit
    uint8_t* data = AllocBlock(size_t(plane * planes));
    if (!data) return PICTURO_E_MEMORY;
    memset(data, 0, size_t(plane * planes));
    FreeBlock(sample->buffer);
    ClearData(sample);
    for (int i = 0; i < planes; ++i) {
        sample->planes[i] = data + plane * i;
        sample->plane_bytes[i] = uint32_t(plane);
    }
    sample->buffer = data;
    sample->data_bytes = uint32_t(plane * planes);
    sample->fourcc = uint32_t(format->sampleFormat);
    sample->width = sample_count;
    sample->height = format->sampleRate;
    sample->channels = channels;
    return PICTURO_OK;
}

int32_t ZRAPI_CALL YTMedia_ReleaseSample(MediaSample* sample) {
    if (!sample) return PICTURO_E_ARG;
    FreeBlock(sample->buffer);
    ClearData(sample);
    return PICTURO_OK;
}

}  // extern "C"
