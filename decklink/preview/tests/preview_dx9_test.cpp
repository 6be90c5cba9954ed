/*
 * Drives the Direct3D 9 preview helper against a real windowed device and checks the pixels it
 * leaves in the back buffer. CD3DHost_t plays the host: it owns the window and device, clears,
 * resets and reads back. The tests feed frames through SetFrame and Render and compare the result
 * with the test picture. They also use the device's reference count to see what the helper holds,
 * so a helper must be released before its host is destroyed.
 */
#include <gtest/gtest.h>

#include <d3d9.h>

#include "DeckLinkAPI.h"
#include "decklink/preview/tests/preview_frame.h"
#include "decklink/preview/tests/preview_window.h"

namespace dlktest {
namespace {

// The macro sets the top byte to 0xFF, while ReadBack strips it, so comparisons mask this down to
// 0x204060.
const D3DCOLOR kClearColour = D3DCOLOR_XRGB(0x20, 0x40, 0x60);

// A host's windowed Direct3D 9 device, its back buffer read back through a system-memory copy.
class CD3DHost_t {
public:
    // A failure here cannot end the test from inside a constructor, so Device stays null and each
    // test asserts on it before going on.
    CD3DHost_t(int width, int height) : m_window(width, height) {
        m_pD3D = Direct3DCreate9(D3D_SDK_VERSION);
        if (!m_pD3D) return;
        Parameters(width, height);
        EXPECT_EQ(m_pD3D->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, m_window.Handle(),
                                       D3DCREATE_SOFTWARE_VERTEXPROCESSING | D3DCREATE_MULTITHREADED, &m_params,
                                       &m_pDevice),
                  D3D_OK);
    }
    // A surface or helper that still holds the device makes the count nonzero, so every test that
    // uses this host also checks for leaks when it ends.
    ~CD3DHost_t() {
        if (m_pDevice) {
            EXPECT_EQ(m_pDevice->Release(), 0u) << "references left on the device";
        }
        if (m_pD3D) m_pD3D->Release();
    }
    IDirect3DDevice9* Device() const { return m_pDevice; }
    // Release returns the remaining count, so a matched AddRef and Release reads it without
    // changing it. The device must exist.
    ULONG References() const {
        m_pDevice->AddRef();
        return m_pDevice->Release();
    }
    // Direct3D 9 refuses a reset while default-pool resources or back-buffer references are
    // outstanding, so success shows that the helper kept none.
    HRESULT Reset(int width, int height) {
        Parameters(width, height);
        return m_pDevice->Reset(&m_params);
    }
    void Clear() { m_pDevice->Clear(0, nullptr, D3DCLEAR_TARGET, kClearColour, 1.0f, 0); }
    // The back buffer is not lockable with these parameters, so its pixels go through
    // GetRenderTargetData, which needs a system-memory surface of the same size and format. If a
    // step fails, the width stays 0 and the expectation at the end reports it.
    PICTURE ReadBack() const {
        PICTURE picture;
        IDirect3DSurface9* back = nullptr;
        IDirect3DSurface9* copy = nullptr;
        D3DLOCKED_RECT locked;
        if (SUCCEEDED(m_pDevice->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back)) &&
            SUCCEEDED(m_pDevice->CreateOffscreenPlainSurface(m_params.BackBufferWidth, m_params.BackBufferHeight,
                                                             m_params.BackBufferFormat, D3DPOOL_SYSTEMMEM, &copy,
                                                             nullptr)) &&
            SUCCEEDED(m_pDevice->GetRenderTargetData(back, copy)) &&
            SUCCEEDED(copy->LockRect(&locked, nullptr, D3DLOCK_READONLY))) {
            picture.width = int(m_params.BackBufferWidth);
            picture.height = int(m_params.BackBufferHeight);
            for (int y = 0; y < picture.height; ++y) {
                // Lines are found by the pitch, which may be larger than width times 4.
                const DWORD* line = reinterpret_cast<const DWORD*>(static_cast<BYTE*>(locked.pBits) + y * locked.Pitch);
                // The top byte of X8R8G8B8 carries no colour and is undefined, so it is masked
                // off.
                for (int x = 0; x < picture.width; ++x) picture.pixels.push_back(line[x] & 0xFFFFFF);
            }
            copy->UnlockRect();
        }
        if (copy) copy->Release();
        if (back) back->Release();
        EXPECT_GT(picture.width, 0) << "the back buffer was not read";
        return picture;
    }

private:
    void Parameters(int width, int height) {
        // Filled afresh before each creation or reset, since Direct3D may write back into the
        // structure it is handed.
        m_params = {};
        m_params.BackBufferWidth = UINT(width);
        m_params.BackBufferHeight = UINT(height);
        m_params.BackBufferFormat = D3DFMT_X8R8G8B8;
        m_params.BackBufferCount = 1;
        m_params.SwapEffect = D3DSWAPEFFECT_DISCARD;
        m_params.hDeviceWindow = m_window.Handle();
        m_params.Windowed = TRUE;
    }

    // Declared first, so the window exists before the constructor body needs its handle and is
    // destroyed after the device has been released.
    CTestWindow_t m_window;
    IDirect3D9* m_pD3D = nullptr;
    IDirect3DDevice9* m_pDevice = nullptr;
    D3DPRESENT_PARAMETERS m_params = {};
};

// The part is built row by row in the order a picture stores its pixels. For the rectangle from
// 100, 0 to 200, 240 it is 100 x 240, and its pixel 0, 0 comes from 100, 0 of the whole.
PICTURE Crop(const PICTURE& picture, const RECT& rc) {
    PICTURE part;
    part.width = int(rc.right - rc.left);
    part.height = int(rc.bottom - rc.top);
    for (int y = 0; y < part.height; ++y)
        for (int x = 0; x < part.width; ++x) part.pixels.push_back(picture.At(int(rc.left) + x, int(rc.top) + y));
    return part;
}

class Dx9PreviewTest : public PreviewTest {
protected:
    IDeckLinkDX9ScreenPreviewHelper* NewHelper() {
        return Create<IDeckLinkDX9ScreenPreviewHelper>(CLSID_CDeckLinkDX9ScreenPreviewHelper,
                                                       IID_IDeckLinkDX9ScreenPreviewHelper);
    }
    // Sets a test-picture frame of shape, renders it over the whole back buffer and checks it.
    void ExpectDrawn(CD3DHost_t& host, IDeckLinkDX9ScreenPreviewHelper* helper, const FRAME_SHAPE& shape) {
        // The frame dies when this function returns, which is fine because SetFrame converts the
        // pixels into the helper's surface and keeps no pointer to the frame.
        std::unique_ptr<CTestVideoFrame_t> frame = MakePictureFrame(shape);
        ASSERT_EQ(helper->SetFrame(frame.get()), S_OK);
        // Wipes the previous drawing, so a Render that draws nothing cannot pass on an older
        // picture.
        host.Clear();
        ASSERT_EQ(helper->Render(nullptr), S_OK);
        ExpectTestPicture(host.ReadBack(), shape.width, shape.height, kTolerance);
    }
    static const int kTolerance = 4;
};

TEST_F(Dx9PreviewTest, DrawsEveryPixelFormatAtTheFramesSizeAndStretchedIntoAnotherAspect) {
    const BMDPixelFormat formats[] = {bmdFormat8BitYUV, bmdFormat10BitYUV, bmdFormat8BitBGRA, bmdFormat8BitARGB};
    // The first size equals the frame's, so pixels map one to one; the second shrinks the width
    // and enlarges the height.
    const SIZE backBuffers[] = {{320, 180}, {200, 240}};
    for (const SIZE& size : backBuffers) {
        CD3DHost_t host(size.cx, size.cy);
        ASSERT_NE(host.Device(), nullptr);
        IDeckLinkDX9ScreenPreviewHelper* helper = NewHelper();
        ASSERT_NE(helper, nullptr);
        ASSERT_EQ(helper->Initialize(host.Device()), S_OK);
        for (BMDPixelFormat format : formats) {
            SCOPED_TRACE(testing::Message() << "format 0x" << std::hex << format << std::dec << ", back buffer "
                                            << size.cx << "x" << size.cy);
            ExpectDrawn(host, helper, {320, 180, format, 0});
        }
        // Into the host's rectangle (the right half) only.
        RECT right = {size.cx / 2, 0, size.cx, size.cy};
        host.Clear();
        ASSERT_EQ(helper->Render(&right), S_OK);
        const PICTURE picture = host.ReadBack();
        // The picture is expected whole inside the right half, squeezed to fit, not cut off at its
        // edge.
        ExpectTestPicture(Crop(picture, right), 320, 180, kTolerance);
        // In the 320 x 180 buffer this is pixel 80, 90, the middle of the left half, which must
        // still show the clear colour.
        EXPECT_EQ(picture.At(size.cx / 4, size.cy / 2), kClearColour & 0xFFFFFF) << "outside the rectangle";
        // Released inside the loop, because the host of this round is destroyed at the end of it
        // and expects no references.
        EXPECT_EQ(helper->Release(), 0u);
    }
}

TEST_F(Dx9PreviewTest, KeepsTheTwoLatestGeometriesAndRefusesWhatItCannotShow) {
    CD3DHost_t host(320, 180);
    ASSERT_NE(host.Device(), nullptr);
    // Taken before the helper exists; later counts are measured against it, because a bare
    // device's own count is not assumed.
    const ULONG bare = host.References();
    IDeckLinkDX9ScreenPreviewHelper* helper = NewHelper();
    ASSERT_NE(helper, nullptr);
    EXPECT_EQ(helper->Initialize(nullptr), E_INVALIDARG);
    EXPECT_EQ(helper->Render(nullptr), S_OK) << "before Initialize";
    EXPECT_EQ(helper->SetFrame(nullptr), E_FAIL);
    EXPECT_EQ(helper->Set3DPreviewFormat(bmd3DPreviewFormatDefault), S_OK);
    ASSERT_EQ(helper->Initialize(host.Device()), S_OK);
    // Only the helper's own reference is added; the back buffer that Initialize looks at must
    // already be released.
    EXPECT_EQ(host.References(), bare + 1);

    host.Clear();
    EXPECT_EQ(helper->Render(nullptr), S_OK) << "before any frame";
    const PICTURE untouched = host.ReadBack();
    EXPECT_EQ(untouched.At(10, 10), kClearColour & 0xFFFFFF);

    // Each surface holds a reference on its device: the count tells how many the helper keeps.
    struct STEP {
        FRAME_SHAPE shape;
        HRESULT hr;
        ULONG surfaces;
        long shownWidth, shownHeight;  // the frame on screen afterwards
    };
    // The steps depend on their order, as each starts from the surfaces the one before it left.
    // The third adds a second surface, the fourth swaps the two, and the seventh drops the 160 x
    // 90 one, so the last finds 320 x 180 as the spare.
    const STEP steps[] = {
        {{320, 180, bmdFormat8BitYUV, 0}, S_OK, 1, 320, 180},
        {{320, 180, bmdFormat8BitYUV, 704}, S_OK, 1, 320, 180},  // longer rows, the same surface
        {{160, 90, bmdFormat8BitYUV, 0}, S_OK, 2, 160, 90},
        {{320, 180, bmdFormat8BitYUV, 0}, S_OK, 2, 320, 180},  // the spare one again
        {{320, 180, bmdFormat10BitRGB, 1280}, E_FAIL, 2, 320, 180},
        {{320, 180, bmdFormat8BitBGRA, 0}, S_OK, 2, 320, 180},  // every format shares one surface format
        {{200, 100, bmdFormat8BitARGB, 0}, S_OK, 2, 200, 100},  // replaces the 160 x 90 one
        {{320, 180, bmdFormat10BitYUV, 0}, S_OK, 2, 320, 180},
    };
    for (const STEP& step : steps) {
        SCOPED_TRACE(testing::Message() << step.shape.width << "x" << step.shape.height << " 0x" << std::hex
                                        << step.shape.format);
        std::unique_ptr<CTestVideoFrame_t> frame = MakePictureFrame(step.shape);
        EXPECT_EQ(helper->SetFrame(frame.get()), step.hr);
        // One reference is the helper's and one belongs to each surface it keeps: the third step
        // expects bare + 3. The temporary surface of the previous Render must not show up here.
        EXPECT_EQ(host.References(), bare + 1 + step.surfaces);
        host.Clear();
        EXPECT_EQ(helper->Render(nullptr), S_OK);
        // After the refused format this checks that the frame accepted before it is still the one
        // drawn.
        ExpectTestPicture(host.ReadBack(), step.shownWidth, step.shownHeight, kTolerance);
    }
    EXPECT_EQ(helper->Release(), 0u);
    EXPECT_EQ(host.References(), bare);
}

TEST_F(Dx9PreviewTest, TheHostResetsItsDeviceWhileAFrameIsHeldAndTheHelperDrawsAgainAfter) {
    CD3DHost_t host(320, 180);
    ASSERT_NE(host.Device(), nullptr);
    IDeckLinkDX9ScreenPreviewHelper* helper = NewHelper();
    ASSERT_NE(helper, nullptr);
    ASSERT_EQ(helper->Initialize(host.Device()), S_OK);
    ExpectDrawn(host, helper, {320, 180, bmdFormat8BitYUV, 0});
    // Succeeds with a frame held because that frame lies in system memory, which a reset does not
    // touch.
    ASSERT_EQ(host.Reset(320, 180), D3D_OK);
    host.Clear();
    // No SetFrame comes in between, so the picture has to come from the surface kept across the
    // reset.
    EXPECT_EQ(helper->Render(nullptr), S_OK);
    ExpectTestPicture(host.ReadBack(), 320, 180, kTolerance);
    ASSERT_EQ(host.Reset(240, 240), D3D_OK) << "a resized back buffer";
    ExpectDrawn(host, helper, {160, 90, bmdFormat8BitYUV, 0});
    EXPECT_EQ(helper->Release(), 0u);
}

TEST_F(Dx9PreviewTest, CreatedAndReleasedInALoopItLeavesNothingOnTheDevice) {
    CD3DHost_t host(320, 180);
    ASSERT_NE(host.Device(), nullptr);
    const ULONG bare = host.References();
    // Two geometries, so each round makes both the current and the spare surface and has both to
    // give back.
    std::unique_ptr<CTestVideoFrame_t> large = MakePictureFrame({320, 180, bmdFormat8BitYUV, 0});
    std::unique_ptr<CTestVideoFrame_t> small = MakePictureFrame({160, 90, bmdFormat8BitBGRA, 0});
    for (int round = 0; round < 20; ++round) {
        IDeckLinkDX9ScreenPreviewHelper* helper = NewHelper();
        ASSERT_NE(helper, nullptr);
        ASSERT_EQ(helper->Initialize(host.Device()), S_OK);
        // The second call must give back the reference of the first; otherwise the count would
        // grow by one every round.
        ASSERT_EQ(helper->Initialize(host.Device()), S_OK) << "again, on the same device";
        EXPECT_EQ(helper->SetFrame(large.get()), S_OK);
        EXPECT_EQ(helper->SetFrame(small.get()), S_OK);
        EXPECT_EQ(helper->Render(nullptr), S_OK);
        EXPECT_EQ(helper->Release(), 0u);
    }
    // Compared after all rounds, so even a single reference leaked per round would show as 20 too
    // many.
    EXPECT_EQ(host.References(), bare);
    // The count does not tell which pool a leftover belongs to; a successful reset shows that
    // nothing in the default pool remains.
    EXPECT_EQ(host.Reset(320, 180), D3D_OK);
}

}  // namespace
}  // namespace dlktest
