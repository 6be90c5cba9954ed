// CZRGL3ScreenPreviewHelper: draws the last '2vuy' frame given to it with OpenGL 3.3 shading in
// the host's context. SetFrame only copies the frame (it may run on any thread, with no context
// current); PaintGL, on the host's paint thread with its context current, uploads the newest
// copy and draws it through a vertex array of the helper's own, so core-profile contexts work.
#pragma once

#include <GL/glew.h>

#include "DeckLinkAPI.h"
#include "decklink/module/com_object.h"
#include "decklink/preview/glsl_program.h"
#include "service/lock.h"

class CZRGL3ScreenPreviewHelper : public IDeckLinkGLScreenPreviewHelper, public CComObject_t {
public:
    // The creator of the class table's OpenGL 3 preview row.
    static HRESULT CreateInstance(REFIID riid, void** ppv);

    CZRGL3ScreenPreviewHelper() = default;
    ~CZRGL3ScreenPreviewHelper() override;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override;
    ZR_COM_REFCOUNT
    HRESULT STDMETHODCALLTYPE InitializeGL() override;
    HRESULT STDMETHODCALLTYPE PaintGL() override;
    HRESULT STDMETHODCALLTYPE SetFrame(IDeckLinkVideoFrame* theFrame) override;
    HRESULT STDMETHODCALLTYPE Set3DPreviewFormat(BMD3DPreviewFormat previewFormat) override;

private:
    // Deletes every GL object of the helper with the context of InitializeGL current.
    void DeleteGLObjects();
    // With the context current: the texture sized for the waiting copy, filled from it.
    void UploadWaitingFrame();

    HDC m_hDC = nullptr;
    HGLRC m_hGLRC = nullptr;
    CGlslProgram_t m_uyvy;
    GLuint m_vertexArray = 0;
    GLuint m_vertexBuffer = 0;
    GLuint m_texture = 0;  // one RGBA texel per pixel pair: U, Y0, V, Y1
    GLsizei m_textureWidth = 0;
    GLsizei m_textureHeight = 0;

    // The copy of the last frame, written by SetFrame and read by PaintGL.
    TLock_t m_lock;
    BYTE* m_pCopy = nullptr;
    size_t m_nCopyBytes = 0;
    GLsizei m_copyWidth = 0;  // in texels
    GLsizei m_copyHeight = 0;
    bool m_bCopyWaiting = false;
};
