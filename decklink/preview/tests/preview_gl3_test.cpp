/*
 * Runs the GL3 preview helper inside a real OpenGL host and judges it by the pixels it leaves in
 * the back buffer. CGLHost_t supplies the window and context, the fixture creates the helper
 * through COM, and ExpectPainted clears, paints, checks the GL state and compares the picture read
 * back. A helper needs InitializeGL and an accepted frame, in either order, before PaintGL
 * succeeds. The tests cover drawing, refusals, frames from another thread, and cleanup of GL
 * objects.
 */
#include <gtest/gtest.h>

#include <GL/glew.h>
#include <GL/wglew.h>

#include <thread>

#include "DeckLinkAPI.h"
#include "decklink/preview/tests/preview_frame.h"
#include "decklink/preview/tests/preview_window.h"

namespace dlktest {
namespace {

const int kTolerance = 3;

// A host's OpenGL context on a window of its own: a compatibility context, or a 3.3 core one
// with a vertex array object of the host's bound.
class CGLHost_t {
public:
    CGLHost_t(int width, int height, bool core) : m_window(width, height), m_width(width), m_height(height) {
        m_hDC = GetDC(m_window.Handle());
        PIXELFORMATDESCRIPTOR pfd = {};
        pfd.nSize = sizeof pfd;
        pfd.nVersion = 1;
        pfd.dwFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER;
        pfd.iPixelType = PFD_TYPE_RGBA;
        pfd.cColorBits = 24;
        // The pixel format has to be set before wglCreateContext, which takes it from the device
        // context.
        SetPixelFormat(m_hDC, ChoosePixelFormat(m_hDC, &pfd), &pfd);
        m_hGLRC = wglCreateContext(m_hDC);
        wglMakeCurrent(m_hDC, m_hGLRC);
        if (core) {
            // wglGetProcAddress works only with a context current, so the plain context made above
            // serves to find the function that creates its core replacement.
            auto create = reinterpret_cast<PFNWGLCREATECONTEXTATTRIBSARBPROC>(
                reinterpret_cast<void*>(wglGetProcAddress("wglCreateContextAttribsARB")));
            const int attributes[] = {WGL_CONTEXT_MAJOR_VERSION_ARB, 3, WGL_CONTEXT_MINOR_VERSION_ARB, 3,
                                      WGL_CONTEXT_PROFILE_MASK_ARB, WGL_CONTEXT_CORE_PROFILE_BIT_ARB, 0};
            HGLRC coreContext = create ? create(m_hDC, nullptr, attributes) : nullptr;
            EXPECT_NE(coreContext, nullptr) << "no core-profile context";
            wglMakeCurrent(nullptr, nullptr);
            wglDeleteContext(m_hGLRC);
            m_hGLRC = coreContext;
            wglMakeCurrent(m_hDC, m_hGLRC);
        }
        // GLEW looks up its entry points in the current context, so this follows the switch to the
        // core one. The experimental flag makes it load them even where a core context does not
        // list the extensions the old way.
        glewExperimental = GL_TRUE;
        glewInit();
        if (core) {
            // A core profile has no default vertex array, and a bound one of the host's own lets
            // ExpectPainted see whether the helper restores it.
            glGenVertexArrays(1, &m_vertexArray);
            glBindVertexArray(m_vertexArray);
        }
    }
    ~CGLHost_t() {
        // Deleting the vertex array needs this context current, whatever the test left behind. The
        // window is a member, so it outlives this body and its handle is still valid for
        // ReleaseDC.
        wglMakeCurrent(m_hDC, m_hGLRC);
        if (m_vertexArray) glDeleteVertexArrays(1, &m_vertexArray);
        wglMakeCurrent(nullptr, nullptr);
        wglDeleteContext(m_hGLRC);
        ReleaseDC(m_window.Handle(), m_hDC);
    }
    HGLRC Context() const { return m_hGLRC; }
    GLuint VertexArray() const { return m_vertexArray; }
    void MakeCurrent() { wglMakeCurrent(m_hDC, m_hGLRC); }
    static void ClearErrors() {
        // GL can hold several error flags and returns one per call, hence the loop. A context must
        // be current.
        while (glGetError() != GL_NO_ERROR) {
        }
    }
    void Clear() {
        glViewport(0, 0, m_width, m_height);
        // This colour reads back as about 0x204060, which matches no bar, ramp or stripe, so a
        // sampled point left unpainted fails the comparison.
        glClearColor(0.125f, 0.25f, 0.375f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
    }
    PICTURE ReadBack() const {
        PICTURE picture;
        picture.width = m_width;
        picture.height = m_height;
        std::vector<BYTE> rgba(size_t(m_width) * size_t(m_height) * 4);
        // Nothing swaps the buffers, so the painted picture is still in the back one.
        glReadBuffer(GL_BACK);
        glPixelStorei(GL_PACK_ALIGNMENT, 4);
        glReadPixels(0, 0, m_width, m_height, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
        for (int y = m_height - 1; y >= 0; --y)  // GL's first line is the bottom one
            for (int x = 0; x < m_width; ++x) {
                const BYTE* p = &rgba[(size_t(y) * size_t(m_width) + size_t(x)) * 4];
                picture.pixels.push_back(uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2]);
            }
        return picture;
    }

private:
    CTestWindow_t m_window;
    int m_width, m_height;
    HDC m_hDC = nullptr;
    HGLRC m_hGLRC = nullptr;
    GLuint m_vertexArray = 0;
};

class Gl3PreviewTest : public PreviewTest {
protected:
    // The caller owns the one reference and ends with Release, expecting 0. The result is null if
    // creation failed, so the tests check it before use.
    IDeckLinkGLScreenPreviewHelper* NewHelper() {
        return Create<IDeckLinkGLScreenPreviewHelper>(CLSID_CDeckLinkGL3ScreenPreviewHelper,
                                                      IID_IDeckLinkGLScreenPreviewHelper);
    }
    // Paints the helper's frame over the whole window and checks it shows the test picture of a
    // frame of frameWidth x frameHeight, with no GL error and the host's vertex array and program
// still bound.
    void ExpectPainted(CGLHost_t& host, IDeckLinkGLScreenPreviewHelper* helper, long frameWidth, long frameHeight) {
        host.Clear();
        CGLHost_t::ClearErrors();
        // On failure this leaves only ExpectPainted; the calling test goes on.
        ASSERT_EQ(helper->PaintGL(), S_OK);
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
        // Starting from -1 makes a query that writes nothing fail, since a compatibility host
        // expects 0 here.
        GLint vertexArray = -1;
        glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &vertexArray);
        EXPECT_EQ(GLuint(vertexArray), host.VertexArray());
        GLint program = -1;
        glGetIntegerv(GL_CURRENT_PROGRAM, &program);
        // The host never binds a program, so 0 means the helper put the binding back.
        EXPECT_EQ(program, 0);
        ExpectTestPicture(host.ReadBack(), frameWidth, frameHeight, kTolerance);
    }
};

TEST_F(Gl3PreviewTest, DrawsTheFrameAtItsOwnSizeAndStretchedInCompatibilityAndCoreContexts) {
    struct CASE {
        bool core;
        int width, height;
    };
    // 320x180 is the frame's own size and so includes the stripes; 200x240 shrinks the width and
    // enlarges the height.
    const CASE cases[] = {{false, 320, 180}, {false, 200, 240}, {true, 320, 180}, {true, 200, 240}};
    std::unique_ptr<CTestVideoFrame_t> frame = MakePictureFrame({320, 180, bmdFormat8BitYUV, 0});
    for (const CASE& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.core ? "core " : "compatibility ") << c.width << "x" << c.height);
        CGLHost_t host(c.width, c.height, c.core);
        IDeckLinkGLScreenPreviewHelper* helper = NewHelper();
        ASSERT_NE(helper, nullptr);
        EXPECT_EQ(helper->InitializeGL(), S_OK);
        EXPECT_EQ(helper->SetFrame(frame.get()), S_OK);
        ExpectPainted(host, helper, 320, 180);
        EXPECT_EQ(helper->Release(), 0u);
    }
}

TEST_F(Gl3PreviewTest, RefusesCallsOutOfOrderAndFramesItCannotShow) {
    CGLHost_t host(320, 180, true);
    IDeckLinkGLScreenPreviewHelper* helper = NewHelper();
    ASSERT_NE(helper, nullptr);
    EXPECT_EQ(helper->PaintGL(), E_FAIL) << "before InitializeGL";
    std::unique_ptr<CTestVideoFrame_t> frame = MakePictureFrame({320, 180, bmdFormat8BitYUV, 0});
    EXPECT_EQ(helper->SetFrame(frame.get()), S_OK) << "a frame may come before InitializeGL";
    EXPECT_EQ(helper->PaintGL(), E_FAIL) << "before InitializeGL";
    EXPECT_EQ(helper->Release(), 0u);

    helper = NewHelper();
    ASSERT_NE(helper, nullptr);
    EXPECT_EQ(helper->InitializeGL(), S_OK);
    EXPECT_EQ(helper->PaintGL(), E_FAIL) << "before any frame";
    EXPECT_EQ(helper->SetFrame(nullptr), E_FAIL);
    std::unique_ptr<CTestVideoFrame_t> bgra = MakePictureFrame({320, 180, bmdFormat8BitBGRA, 0});
    EXPECT_EQ(helper->SetFrame(bgra.get()), E_NOTIMPL);
    EXPECT_EQ(helper->PaintGL(), E_FAIL) << "no frame taken";
    // 320 pixels of this format take 640 bytes, so rows of 600 are too short.
    CTestVideoFrame_t shortRows(320, 180, 600, bmdFormat8BitYUV);
    EXPECT_EQ(helper->SetFrame(&shortRows), E_FAIL) << "rows shorter than the width";
    EXPECT_EQ(helper->Set3DPreviewFormat(bmd3DPreviewFormatDefault), E_FAIL);
    EXPECT_EQ(helper->Release(), 0u);
}

TEST_F(Gl3PreviewTest, FramesOfChangingSizesComeFromAThreadWithoutAContext) {
    CGLHost_t host(320, 180, true);
    IDeckLinkGLScreenPreviewHelper* helper = NewHelper();
    ASSERT_NE(helper, nullptr);
    ASSERT_EQ(helper->InitializeGL(), S_OK);
    // The sizes shrink, grow and return to the first, so the helper has to follow each change.
    const FRAME_SHAPE specs[] = {
        {320, 180, bmdFormat8BitYUV, 0},
        {160, 90, bmdFormat8BitYUV, 400},    // longer rows than the width needs
        {1921, 40, bmdFormat8BitYUV, 3856},  // an odd width: 960 whole texels
        {320, 180, bmdFormat8BitYUV, 0},
    };
    for (const FRAME_SHAPE& shape : specs) {
        SCOPED_TRACE(testing::Message() << shape.width << "x" << shape.height);
        std::unique_ptr<CTestVideoFrame_t> frame = MakePictureFrame(shape);
        // Both start with values that fail the checks below, so the thread must really have set
        // them. The join keeps the captured references and the frame valid while the thread runs.
        HRESULT hr = E_UNEXPECTED;
        HGLRC current = reinterpret_cast<HGLRC>(1);
        std::thread([&] {
            hr = helper->SetFrame(frame.get());
            current = wglGetCurrentContext();
        }).join();
        EXPECT_EQ(hr, S_OK);
        EXPECT_EQ(current, nullptr) << "the engine's thread left with a context";
        EXPECT_EQ(wglGetCurrentContext(), host.Context()) << "the host's thread lost its context";
        ExpectPainted(host, helper, shape.width, shape.height);
        GLint texels = 0;
        // This asks about whatever texture is bound, so it relies on PaintGL leaving the helper's
        // texture bound. One texel holds a pair of pixels: 320 gives 160, and 1921 gives 960.
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &texels);
        EXPECT_EQ(texels, shape.width / 2);
    }
    // A frame set on the host's own thread keeps its context current.
    std::unique_ptr<CTestVideoFrame_t> frame = MakePictureFrame({160, 90, bmdFormat8BitYUV, 0});
    EXPECT_EQ(helper->SetFrame(frame.get()), S_OK);
    EXPECT_EQ(wglGetCurrentContext(), host.Context());
    ExpectPainted(host, helper, 160, 90);
    EXPECT_EQ(helper->Release(), 0u);
}

TEST_F(Gl3PreviewTest, CreatedAndReleasedInALoopItLeavesNoGLObject) {
    CGLHost_t host(320, 180, true);
    std::unique_ptr<CTestVideoFrame_t> large = MakePictureFrame({320, 180, bmdFormat8BitYUV, 0});
    std::unique_ptr<CTestVideoFrame_t> small = MakePictureFrame({160, 90, bmdFormat8BitYUV, 0});
    for (int round = 0; round < 10; ++round) {
        IDeckLinkGLScreenPreviewHelper* helper = NewHelper();
        ASSERT_NE(helper, nullptr);
        EXPECT_EQ(helper->InitializeGL(), S_OK);
        // Repeating the call must not strand the objects of the first one; the scan at the end
        // would find them.
        EXPECT_EQ(helper->InitializeGL(), S_OK) << "again, in the same context";
        EXPECT_EQ(helper->SetFrame(large.get()), S_OK);
        EXPECT_EQ(helper->PaintGL(), S_OK);
        EXPECT_EQ(helper->SetFrame(small.get()), S_OK);
        EXPECT_EQ(helper->PaintGL(), S_OK);
        // Every other round the helper goes while the thread has no context current.
        if (round % 2) wglMakeCurrent(nullptr, nullptr);
        EXPECT_EQ(helper->Release(), 0u);
        EXPECT_EQ(wglGetCurrentContext(), round % 2 ? nullptr : host.Context());
        // The next round and the final scan both need the context that odd rounds dropped.
        host.MakeCurrent();
    }
    // The scan covers names 1 to 511, and the host's own vertex array is exempt. GL does not count
    // a generated texture, buffer or vertex array name that was never bound as an object, so such
    // a name goes unnoticed.
    for (GLuint name = 1; name < 512; ++name) {
        EXPECT_FALSE(glIsTexture(name)) << "texture " << name;
        EXPECT_FALSE(glIsBuffer(name)) << "buffer " << name;
        EXPECT_FALSE(glIsProgram(name)) << "program " << name;
        EXPECT_FALSE(glIsShader(name)) << "shader " << name;
        EXPECT_FALSE(name != host.VertexArray() && glIsVertexArray(name)) << "vertex array " << name;
    }
}

}  // namespace
}  // namespace dlktest
