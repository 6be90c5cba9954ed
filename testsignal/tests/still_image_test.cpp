// Still images that the tests make, through the image decoder and the video generator.
#include <windows.h>
#include <wincodec.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include "cardapi/fourcc.h"
#include "cardapi/picturo.h"
#include "tests/support/test_process.h"
#include "tests/support/text_file.h"
#include "testsignal/image_decoder.h"
#include "testsignal/tests/image_files.h"
#include "testsignal/video_generator.h"

namespace {

using tstest::BGRA_PICTURE;

// The frame that the image library makes of a BGRA picture at the output's FOURCC and size.
std::vector<uint8_t> Converted(const BGRA_PICTURE& p, uint32_t fourcc, int width, int height) {
    // The input record only points at the picture's pixels, so p must outlive the conversion. The
    // output's memory comes from the library, and is copied into the vector before it is released.
    MediaSample in, out;
    EXPECT_EQ(YTMedia_Video_InitSampleData(&in, FOURCC_BGRA, 0, p.width, p.width * 4, p.height,
                                           const_cast<uint8_t*>(p.pixels.data())),
              PICTURO_OK);
    EXPECT_EQ(YTMedia_Video_AllocSampleData(&out, fourcc, 0, width, height), PICTURO_OK);
    IPicturo2* converter = Picturo2_CreateInstance();
    EXPECT_EQ(converter->ConvertSample(&in, &out, 4, 0, 6, 0), PICTURO_OK);
    converter->Release();
    std::vector<uint8_t> bytes(out.buffer, out.buffer + out.data_bytes);
    YTMedia_ReleaseSample(&out);
    return bytes;
}

// A palette of 256 distinct opaque colours, and indices that use them all.
std::vector<uint32_t> Palette256() {
    // Red and blue step by odd factors modulo 256, so neither repeats within the 256 entries.
    // Entry 1 has red 0x35, green 0xFE and blue 0x07: 0xFF35FE07.
    std::vector<uint32_t> p;
    for (uint32_t i = 0; i < 256; ++i) p.push_back(0xFF000000u | (i * 0x35 % 256) << 16 | (255 - i) << 8 | (i * 7 % 256));
    return p;
}
// The index changes every 4 pixels and moves on by 13 from row to row, so pixel (4, 1) has index
// 14. A shifted or swapped row therefore shows up in a comparison.
std::vector<uint8_t> Indices(int w, int h) {
    std::vector<uint8_t> idx;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) idx.push_back(uint8_t((x / 4 + y * 13) % 256));
    return idx;
}
// Taking the low byte of 0xAARRGGBB first yields B, G, R, A: 0xFF35FE07 becomes 07 FE 35 FF.
BGRA_PICTURE FromPalette(int w, int h, const std::vector<uint8_t>& idx, const std::vector<uint32_t>& pal) {
    BGRA_PICTURE p{w, h, {}};
    for (uint8_t i : idx)
        for (int c = 0; c < 4; ++c) p.pixels.push_back(uint8_t(pal[i] >> (8 * c)));
    return p;
}

// Google Test builds a new fixture for each test, so each has its own folder object and may reuse
// file names.
class StillImageTest : public ::testing::Test {
protected:
    StillImageTest() : m_folder(L"stills") {}
    std::wstring Path(const wchar_t* name) const { return m_folder.Path() + L"\\" + name; }

    std::vector<uint8_t> Frame(CVideoGenerator* g, uint32_t fourcc, int w, int h) {
        // The probe is allocated only to learn how many bytes a frame takes at this FOURCC and
        // size, which leaves the row layout to the image library. The 0x5A fill makes bytes that
        // GetFrame fails to write likely to show as a difference.
        MediaSample probe;
        YTMedia_Video_AllocSampleData(&probe, fourcc, 0, w, h);
        std::vector<uint8_t> f(probe.data_bytes, 0x5A);
        YTMedia_ReleaseSample(&probe);
        EXPECT_TRUE(g->GetFrame(f.data(), w, h));
        return f;
    }

    qctest::CTempFolder_t m_folder;
};

// Lossless files come out exactly as the image library converts and scales their pixels,
// bigger and smaller than the output.
TEST_F(StillImageTest, LosslessFilesAreScaledIntoTheOutput) {
    const std::vector<uint32_t> pal = Palette256();
    // A null container stands for the GIF cases, which go through the palette writer and whose
    // expected picture is rebuilt from indices and palette.
    const struct {
        const wchar_t* name;
        const GUID* container;
        int w, h;
        uint32_t fourcc;
        int outW, outH;
    } cases[] = {
        {L"big.bmp", &GUID_ContainerFormatBmp, 640, 360, FOURCC_UYVY, 320, 180},
        {L"small.png", &GUID_ContainerFormatPng, 80, 45, FOURCC_UYVY, 320, 180},
        {L"tall.png", &GUID_ContainerFormatPng, 50, 300, FOURCC_V210, 1280, 720},
        {L"small.gif", nullptr, 96, 54, FOURCC_UYVY, 1920, 1080},
        {L"big.gif", nullptr, 400, 300, FOURCC_V210, 200, 100},
    };
    for (const auto& c : cases) {
        BGRA_PICTURE pic;
        if (c.container) {
            pic = tstest::Ramps(c.w, c.h, true);
            ASSERT_TRUE(tstest::WriteImage(Path(c.name), *c.container, pic));
        } else {
            const std::vector<uint8_t> idx = Indices(c.w, c.h);
            ASSERT_TRUE(tstest::WriteIndexedGif(Path(c.name), c.w, c.h, {idx}, pal));
            pic = FromPalette(c.w, c.h, idx, pal);
        }
        CVideoGenerator g;
        // Init has to come first: a generator without an output format refuses to load an image.
        // Pattern 8 then puts the loaded picture on screen.
        ASSERT_TRUE(g.Init(c.outW, c.outH, c.fourcc));
        ASSERT_TRUE(g.LoadImage(Path(c.name).c_str()));
        g.SetPattern(8);
        EXPECT_EQ(g.GetPattern(), 8);
        // The comparison is byte for byte, because decoding loses nothing and both sides use the
        // same conversion.
        EXPECT_EQ(Frame(&g, c.fourcc, c.outW, c.outH), Converted(pic, c.fourcc, c.outW, c.outH));
    }
}

TEST_F(StillImageTest, JpegComesOutNearItsPixels) {
    // No red squares here: JPEG is lossy, and hard colour edges would produce errors well beyond
    // the limits below.
    const BGRA_PICTURE pic = tstest::Ramps(160, 90, false);
    ASSERT_TRUE(tstest::WriteImage(Path(L"ramps.jpg"), GUID_ContainerFormatJpeg, pic));
    CVideoGenerator g;
    ASSERT_TRUE(g.Init(320, 180, FOURCC_UYVY));
    ASSERT_TRUE(g.LoadImage(Path(L"ramps.jpg").c_str()));
    g.SetPattern(8);
    const std::vector<uint8_t> got = Frame(&g, FOURCC_UYVY, 320, 180), want = Converted(pic, FOURCC_UYVY, 320, 180);
    ASSERT_EQ(got.size(), want.size());
    // Even if each of the 320 * 180 * 2 bytes were off by 255 the sum would be about 29 million,
    // which fits the 32-bit long of Windows.
    long total = 0;
    int worst = 0;
    for (size_t i = 0; i < got.size(); ++i) {
        const int d = std::abs(int(got[i]) - int(want[i]));
        total += d;
        worst = std::max(worst, d);
    }
    // The average catches a shift of the whole picture, the maximum a single badly wrong spot.
    EXPECT_LT(double(total) / double(got.size()), 2.0);
    EXPECT_LT(worst, 16);
}

// What cannot be decoded whole, or is too big for the image library, is refused and the
// picture on screen stays.
TEST_F(StillImageTest, UndecodableAndOversizedFilesAreRefused) {
    const BGRA_PICTURE pic = tstest::Ramps(64, 36, true);
    ASSERT_TRUE(tstest::WriteImage(Path(L"good.png"), GUID_ContainerFormatPng, pic));
    const std::string png = qctest::ReadTextFile(Path(L"good.png"));
    // Makes sure that the cuts at half the file and at 40 bytes really remove data.
    ASSERT_GT(png.size(), 100u);
    // A PNG's signature and header chunk take 33 bytes, so the 40-byte file still announces its
    // size but has no picture data, while the half file breaks off later. The wide and high
    // bitmaps are one pixel over the limit of 16384, and the last has a width of 0.
    const struct {
        const wchar_t* name;
        std::string bytes;
    } files[] = {
        {L"cut.png", png.substr(0, png.size() / 2)},
        {L"header.png", png.substr(0, 40)},
        {L"text.png", "not a picture at all"},
        {L"wide.bmp", tstest::OneBitBmp(16385, 1)},
        {L"high.bmp", tstest::OneBitBmp(1, 16385)},
        {L"empty.bmp", tstest::OneBitBmp(0, 4)},
    };
    CVideoGenerator g;
    ASSERT_TRUE(g.Init(128, 72, FOURCC_UYVY));
    ASSERT_TRUE(g.LoadImage(Path(L"good.png").c_str()));
    g.SetPattern(8);
    // The reference for the loop: after each refused file the same good picture must still come
    // out.
    const std::vector<uint8_t> shown = Frame(&g, FOURCC_UYVY, 128, 72);
    for (const auto& f : files) {
        ASSERT_TRUE(qctest::WriteTextFile(Path(f.name), f.bytes));
        // The wide name is narrowed character by character for the failure message, which works
        // because these names are plain ASCII.
        EXPECT_FALSE(g.LoadImage(Path(f.name).c_str())) << std::string(f.name, f.name + wcslen(f.name));
        EXPECT_EQ(Frame(&g, FOURCC_UYVY, 128, 72), shown);
    }
    EXPECT_FALSE(g.LoadImage(Path(L"missing.png").c_str()));
    // The largest size the image library takes still loads.
    ASSERT_TRUE(qctest::WriteTextFile(Path(L"widest.bmp"), tstest::OneBitBmp(16384, 2)));
    EXPECT_TRUE(g.LoadImage(Path(L"widest.bmp").c_str()));

    // Even a good file is refused by a generator that has had no Init.
    CVideoGenerator fresh;
    EXPECT_FALSE(fresh.LoadImage(Path(L"good.png").c_str()));
}

// The decoder's modes: 1 delivers 32bpp BGRA and 2 RGBA (here from a 256-colour GIF); below 1
// a 24bpp BGR file is delivered as it is.
TEST_F(StillImageTest, DecoderDeliversTheFormatOfItsMode) {
    const std::vector<uint32_t> pal = Palette256();
    const std::vector<uint8_t> idx = Indices(40, 20);
    ASSERT_TRUE(tstest::WriteIndexedGif(Path(L"p.gif"), 40, 20, {idx}, pal));
    const BGRA_PICTURE gif = FromPalette(40, 20, idx, pal), bmp = tstest::Ramps(40, 20, true);
    ASSERT_TRUE(tstest::WriteImage(Path(L"p.bmp"), GUID_ContainerFormatBmp, bmp));
    // In mode 2 the order {2, 1, 0, 3} compares the first delivered byte with source byte 2, the
    // red one. The -1 in the 24-bit case is never used as an index, since only three bytes a pixel
    // are compared.
    const struct {
        const wchar_t* file;
        const BGRA_PICTURE* picture;
        int mode;
        uint16_t bits;
        int order[4];  // source byte (B, G, R, A = 0..3) of each delivered byte
    } cases[] = {{L"p.gif", &gif, 1, 32, {0, 1, 2, 3}},
                 {L"p.gif", &gif, 2, 32, {2, 1, 0, 3}},
                 {L"p.bmp", &bmp, 0, 24, {0, 1, 2, -1}}};
    for (const auto& c : cases) {
        IImageDecoder* d = CreateImageDecoder();
        ASSERT_NE(d, nullptr);
        // Before a load there is nothing to describe, and the call answers 0; it also accepts null
        // for values that are not wanted.
        EXPECT_EQ(d->GetInfo(nullptr, nullptr, nullptr, nullptr), 0);
        ASSERT_EQ(d->Load(Path(c.file).c_str(), 0, 0, c.mode), 1) << "mode " << c.mode;
        int w = 0, stride = 0, h = 0;
        uint16_t bits = 0;
        ASSERT_EQ(d->GetInfo(&w, &stride, &h, &bits), 1);
        EXPECT_EQ(w, 40);
        EXPECT_EQ(h, 20);
        EXPECT_EQ(bits, c.bits);
        EXPECT_EQ(d->GetFrameCount(), 1);
        uint8_t* data = nullptr;
        // The pointer leads into the decoder's own memory: the test never frees it, and asking for
        // frame 0 again must return the same address.
        ASSERT_EQ(d->GetFrameData(0, &data), 1);
        const int bytes = c.bits / 8;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                for (int b = 0; b < bytes; ++b)
                    ASSERT_EQ(data[y * stride + x * bytes + b], c.picture->pixels[size_t(y * w + x) * 4 + size_t(c.order[b])])
                        << "mode " << c.mode << " at " << x << "," << y;
        // There is no second frame; the first stays current.
        uint8_t* other = nullptr;
        EXPECT_EQ(d->GetFrameData(1, &other), 0);
        EXPECT_EQ(d->GetFrameData(0, &other), 1);
        EXPECT_EQ(other, data);
        EXPECT_EQ(d->Close(), 1);
        // After Close even frame 0 is gone, though the object itself lives until Release, whose 0
        // says that no reference is left.
        EXPECT_EQ(d->GetFrameData(0, &other), 0);
        EXPECT_EQ(d->Release(), 0);
    }
}

// Another frame of the same size is decoded on request and becomes the current one.
TEST_F(StillImageTest, DecoderServesLaterFramesOfTheSameSize) {
    const std::vector<uint32_t> pal = Palette256();
    // The second frame is the first with its indices reversed, so size and palette are the same
    // and only the pixels tell the two apart.
    std::vector<uint8_t> first = Indices(24, 10), second(first.rbegin(), first.rend());
    ASSERT_TRUE(tstest::WriteIndexedGif(Path(L"two.gif"), 24, 10, {first, second}, pal));
    IImageDecoder* d = CreateImageDecoder();
    ASSERT_EQ(d->Load(Path(L"two.gif").c_str(), 0, 0, 1), 1);
    EXPECT_EQ(d->GetFrameCount(), 2);
    int stride = 0;
    ASSERT_EQ(d->GetInfo(nullptr, &stride, nullptr, nullptr), 1);
    // Going 1, 0, 1 checks that the decoder can step back to an earlier frame and forward again,
    // not just read on.
    for (uint32_t frame : {1u, 0u, 1u}) {
        uint8_t* data = nullptr;
        ASSERT_EQ(d->GetFrameData(frame, &data), 1);
        const BGRA_PICTURE want = FromPalette(24, 10, frame ? second : first, pal);
        // Compared row by row, because the decoder's stride may be larger than the 24 * 4 bytes of
        // pixels.
        for (int y = 0; y < 10; ++y)
            ASSERT_EQ(std::memcmp(data + y * stride, want.pixels.data() + y * 24 * 4, 24 * 4), 0) << frame << " " << y;
    }
    uint8_t* none = nullptr;
    EXPECT_EQ(d->GetFrameData(2, &none), 0);
    EXPECT_EQ(none, nullptr);
    d->Release();
}

// Loading initialises COM on the calling thread and leaves it as it found it.
TEST_F(StillImageTest, LoadingLeavesTheThreadsComStateAsItWas) {
    ASSERT_TRUE(tstest::WriteImage(Path(L"c.png"), GUID_ContainerFormatPng, tstest::Ramps(8, 8, false)));
    HRESULT after = E_FAIL;
    // COM state belongs to a thread, so a new one gives a known start, with nothing initialised by
    // the test program or earlier tests.
    std::thread t([&] {
        CVideoGenerator g;
        g.Init(16, 16, FOURCC_UYVY);
        EXPECT_TRUE(g.LoadImage(Path(L"c.png").c_str()));
        // A thread left in the single-threaded apartment could not join the multi-threaded one.
        after = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
        if (SUCCEEDED(after)) CoUninitialize();
    });
    t.join();
    // S_OK means that this was the thread's first initialisation. S_FALSE would show that the load
    // left the multi-threaded apartment open, and an error that it left the single-threaded one.
    EXPECT_EQ(after, S_OK);
}

}  // namespace
