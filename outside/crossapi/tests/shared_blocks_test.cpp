// The library's readers and writers of shared blocks against blocks that this test lays out
// itself: the capture rings of the simulated card and a send port's write-data block.
#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "outside/cardapi_sim/simcard_names.h"
#include "outside/crossapi/capture_rings.h"
#include "outside/crossapi/send_stream.h"
#include "outside/crossapi/service_link.h"
#include "service/sharemem/write_data_layout.h"
#include "service/wire/object_names.h"

namespace {

// The card of this test process: ctest runs each case in a process of its own, several at a
// time, and the named objects of one case must not meet those of another.
const GUID kSerial = [] {
    GUID serial = {0xC7055A71, 0x00B1, 0x4C2E, {0x9A, 0x11, 0, 0, 0, 0, 0x0B, 0x01}};
    const DWORD pid = GetCurrentProcessId();
    std::memcpy(serial.Data4 + 2, &pid, sizeof pid);
    return serial;
}();

// A named mapping of this process, zero-filled.
struct MAPPING {
    HANDLE handle = nullptr;
    uint8_t* view = nullptr;
    bool Make(const wchar_t* name, uint32_t size) {
        handle = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, size, name);
        view = handle ? static_cast<uint8_t*>(MapViewOfFile(handle, FILE_MAP_ALL_ACCESS, 0, 0, size)) : nullptr;
        return view != nullptr;
    }
    ~MAPPING() {
        if (view) UnmapViewOfFile(view);
        if (handle) CloseHandle(handle);
    }
};

// The writer's side of simcard_share.h, as small as the layout allows.
class CRingWriter {
public:
    enum { kPort = 3, kId = 7, kVideoBytes = 64, kAudioBytes = 16 };

    bool Open() {
        wchar_t name[SIMCARD_NAME_CHARS];
        SimCardObjectName(name, SIMCARD_NAME_CAPTURE_DIRECTORY, kSerial, kPort);
        if (!m_directory.Make(name, SIMCARD_DIRECTORY_BYTES)) return false;
        SimCardObjectName(name, SIMCARD_NAME_CAPTURE_DATA, kSerial, kPort, GetCurrentProcessId(), kId);
        SIMCARD_CAPTURE_HEADER h = {};
        h.magic = SIMCARD_CAPTURE_MAGIC;
        h.version = SIMCARD_SHARE_VERSION;
        h.header_bytes = sizeof h;
        h.video_slot_count = SIMCARD_VIDEO_SLOTS;
        h.video_slot_stride = sizeof(SIMCARD_SLOT_HEADER) + kVideoBytes;
        h.video_offset = 256;
        h.audio_slot_count = SIMCARD_AUDIO_SLOTS;
        h.audio_slot_stride = sizeof(SIMCARD_SLOT_HEADER) + kAudioBytes;
        h.audio_offset = h.video_offset + h.video_slot_count * h.video_slot_stride;
        h.total_bytes = h.audio_offset + h.audio_slot_count * h.audio_slot_stride;
        if (!m_data.Make(name, h.total_bytes)) return false;
        m_pHeader = reinterpret_cast<SIMCARD_CAPTURE_HEADER*>(m_data.view);
        *m_pHeader = m_layout = h;
        SIMCARD_CAPTURE_DIRECTORY d = {SIMCARD_DIRECTORY_MAGIC, SIMCARD_SHARE_VERSION, 2, SIMCARD_CAPTURE_RUNNING,
                                       GetCurrentProcessId(), kId, {}};
        std::memcpy(m_directory.view, &d, sizeof d);
        return true;
    }

    // Publication p of both rings (or of one): the frame counter in every byte's place. The
    // slots are where Open laid them out, whatever the shared header says by then; a slot may
    // claim `overlong` bytes more than it holds.
    void Publish(uint32_t p, std::initializer_list<uint32_t> kinds = {SIMCARD_KIND_VIDEO, SIMCARD_KIND_AUDIO},
                 uint32_t overlong = 0) {
        for (uint32_t kind : kinds) {
            auto* s = const_cast<SIMCARD_SLOT_HEADER*>(SimCardRingSlot(m_pHeader, SimCardRing(&m_layout, kind), p));
            s->seq = 2 * p + 1;
            uint32_t length = kind == SIMCARD_KIND_VIDEO ? kVideoBytes : kAudioBytes;
            std::memset(s + 1, int(100 + p), length);
            s->length = length + overlong;
            s->frame_counter = 100 + p;
            s->kind = kind;
            SimCardStoreRelease(&s->seq, 2 * p + 2);
            SimCardStoreRelease(kind == SIMCARD_KIND_VIDEO ? &m_pHeader->video_published : &m_pHeader->audio_published,
                                p + 1);
        }
    }

    // Another process rewrites the rings' geometry: no slots, strides and offsets past the end.
    void ForgeGeometry() {
        m_pHeader->video_slot_count = m_pHeader->audio_slot_count = 0;
        m_pHeader->video_slot_stride = m_pHeader->audio_slot_stride = 0x7FFFFFFF;
        m_pHeader->video_offset = m_pHeader->audio_offset = m_pHeader->total_bytes;
    }

private:
    MAPPING m_directory, m_data;
    SIMCARD_CAPTURE_HEADER* m_pHeader = nullptr;
    SIMCARD_CAPTURE_HEADER m_layout = {};
};

// Everything readable now: "V" and the counter for a frame, "A" for an audio block.
std::string ReadAll(CCaptureRings& rings) {
    std::string read;
    SIMCARD_SLOT_HEADER slot;
    const uint8_t* data = nullptr;
    for (;;) {
        CCaptureRings::READ r = rings.ReadNext(&slot, &data);
        if (r != CCaptureRings::READ_VIDEO && r != CCaptureRings::READ_AUDIO) return read;
        EXPECT_EQ(data[slot.length - 1], uint8_t(slot.frame_counter)) << "the bytes of that publication";
        read += (r == CCaptureRings::READ_VIDEO ? " V" : " A") + std::to_string(slot.frame_counter);
    }
}

TEST(CaptureRings, EachFrameComesWithItsAudioAndAReaderThatFellBehindSkipsAhead) {
    CRingWriter writer;
    ASSERT_TRUE(writer.Open());
    writer.Publish(0);
    CCaptureRings rings;
    ASSERT_TRUE(rings.Open(kSerial, CRingWriter::kPort));
    EXPECT_EQ(ReadAll(rings), "") << "what was published before the start is not read";
    writer.Publish(1);
    writer.Publish(2);
    EXPECT_EQ(ReadAll(rings), " V101 A101 V102 A102");

    // A frame whose audio block is not published yet: the next frame waits for it.
    writer.Publish(3, {SIMCARD_KIND_VIDEO});
    EXPECT_EQ(ReadAll(rings), " V103");
    SIMCARD_SLOT_HEADER slot;
    const uint8_t* data = nullptr;
    EXPECT_EQ(rings.ReadNext(&slot, &data), CCaptureRings::READ_LATER);
    writer.Publish(3, {SIMCARD_KIND_AUDIO});
    EXPECT_EQ(ReadAll(rings), " A103");

    // Ten more while nobody reads: the video ring of four keeps only the newest, and the slot
    // that the writer takes next is not trusted. The audio ring of sixteen still holds the
    // skipped frames' blocks; they are skipped with their frames.
    for (uint32_t p = 4; p < 14; ++p) writer.Publish(p);
    EXPECT_EQ(ReadAll(rings), " V111 A111 V112 A112 V113 A113");
}

TEST(CaptureRings, TheReaderKeepsTheGeometryItCheckedAndEachRingsOwnSlotSize) {
    CRingWriter writer;
    ASSERT_TRUE(writer.Open());
    CCaptureRings rings;
    ASSERT_TRUE(rings.Open(kSerial, CRingWriter::kPort));
    writer.ForgeGeometry();
    writer.Publish(0);
    EXPECT_EQ(ReadAll(rings), " V100 A100");
    // An audio block longer than an audio slot, though a video slot would hold it: not read.
    writer.Publish(1, {SIMCARD_KIND_VIDEO});
    writer.Publish(1, {SIMCARD_KIND_AUDIO}, CRingWriter::kVideoBytes - CRingWriter::kAudioBytes);
    writer.Publish(2);
    EXPECT_EQ(ReadAll(rings), " V101 V102 A102");
}

TEST(CaptureRings, APortWithoutRingsOpensNothing) {
    CCaptureRings rings;
    GUID other = kSerial;
    other.Data2 = 0x00B2;
    EXPECT_FALSE(rings.Open(other, 0));
    SIMCARD_SLOT_HEADER slot;
    const uint8_t* data = nullptr;
    EXPECT_EQ(rings.ReadNext(&slot, &data), CCaptureRings::READ_NONE);
}

class CWriteBlock {
public:
    enum { kPort = 1, kVideoArea = 4096, kAudioBuffer = 64, kFrame = 3000 };

    enum { kBytes = 8192 };

    // A mapping of kBytes whose header says h (as the service writes it, or forged).
    bool Make(const WRITE_DATA_HEADER& h = {kBytes, kVideoArea, kFrame, kAudioBuffer, {0, 0}}) {
        wchar_t name[SHARED_OBJECT_NAME_CHARS];
        BuildSharedObjectName(name, SHARED_OBJECT_NAME_CHARS, SHARED_WRITE_DATA, kSerial, kPort, 0);
        if (!m_block.Make(name, kBytes)) return false;
        std::memcpy(m_block.view, &h, sizeof h);
        wchar_t event[SIMCARD_NAME_CHARS];
        SimCardObjectName(event, SIMCARD_NAME_NEED_DATA, kSerial, kPort);
        m_hNeedData = CreateEventW(nullptr, FALSE, FALSE, event);
        return m_hNeedData != nullptr;
    }
    ~CWriteBlock() {
        if (m_hNeedData) CloseHandle(m_hNeedData);
    }
    const WRITE_DATA_HEADER* Header() const { return reinterpret_cast<const WRITE_DATA_HEADER*>(m_block.view); }
    const uint8_t* At(uint32_t offset) const { return m_block.view + offset; }
    HANDLE NeedData() const { return m_hNeedData; }

private:
    MAPPING m_block;
    HANDLE m_hNeedData = nullptr;
};

struct NEED_DATA_COUNT {
    volatile LONG calls;
    HANDLE called;
};

void ZRAPI_CALL CountNeedData(uint32_t* event, void* ctx) {
    auto* count = static_cast<NEED_DATA_COUNT*>(ctx);
    if (*event == ZRAPI_SEND_EVENT_NEED_DATA) InterlockedIncrement(&count->calls);
    SetEvent(count->called);
}

TEST(SendStream, BlocksGoIntoTheWriteDataBlockAsItsHeaderAllows) {
    CWriteBlock block;
    ASSERT_TRUE(block.Make());
    NEED_DATA_COUNT count = {0, CreateEventW(nullptr, FALSE, FALSE, nullptr)};
    TRef_t<CSendStream> send(new CSendStream(kSerial, CWriteBlock::kPort, &CountNeedData, &count));
    ASSERT_TRUE(send->Start());
    SetEvent(block.NeedData());
    EXPECT_EQ(WaitForSingleObject(count.called, 10000), WAIT_OBJECT_0) << "the card's request reaches the callback";
    EXPECT_EQ(count.calls, 1);

    std::vector<uint8_t> video(5000, 0x5A), audio0(100, 0x11), audio1(100, 0x22);
    ZRAPI_SEND_DATA good = {};
    good.video = video.data();
    good.video_len = CWriteBlock::kFrame;
    good.video_buf_size = uint32_t(video.size());
    good.audio[0] = audio0.data();
    good.audio[1] = audio1.data();
    good.audio_len[0] = good.audio_len[1] = CWriteBlock::kAudioBuffer;
    good.audio_buf_size[0] = good.audio_buf_size[1] = uint32_t(audio0.size());
    struct {
        const char* what;
        void (*change)(ZRAPI_SEND_DATA*);
        int result;
    } cases[] = {
        {"a frame of the send's size with full audio planes", [](ZRAPI_SEND_DATA*) {}, ZR_OK},
        {"a larger buffer: the frame's bytes are taken", [](ZRAPI_SEND_DATA* d) { d->video_len = 5000; }, ZR_OK},
        {"no audio", [](ZRAPI_SEND_DATA* d) { d->audio_len[0] = d->audio_len[1] = 0; }, ZR_OK},
        {"a short frame", [](ZRAPI_SEND_DATA* d) { d->video_len = CWriteBlock::kFrame - 1; }, ZR_ERR_VIDEO_LENGTH},
        {"no picture", [](ZRAPI_SEND_DATA* d) { d->video = nullptr; }, ZR_ERR_PARAM},
        {"longer than its own buffer", [](ZRAPI_SEND_DATA* d) { d->video_buf_size = 10; }, ZR_ERR_PARAM},
        {"an audio plane past the block's buffer",
         [](ZRAPI_SEND_DATA* d) { d->audio_len[1] = CWriteBlock::kAudioBuffer + 2; }, ZR_ERR_AUDIO_LENGTH},
        {"an audio plane past its own buffer", [](ZRAPI_SEND_DATA* d) { d->audio_buf_size[0] = 8; }, ZR_ERR_PARAM},
        {"an audio plane without memory", [](ZRAPI_SEND_DATA* d) { d->audio[0] = nullptr; }, ZR_ERR_PARAM},
    };
    for (const auto& c : cases) {
        ZRAPI_SEND_DATA d = good;
        c.change(&d);
        EXPECT_EQ(send->Write(d), c.result) << c.what;
    }
    // The last accepted block is what the block holds: frame_size bytes of video, both planes.
    EXPECT_EQ(block.At(WriteDataVideoOffset())[CWriteBlock::kFrame - 1], 0x5A);
    EXPECT_EQ(block.At(WriteDataVideoOffset())[CWriteBlock::kFrame], 0) << "nothing past the frame";
    EXPECT_EQ(block.Header()->audio_len[0], 0u);
    ZRAPI_SEND_DATA d = good;
    ASSERT_EQ(send->Write(d), ZR_OK);
    WRITE_DATA_LAYOUT layout = {0, CWriteBlock::kVideoArea, CWriteBlock::kAudioBuffer};
    EXPECT_EQ(block.At(WriteDataAudioOffset(layout, 0))[CWriteBlock::kAudioBuffer - 1], 0x11);
    EXPECT_EQ(block.At(WriteDataAudioOffset(layout, 1))[0], 0x22);
    EXPECT_EQ(block.Header()->audio_len[1], uint32_t(CWriteBlock::kAudioBuffer));

    send->Stop(5000);
    SetEvent(block.NeedData());
    WaitForSingleObject(count.called, 100);  // set by a callback that should not come
    EXPECT_EQ(count.calls, 1) << "no callback after Stop";
    CloseHandle(count.called);
}

// Begin send takes a block only when its header's areas lie inside the mapping, however the
// sizes add up in 32 bits.
TEST(SendStream, AHeaderThatDoesNotFitItsMappingIsRefused) {
    const uint32_t fits = CWriteBlock::kBytes - WRITE_DATA_HEADER_SIZE - 2 * CWriteBlock::kAudioBuffer;
    struct {
        const char* what;
        WRITE_DATA_HEADER header;
        bool taken;
    } cases[] = {
        {"both audio buffers end at the mapping's end",
         {CWriteBlock::kBytes, fits, CWriteBlock::kFrame, CWriteBlock::kAudioBuffer, {0, 0}}, true},
        {"the second audio buffer one byte past it",
         {CWriteBlock::kBytes, fits + 1, CWriteBlock::kFrame, CWriteBlock::kAudioBuffer, {0, 0}}, false},
        {"a video area larger than the block",
         {CWriteBlock::kVideoArea - 1, CWriteBlock::kVideoArea, CWriteBlock::kFrame, 64, {0, 0}}, false},
        {"sizes whose 32-bit sum wraps to a small offset", {0xFFFFFFFF, 0xFFFFF000, 0x1000, 0x1000, {0, 0}}, false},
    };
    for (const auto& c : cases) {
        CWriteBlock block;
        ASSERT_TRUE(block.Make(c.header)) << c.what;
        TRef_t<CSendStream> send(new CSendStream(kSerial, CWriteBlock::kPort, nullptr, nullptr));
        EXPECT_EQ(send->Start(), c.taken) << c.what;
        send->Stop(5000);
    }
}

}  // namespace
