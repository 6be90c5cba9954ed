/*
 * Produces test frames from two sources: a prepared picture that is copied out, or a fill function
 * that writes straight into the caller's frame. Bars, the test bitmap and still images are drawn
 * into a back picture, which SetPattern then exchanges with the front one under a mutex. GetFrame
 * prefers a chosen fill and otherwise copies the front picture. Init must come first, since it
 * sets the size and FOURCC used by all of these, and a still image needs LoadImage before its
 * pattern is selected.
 */
#include "testsignal/video_generator.h"

#include <windows.h>
#include <shlwapi.h>

#include <cstdio>
#include <cstring>

#include "cardapi/fourcc.h"
#include "cardapi/picturo.h"
#include "testsignal/image_decoder.h"
#include "testsignal/module_folder.h"

namespace {

typedef int32_t(ZRAPI_CALL* BarsProc)(uint8_t* const planes[PICTURO_PLANES], const int32_t strides[PICTURO_PLANES],
                                      uint32_t fourcc, int32_t width, int32_t height);

// Indexed directly by pattern id, so the order must follow ids 0 to 2 of VideoPatternId.
const BarsProc kBars[] = {ImageFunc_PatternImage_ColorBar, ImageFunc_PatternImage_ColorBar_75,
                          ImageFunc_PatternImage_ColorBar_SMPTE};

void ReleasePicture(MediaSample* s) {
    YTMedia_ReleaseSample(s);
    s->Init();
}

// A still image, decoded as 32bpp BGRA, converted and scaled into `out` (already sized).
bool ConvertImageInto(IImageDecoder* decoder, MediaSample* out) {
    int width = 0, stride = 0, height = 0;
    uint8_t* pixels = nullptr;
    // The pixels come from the decoder's frame, so LoadImage releases the frame data only after
    // this conversion has returned.
    if (decoder->GetInfo(&width, &stride, &height, nullptr) != 1 || decoder->GetFrameData(0, &pixels) != 1)
        return false;
    MediaSample in;
    if (YTMedia_Video_InitSampleData(&in, FOURCC_BGRA, 0, width, stride, height, pixels) != PICTURO_OK) return false;
    IPicturo2* converter = Picturo2_CreateInstance();
    if (!converter) return false;
    const bool ok = converter->ConvertSample(&in, out, 4, 0, 6, 0) == PICTURO_OK;
    converter->Release();
    return ok;
}

}  // namespace

CVideoGenerator::CVideoGenerator() : m_pFront(new MediaSample), m_pBack(new MediaSample) {}

CVideoGenerator::~CVideoGenerator() {
    ReleasePicture(m_pFront);
    ReleasePicture(m_pBack);
    delete m_pFront;
    delete m_pBack;
}

int CVideoGenerator::Release() {
    delete this;
    return 0;
}

bool CVideoGenerator::Init(int width, int height, uint32_t fourcc) {
    m_nWidth = width;
    m_nHeight = height;
    m_nFourCC = fourcc;
    // Only the number is set and no bars are drawn; they appear once SetPattern is called.
    m_nPattern = 0;
    // A fill chosen for the old format would write the new frame in the old layout.
    m_pfnFill = nullptr;
    m_bFillRefused = false;
    ReleasePicture(m_pFront);
    ReleasePicture(m_pBack);
    return true;
}

bool CVideoGenerator::CheckImageFile(const wchar_t*, int, int) { return false; }

bool CVideoGenerator::LoadImage(const wchar_t* path) {
    // A zero width or FOURCC means there is no output format yet to convert into.
    if (m_nWidth == 0 || m_nFourCC == 0 || !path || !PathFileExistsW(path)) return false;
    IImageDecoder* decoder = CreateImageDecoder();
    if (!decoder) return false;
    bool ok = decoder->Load(path, 0, 0, 1) == 1;
    // The back picture changes only once the file is decoded.
    ok = ok && YTMedia_Video_CheckAndReAllocSample(m_pBack, m_nFourCC, 0, m_nWidth, m_nHeight, 0) == PICTURO_OK &&
         ConvertImageInto(decoder, m_pBack);
    // The decoder is cleaned up on success and failure alike, as the steps above record their
    // result in ok instead of returning.
    decoder->ReleaseFrameData();
    decoder->Close();
    decoder->Release();
    return ok;
}

// The id indexes kBars unchecked; SetPattern passes only 0 to 2.
bool CVideoGenerator::DrawBars(int id) {
    if (YTMedia_Video_CheckAndReAllocSample(m_pBack, m_nFourCC, 0, m_nWidth, m_nHeight, 0) != PICTURO_OK) return false;
    return kBars[id](m_pBack->planes, m_pBack->strides, m_pBack->fourcc, m_pBack->width, m_pBack->height) ==
           PICTURO_OK;
}

void CVideoGenerator::SetPattern(int id) {
    // Stored even when the id chooses nothing: after SetPattern(7), GetPattern gives 7 while the
    // output stays as it was.
    m_nPattern = id;
    const bool bars = id >= VIDEO_PATTERN_COLORBAR_100 && id <= VIDEO_PATTERN_COLORBAR_SMPTE;
    const bool fill = IsVideoFillPattern(id);
    // Any other id chooses nothing: the picture or fill in use stays.
    if (!bars && !fill && id != VIDEO_PATTERN_TEST_PATTERN && id != VIDEO_PATTERN_IMAGE_FILE) return;
    // GetFrame tries the fill first, so it has to be cleared before a picture can show.
    m_pfnFill = nullptr;
    m_bFillRefused = false;
    if (bars) {
        // If drawing fails there is no swap, and the previous front picture stays in use.
        if (DrawBars(id)) SwapPictures();
    } else if (fill) {
        const VideoFillProc proc = VideoFillFor(id, m_nFourCC);
        // A ramp in UYVY finds a function; in BGRA it finds none, and GetFrame then returns false.
        m_bFillRefused = proc == nullptr;
        m_pfnFill = proc;
    } else if (id == VIDEO_PATTERN_TEST_PATTERN) {
        wchar_t path[MAX_PATH + 32];
        // An empty folder is refused because the path would otherwise start at the root of the
        // current drive.
        if (ModuleFolder()[0] != 0 && std::swprintf(path, MAX_PATH + 32, L"%ls\\test_pattern.bmp", ModuleFolder()) > 0 &&
            LoadImage(path))
            SwapPictures();
    } else {
        // LoadImage has already filled the back picture. Choosing bars or the test pattern in
        // between would draw over it, as they use the same picture.
        SwapPictures();
    }
}

// The test pattern clears any fill, also when its file is missing.
void CVideoGenerator::ResetPattern() { SetPattern(VIDEO_PATTERN_TEST_PATTERN); }

void CVideoGenerator::SwapPictures() {
    // GetFrame holds the same mutex while copying, so a frame never mixes two pictures. Only
    // pointers change here, which keeps the wait short.
    std::lock_guard<std::mutex> hold(m_mtxSample);
    MediaSample* s = m_pFront;
    m_pFront = m_pBack;
    m_pBack = s;
}

bool CVideoGenerator::GetFrame(uint8_t* dst, int width, int height) {
    if (width != m_nWidth || height != m_nHeight || !dst) return false;
    // The pointer is read once into a local, so a SetPattern on another thread cannot clear it
    // between the test and the call.
    if (const VideoFillProc fill = m_pfnFill) {
        fill(dst, width, height);
        return true;
    }
    // A fill chosen in a FOURCC the fills do not know writes nothing.
    if (m_bFillRefused) return false;
    std::lock_guard<std::mutex> hold(m_mtxSample);
    // dst must have room for data_bytes. With no front picture, dst is left unwritten and the
    // result is still true.
    if (m_pFront->buffer) std::memcpy(dst, m_pFront->buffer, m_pFront->data_bytes);
    return true;
}
