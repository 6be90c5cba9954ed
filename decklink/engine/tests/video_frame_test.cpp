/*
 * Checks the engine's video frames: how their buffers are sized, kept and returned, and how they
 * hold timecode and ancillary objects. It also covers interface queries, the conversion classes,
 * and the reuse of released frames by the output that made them. Ownership is mostly judged by
 * reference counts: the fakes report theirs through Refs(), and other objects through what AddRef
 * and Release return. The first tests use frames that stand alone, while the last two create
 * theirs through an output, where a final release pools the frame instead of deleting it.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "decklink/module/class_table.h"
#include "decklink/engine/frame_ancillary.h"
#include "decklink/engine/port_send.h"
#include "decklink/engine/tests/host_fakes.h"
#include "decklink/tests/port_table_fixture.h"
#include "decklink/engine/video_frame.h"

namespace {

const BMDPixelFormat kFormat10BitRGB = BMDPixelFormat(0x72323130);  // 'r210', not served

struct GEOMETRY {
    int width, height, row_bytes;
    BMDPixelFormat format;
};

// A served format needs at least its own minimum of row bytes, and the buffer gets 256 bytes
// beyond row bytes times height. For 1920 pixels of 8-bit YUV the minimum is 3840, so 3839 is
// refused, and 3840 * 1080 + 256 gives 4147456. A width of 1921 counts as 1922 pixels, which makes
// 3844. In 10-bit YUV, 40 blocks of 128 bytes make 5120.
TEST(MutableVideoFrame, AllocBufferSizesEachServedFormatAndRefusesTheRestUnchanged) {
    struct CASE {
        GEOMETRY g;
        HRESULT hr;
        uint32_t capacity;
    } cases[] = {
        {{1920, 1080, 3840, bmdFormat8BitYUV}, S_OK, 3840 * 1080 + 256},
        {{1920, 1080, 7680, bmdFormat8BitARGB}, S_OK, 7680 * 1080 + 256},
        {{1280, 720, 5120, bmdFormat8BitBGRA}, S_OK, 5120 * 720 + 256},
        {{1920, 1080, 5120, bmdFormat10BitYUV}, S_OK, 5120 * 1080 + 256},  // 40 blocks of 48 pixels
        {{1921, 2, 3844, bmdFormat8BitYUV}, S_OK, 3844 * 2 + 256},          // an odd width takes the pair
        {{1920, 1080, 4800, bmdFormat10BitYUV}, E_INVALIDARG, 0},           // 2.5 bytes a pixel is short
        {{1920, 1080, 3839, bmdFormat8BitYUV}, E_INVALIDARG, 0},
        {{1920, 1080, 7680, kFormat10BitRGB}, E_INVALIDARG, 0},
        {{0, 1080, 3840, bmdFormat8BitYUV}, E_INVALIDARG, 0},
        {{1920, -1, 3840, bmdFormat8BitYUV}, E_INVALIDARG, 0},
        {{16384, 32768, 65536, bmdFormat8BitBGRA}, E_INVALIDARG, 0},  // 2 GiB does not fit
    };
    for (const CASE& c : cases) {
        CZRMutableVideoFrame frame;
        // Each case starts from a small valid frame, so a refusal has a buffer, a width and a
        // format that it could wrongly disturb.
        ASSERT_EQ(frame.AllocBuffer(8, 2, 16, bmdFormat8BitYUV, 0, nullptr), S_OK);
        uint8_t* before = frame.Bytes();
        EXPECT_EQ(frame.AllocBuffer(c.g.width, c.g.height, c.g.row_bytes, c.g.format, bmdFrameFlagFlipVertical,
                                    nullptr),
                  c.hr)
            << c.g.width << "x" << c.g.height << " " << c.g.row_bytes;
        if (c.hr == S_OK) {
            EXPECT_EQ(frame.Capacity(), c.capacity);
            EXPECT_EQ(frame.GetWidth(), c.g.width);
            EXPECT_EQ(frame.GetRowBytes(), c.g.row_bytes);
            EXPECT_EQ(frame.GetPixelFormat(), c.g.format);
            EXPECT_EQ(frame.GetFlags(), BMDFrameFlags(bmdFrameFlagFlipVertical));
            // Writing up to the capacity takes in the 256 extra bytes, so a buffer shorter than it
            // claims would be overrun here.
            memset(frame.Bytes(), 0xA5, c.capacity);  // the whole buffer is the frame's
        } else {
            EXPECT_EQ(frame.Bytes(), before) << "refused without change";
            EXPECT_EQ(frame.GetWidth(), 8);
            EXPECT_EQ(frame.GetPixelFormat(), bmdFormat8BitYUV);
        }
    }
}

// The first argument is the buffer size wanted, and the picture's row bytes times height only has
// to fit in it. Unlike AllocBuffer, nothing is added: the capacity is the size asked for.
TEST(MutableVideoFrame, ResizeKeepsABufferThatSufficesAndTakesExactlyTheNewSizeOtherwise) {
    CZRMutableVideoFrame frame;
    ASSERT_EQ(frame.ResizeBuffer(4000, 20, 10, 40, bmdFormat8BitYUV), S_OK);
    EXPECT_EQ(frame.Capacity(), 4000u);
    uint8_t* first = frame.Bytes();
    first[0] = 0x5A;
    frame.SetFlags(bmdFrameFlagFlipVertical);
    // 400 bytes fit in the 4000 already held, so the buffer and its contents stay while the
    // geometry and format change.
    ASSERT_EQ(frame.ResizeBuffer(400, 10, 10, 40, bmdFormat8BitBGRA), S_OK);
    EXPECT_EQ(frame.Bytes(), first);
    EXPECT_EQ(first[0], 0x5A) << "contents kept";
    EXPECT_EQ(frame.Capacity(), 4000u);
    // A resize clears the flags, even when it keeps the buffer.
    EXPECT_EQ(frame.GetFlags(), BMDFrameFlags(0));
    EXPECT_EQ(frame.GetPixelFormat(), bmdFormat8BitBGRA);
    // The picture needs just 40 * 20 = 800 bytes, yet the capacity becomes 8000: the size argument
    // decides, not the geometry.
    ASSERT_EQ(frame.ResizeBuffer(8000, 20, 20, 40, bmdFormat8BitYUV), S_OK);
    EXPECT_EQ(frame.Capacity(), 8000u);
    memset(frame.Bytes(), 0, 8000);
    // Row bytes x height must fit the size; a refusal changes nothing.
    uint8_t* kept = frame.Bytes();
    // One byte less than 40 * 20 = 800.
    EXPECT_EQ(frame.ResizeBuffer(799, 20, 20, 40, bmdFormat8BitYUV), E_INVALIDARG);
    // Here the rows do fit the size, as 262144 * 16384 is exactly 2^32, but that total is beyond
    // 32 bits and would wrap to 0 there. It has to be refused by its magnitude.
    EXPECT_EQ(frame.ResizeBuffer(int64_t(1) << 32, 65536, 16384, 262144, bmdFormat8BitBGRA), E_INVALIDARG);
    EXPECT_EQ(frame.Bytes(), kept);
    EXPECT_EQ(frame.GetHeight(), 20);
}

TEST(MutableVideoFrame, AnAllocatorBufferIsHeldWithTheAllocatorAndGoesBackToIt) {
    CTestAllocator allocator;
    {
        CZRMutableVideoFrame frame;
        ASSERT_EQ(frame.AllocBuffer(1920, 1080, 3840, bmdFormat8BitYUV, 0, &allocator), S_OK);
        EXPECT_EQ(allocator.m_nLastSize, 3840u * 1080 + 256);
        // One reference is the test's and one the frame's, which keeps the allocator alive for as
        // long as its buffer is out.
        EXPECT_EQ(allocator.Refs(), 2);
        EXPECT_EQ(frame.Allocator(), &allocator);
        // A resize to a smaller size still leaves the allocator: the frame ends with a heap buffer.
        ASSERT_EQ(frame.ResizeBuffer(1000, 10, 10, 20, bmdFormat8BitYUV), S_OK);
        // The large buffer would have sufficed, but it belongs to the allocator. It goes back, the
        // reference goes with it, and the heap buffer has exactly the 1000 bytes asked for.
        EXPECT_EQ(allocator.Outstanding(), 0);
        EXPECT_EQ(allocator.Refs(), 1);
        EXPECT_EQ(frame.Allocator(), nullptr);
        EXPECT_EQ(frame.Capacity(), 1000u);
        // Takes an allocator buffer once more, so that the end of the scope has one to return.
        ASSERT_EQ(frame.AllocBuffer(16, 2, 32, bmdFormat8BitYUV, 0, &allocator), S_OK);
    }
    EXPECT_EQ(allocator.Outstanding(), 0) << "destroying the frame returns its buffer";
    EXPECT_EQ(allocator.Refs(), 1);

    // A refusing allocator must leave a new frame as empty as it was, with no buffer and no
    // reference held.
    allocator.m_bRefuse = true;
    CZRMutableVideoFrame frame;
    EXPECT_EQ(frame.AllocBuffer(16, 2, 32, bmdFormat8BitYUV, 0, &allocator), E_OUTOFMEMORY);
    EXPECT_EQ(frame.Bytes(), nullptr);
    EXPECT_EQ(allocator.Refs(), 1) << "no reference kept for a refused buffer";
}

// A frame has one timecode at a time, either an object or components, and answers only for the
// format it was set with. Another format gets S_FALSE, which is a success code, so callers must
// compare with S_OK before they use the pointer.
TEST(MutableVideoFrame, TimecodeAndAncillaryObjectsAreHeldCountedAndAnsweredByFormat) {
    CTestTimecode timecode;
    // Born with one reference, the test's, which outlives the frame and is given up in the last
    // line.
    CZRVideoFrameAncillary* ancillary = new CZRVideoFrameAncillary(bmdFormat8BitYUV, bmdModeHD1080p25);
    {
        CZRMutableVideoFrame frame;
        IDeckLinkTimecode* got = nullptr;
        EXPECT_EQ(frame.GetTimecode(bmdTimecodeVITC, &got), S_FALSE);
        EXPECT_EQ(frame.GetTimecode(bmdTimecodeVITC, nullptr), E_FAIL);
        ASSERT_EQ(frame.SetTimecode(bmdTimecodeVITC, &timecode), S_OK);
        EXPECT_EQ(timecode.Refs(), 2);
        EXPECT_EQ(frame.GetTimecode(bmdTimecodeRP188LTC, &got), S_FALSE);
        EXPECT_EQ(got, nullptr);
        ASSERT_EQ(frame.GetTimecode(bmdTimecodeVITC, &got), S_OK);
        EXPECT_EQ(got, &timecode);
        // The test, the frame and the caller of GetTimecode hold one each; the caller has to
        // release its own.
        EXPECT_EQ(timecode.Refs(), 3);
        got->Release();
        // Components take the place of the object, answered in their own format with the
        // frame's user bits.
        ASSERT_EQ(frame.SetTimecodeUserBits(bmdTimecodeRP188LTC, 0x1234), S_OK);
        ASSERT_EQ(frame.SetTimecodeFromComponents(bmdTimecodeRP188LTC, 1, 2, 13, 24, bmdTimecodeIsDropFrame), S_OK);
        // Setting components drops the object at once, not when the frame ends.
        EXPECT_EQ(timecode.Refs(), 1);
        EXPECT_EQ(frame.GetTimecode(bmdTimecodeVITC, &got), S_FALSE);
        ASSERT_EQ(frame.GetTimecode(bmdTimecodeRP188LTC, &got), S_OK);
        unsigned char hms[4] = {};
        EXPECT_EQ(got->GetComponents(&hms[0], &hms[1], &hms[2], &hms[3]), S_OK);
        EXPECT_EQ(std::vector<int>(hms, hms + 4), (std::vector<int>{1, 2, 13, 24}));
        // Each byte holds two decimal digits, so 1, 2, 13 and 24 read as 01 02 13 24 in
        // hexadecimal.
        EXPECT_EQ(got->GetBCD(), 0x01021324u);
        EXPECT_EQ(got->GetFlags(), BMDTimecodeFlags(bmdTimecodeIsDropFrame));
        BMDTimecodeUserBits bits = 0;
        EXPECT_EQ(got->GetTimecodeUserBits(&bits), S_OK);
        EXPECT_EQ(bits, 0x1234u);
        BSTR text = nullptr;
        ASSERT_EQ(got->GetString(&text), S_OK);
        // The drop-frame flag shows as the semicolon before the frames.
        EXPECT_STREQ(text, L"01:02:13;24");
        // The string is the caller's to free.
        SysFreeString(text);
        // The timecode answered for components is the caller's alone: the frame keeps no reference
        // to it, so this release is the last.
        EXPECT_EQ(got->Release(), 0u);
        // An object takes the place of components; none leaves no timecode of any format.
        frame.SetTimecode(bmdTimecodeVITC, &timecode);
        EXPECT_EQ(frame.GetTimecode(bmdTimecodeRP188LTC, &got), S_FALSE);
        ASSERT_EQ(frame.SetTimecode(bmdTimecodeVITC, nullptr), S_OK);
        EXPECT_EQ(timecode.Refs(), 1);
        EXPECT_EQ(frame.GetTimecode(bmdTimecodeVITC, &got), S_FALSE);
        // Set again so that the frame's destruction has a timecode to release.
        frame.SetTimecode(bmdTimecodeVITC, &timecode);

        IDeckLinkVideoFrameAncillary* held = nullptr;
        EXPECT_EQ(frame.GetAncillaryData(&held), S_FALSE);
        ASSERT_EQ(frame.SetAncillaryData(ancillary), S_OK);
        ASSERT_EQ(frame.GetAncillaryData(&held), S_OK);
        EXPECT_EQ(held, ancillary);
        // Two remain after the caller's is gone: the test's and the frame's.
        EXPECT_EQ(held->Release(), 2u);
    }
    EXPECT_EQ(timecode.Refs(), 1) << "the frame's destruction releases its timecode";
    EXPECT_EQ(ancillary->Release(), 0u) << "and its ancillary data";
}

// A successful query adds a reference. With the one from new, the two that succeed make three,
// which the releases count down as 2, 1 and 0.
TEST(VideoFrameObjects, QueriesAnswerTheirOwnInterfacesOnly) {
    CZRMutableVideoFrame* frame = new CZRMutableVideoFrame;
    // A value other than null, so that a refused query is seen to clear the pointer.
    void* out = reinterpret_cast<void*>(1);
    EXPECT_EQ(frame->QueryInterface(IID_IDeckLinkVideoFrame, &out), S_OK);
    EXPECT_EQ(out, static_cast<IDeckLinkVideoFrame*>(frame));
    EXPECT_EQ(frame->QueryInterface(IID_IDeckLinkMutableVideoFrame, &out), S_OK);
    EXPECT_EQ(frame->QueryInterface(IID_IDeckLinkOutput, &out), E_NOINTERFACE);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(frame->QueryInterface(IID_IUnknown, nullptr), E_POINTER);
    EXPECT_EQ(frame->Release(), 2u);
    EXPECT_EQ(frame->Release(), 1u);
    EXPECT_EQ(frame->Release(), 0u) << "a frame of no port is deleted";

    CZRVideoFrameAncillary* ancillary = new CZRVideoFrameAncillary(bmdFormat10BitYUV, bmdModeHD720p50);
    // Unlike a refused query, a refused line leaves the caller's pointer as it was. The marker
    // shows this after line numbers at both ends of the range.
    void* line = reinterpret_cast<void*>(1);
    for (unsigned int number : {0u, 1u, 21u, 0xFFFFFFFFu})
        EXPECT_EQ(ancillary->GetBufferForVerticalBlankingLine(number, &line), E_FAIL);
    EXPECT_EQ(line, reinterpret_cast<void*>(1));
    EXPECT_EQ(ancillary->GetPixelFormat(), bmdFormat10BitYUV);
    EXPECT_EQ(ancillary->GetDisplayMode(), bmdModeHD720p50);
    ancillary->Release();
}

// Both class ids lead to an object with the current interface, made through the class table.
// ConvertFrame answers S_FALSE before it needs its frames, as the null pair shows.
TEST(VideoConversion, BothClassesMakeTheCurrentInterfaceThatConvertsNothing) {
    for (const CLSID* clsid : {&CLSID_CDeckLinkVideoConversion, &CLSID_CDeckLinkVideoConversion_v7_6}) {
        const CLASS_ENTRY* entry = FindClassEntry(*clsid);
        ASSERT_NE(entry, nullptr);
        ASSERT_NE(entry->pfnCreate, nullptr);
        IDeckLinkVideoConversion* conversion = nullptr;
        ASSERT_EQ(entry->pfnCreate(IID_IDeckLinkVideoConversion, reinterpret_cast<void**>(&conversion)), S_OK);
        CZRMutableVideoFrame a, b;
        EXPECT_EQ(conversion->ConvertFrame(&a, &b), S_FALSE);
        EXPECT_EQ(conversion->ConvertFrame(nullptr, nullptr), S_FALSE);
        // Creation hands over a single reference, so this release ends the object.
        EXPECT_EQ(conversion->Release(), 0u);
        void* out = reinterpret_cast<void*>(1);
        // The older interface is refused even by the class that bears its version, and the pointer
        // is cleared.
        EXPECT_EQ(entry->pfnCreate(IID_IDeckLinkVideoConversion_v7_6, &out), E_NOINTERFACE);
        EXPECT_EQ(out, nullptr);
        EXPECT_EQ(entry->pfnCreate(IID_IDeckLinkVideoConversion, nullptr), E_POINTER);
    }
}

// Frames a host releases wait in their engine's pool and come back from CreateVideoFrame.
TEST_F(PortTableTest, ReleasedHostFramesAreReusedWhileTheirEngineLivesAndDeletedAfter) {
    IDeckLinkOutput* output = Query<IDeckLinkOutput>(Port(0, 0), IID_IDeckLinkOutput);
    ASSERT_NE(output, nullptr);
    IDeckLinkMutableVideoFrame* frame = nullptr;
    ASSERT_EQ(output->CreateVideoFrame(1920, 1080, 3840, bmdFormat8BitYUV, 0, &frame), S_OK);
    // Kept to compare addresses only: after the last release the frame belongs to the pool and
    // must not be touched through it.
    IDeckLinkMutableVideoFrame* first = frame;
    frame->AddRef();
    EXPECT_EQ(frame->Release(), 1u);
    // The count reaches 0, yet the frame goes to the pool rather than being deleted.
    EXPECT_EQ(frame->Release(), 0u);
    // A different size, format and flags show that a pooled frame is set up anew for each request.
    ASSERT_EQ(output->CreateVideoFrame(1280, 720, 5120, bmdFormat8BitBGRA, bmdFrameFlagFlipVertical, &frame), S_OK);
    EXPECT_EQ(frame, first) << "the pooled frame is given out again";
    EXPECT_EQ(frame->GetWidth(), 1280);
    EXPECT_EQ(frame->GetPixelFormat(), bmdFormat8BitBGRA);
    EXPECT_EQ(frame->GetFlags(), BMDFrameFlags(bmdFrameFlagFlipVertical));
    EXPECT_EQ(frame->AddRef(), 2u) << "with one reference";
    frame->Release();
    IDeckLinkMutableVideoFrame* refused = nullptr;
    // The row is one byte short here and the format isn't served below. Both leave the caller's
    // pointer null.
    EXPECT_EQ(output->CreateVideoFrame(1920, 1080, 3839, bmdFormat8BitYUV, 0, &refused), E_INVALIDARG);
    EXPECT_EQ(output->CreateVideoFrame(16, 2, 64, kFormat10BitRGB, 0, &refused), E_INVALIDARG);
    EXPECT_EQ(refused, nullptr);

    // Frames of an allocator go through it again and are never stranded as heap frames.
    CTestAllocator allocator;
    ASSERT_EQ(output->SetVideoOutputFrameMemoryAllocator(&allocator), S_OK);
    IDeckLinkMutableVideoFrame* host = nullptr;
    ASSERT_EQ(output->CreateVideoFrame(1920, 1080, 3840, bmdFormat8BitYUV, 0, &host), S_OK);
    // Each round releases the frame and asks for the same size again. If a buffer were kept back
    // on the way, the count of outstanding ones would grow past the one in use.
    for (int i = 0; i < 20; ++i) {
        host->Release();
        ASSERT_EQ(output->CreateVideoFrame(1920, 1080, 3840, bmdFormat8BitYUV, 0, &host), S_OK);
        void* bytes = nullptr;
        host->GetBytes(&bytes);
        ASSERT_NE(bytes, nullptr);
    }
    EXPECT_EQ(allocator.Outstanding(), 1);
    // The refusal comes while the frame is between owners, and creation reports it as
    // E_OUTOFMEMORY. Once the allocator serves again, the same request succeeds, so the failure
    // leaves the output usable.
    allocator.m_bRefuse = true;
    host->Release();
    EXPECT_EQ(output->CreateVideoFrame(1920, 1080, 3840, bmdFormat8BitYUV, 0, &host), E_OUTOFMEMORY);
    allocator.m_bRefuse = false;
    ASSERT_EQ(output->CreateVideoFrame(1920, 1080, 3840, bmdFormat8BitYUV, 0, &host), S_OK);

    // The engine goes while the host still holds frames: their last release deletes them.
    EXPECT_EQ(output->Release(), 0u);
    // The second reference belongs to the frame in host, whose buffer still has to go back to the
    // allocator.
    EXPECT_EQ(allocator.Refs(), 2) << "the engine's own reference is gone, the frame's is not";
    EXPECT_EQ(host->Release(), 0u);
    EXPECT_EQ(allocator.Outstanding(), 0);
    EXPECT_EQ(allocator.Refs(), 1);
    // This frame was made before the allocator was set, so its release has no effect on the counts
    // above.
    EXPECT_EQ(frame->Release(), 0u);
}

// A frame given out again is new to its host: its last owner's timecode, user bits and ancillary
// data went when it came back to the pool, the owner's objects let go of then.
TEST_F(PortTableTest, AFrameGivenOutAgainCarriesNothingOfItsLastOwner) {
    IDeckLinkOutput* output = Query<IDeckLinkOutput>(Port(0, 0), IID_IDeckLinkOutput);
    ASSERT_NE(output, nullptr);
    CTestTimecode timecode;
    IDeckLinkVideoFrameAncillary* ancillary = nullptr;
    ASSERT_EQ(output->CreateAncillaryData(bmdFormat8BitYUV, &ancillary), S_OK);
    // The first pass leaves components behind and the second an object, as the pool has to clear
    // both kinds.
    for (bool object : {false, true}) {
        SCOPED_TRACE(object ? "a timecode object" : "timecode components");
        IDeckLinkMutableVideoFrame* frame = nullptr;
        ASSERT_EQ(output->CreateVideoFrame(1920, 1080, 3840, bmdFormat8BitYUV, 0, &frame), S_OK);
        if (object) {
            frame->SetTimecode(bmdTimecodeRP188LTC, &timecode);
        } else {
            frame->SetTimecodeFromComponents(bmdTimecodeRP188LTC, 10, 0, 0, 0, 0);
        }
        frame->SetTimecodeUserBits(bmdTimecodeRP188LTC, 0x55);
        frame->SetAncillaryData(ancillary);
        IDeckLinkMutableVideoFrame* last = frame;
        EXPECT_EQ(frame->Release(), 0u);
        // AddRef and Release together only read the count: 1 means that the test's own reference
        // is left.
        ancillary->AddRef();
        EXPECT_EQ(ancillary->Release(), 1u) << "the pooled frame let go of the ancillary data";
        EXPECT_EQ(timecode.Refs(), 1) << "and of the timecode";
        ASSERT_EQ(output->CreateVideoFrame(1920, 1080, 3840, bmdFormat8BitYUV, 0, &frame), S_OK);
        // The checks below mean something only on the same frame, since a new one would pass them
        // anyway.
        ASSERT_EQ(frame, last);
        IDeckLinkVideoFrameAncillary* held = nullptr;
        EXPECT_EQ(frame->GetAncillaryData(&held), S_FALSE);
        IDeckLinkTimecode* got = nullptr;
        EXPECT_EQ(frame->GetTimecode(bmdTimecodeRP188LTC, &got), S_FALSE);
        // Components set now answer with no user bits of the last owner's.
        frame->SetTimecodeFromComponents(bmdTimecodeRP188LTC, 1, 0, 0, 0, 0);
        ASSERT_EQ(frame->GetTimecode(bmdTimecodeRP188LTC, &got), S_OK);
        // Starts at 1 so that the 0 must have been written; 0x55 here would be the last owner's
        // bits.
        BMDTimecodeUserBits bits = 1;
        got->GetTimecodeUserBits(&bits);
        EXPECT_EQ(bits, 0u);
        got->Release();
        // Puts the frame back in the pool, where the next pass finds it.
        frame->Release();
    }
    // Both passes have given back what they took, so the test's reference is the last.
    EXPECT_EQ(ancillary->Release(), 0u);
    EXPECT_EQ(output->Release(), 0u);
}

}  // namespace
