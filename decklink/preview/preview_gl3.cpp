/*
 * Keeps a packed copy of the latest 8-bit YUV frame and draws it as a textured quad, with a shader
 * doing the colour conversion. SetFrame fills m_pCopy under m_lock and raises m_bCopyWaiting;
 * PaintGL has UploadWaitingFrame move that copy into the texture and then draws. InitializeGL must
 * run first with the host's context current, since it builds the program and vertex array and
 * records the context that DeleteGLObjects later returns to.
 */
#include "decklink/preview/preview_gl3.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "decklink/preview/bt709.h"

namespace {

const char kVertexSource[] =
    "#version 330 core\n"
    "in vec4 vertexIn;\n"
    "in vec2 textureIn;\n"
    "out vec2 texcoord_uv;\n"
    "void main() {\n"
    "    gl_Position = vertexIn;\n"
    "    texcoord_uv = textureIn;\n"
    "}\n";

// Each texel holds U, Y0, V, Y1 of a pixel pair; the left half of a texel is the even pixel.
// The matrix's columns (Y, U, V) take the coefficients of bt709.h.
const char kUyvySource[] =
    "#version 330 core\n"
    "uniform sampler2D tex_uyvy;\n"
    "in vec2 texcoord_uv;\n"
    "out vec4 fragColour;\n"
    "const mat3 kYuvToRgb = mat3(1.0, 1.0, 1.0, 0.0, %.8f, %.8f, %.8f, %.8f, 0.0);\n"
    "void main() {\n"
    "    vec4 texel = texture(tex_uyvy, texcoord_uv);\n"
    "    float n = float(textureSize(tex_uyvy, 0).x);\n"
    "    float y = fract(n * texcoord_uv.x) < 0.5 ? texel.g : texel.a;\n"
    "    fragColour = vec4(kYuvToRgb * vec3(y, texel.r - 0.5, texel.b - 0.5), 1.0);\n"
    "}\n";

// Build binds these numbers to the shader inputs before linking, and InitializeGL describes the
// vertex data under the same numbers, so the two cannot drift apart.
const GLuint kVertexLocation = 3;
const GLuint kTextureLocation = 4;
const GLSL_ATTRIBUTE kAttributes[] = {{kVertexLocation, "vertexIn"}, {kTextureLocation, "textureIn"}};

// A triangle strip over the viewport, frame line 0 at the top: x, y, u, v per corner.
const GLfloat kQuad[] = {-1, -1, 0, 1, 1, -1, 1, 1, -1, 1, 0, 0, 1, 1, 1, 0};

// One texel covers two pixels. It also serves as the unpack alignment, which fits because each
// packed row is a whole number of texels.
const GLsizei kBytesPerTexel = 4;

}  // namespace

HRESULT CZRGL3ScreenPreviewHelper::CreateInstance(REFIID riid, void** ppv) {
    return CreateAndQuery<CZRGL3ScreenPreviewHelper>(riid, ppv);
}

CZRGL3ScreenPreviewHelper::~CZRGL3ScreenPreviewHelper() {
    DeleteGLObjects();
    // The copy is plain memory and needs no context, so it is freed even when DeleteGLObjects
    // could not reach its own.
    delete[] m_pCopy;
}

HRESULT STDMETHODCALLTYPE CZRGL3ScreenPreviewHelper::QueryInterface(REFIID riid, void** ppv) {
    static const IID* const kIds[] = {&IID_IDeckLinkGLScreenPreviewHelper};
    return QueryFromIds(riid, ppv, this, kIds);
}

void CZRGL3ScreenPreviewHelper::DeleteGLObjects() {
    if (!m_hGLRC) return;  // InitializeGL never ran: nothing was made
    // The host may have another context current, or none; whatever was current is put back after
    // the deletions.
    HDC previousDC = wglGetCurrentDC();
    HGLRC previous = wglGetCurrentContext();
    const bool switched = previous != m_hGLRC;
    // A context that is gone or current on another thread cannot be reached: its objects go with it.
    if (switched && !wglMakeCurrent(m_hDC, m_hGLRC)) return;
    m_uyvy.Delete();
    if (m_texture) glDeleteTextures(1, &m_texture);
    if (m_vertexBuffer) glDeleteBuffers(1, &m_vertexBuffer);
    if (m_vertexArray) glDeleteVertexArrays(1, &m_vertexArray);
    m_texture = m_vertexBuffer = m_vertexArray = 0;
    m_textureWidth = m_textureHeight = 0;
    if (switched) wglMakeCurrent(previousDC, previous);
    // With the context forgotten, a second call returns at its first line.
    m_hDC = nullptr;
    m_hGLRC = nullptr;
}

HRESULT STDMETHODCALLTYPE CZRGL3ScreenPreviewHelper::InitializeGL() {
    // A repeated call starts over, so the objects of an earlier context are deleted before the
    // handles are overwritten.
    DeleteGLObjects();
    // Core-profile contexts list their extensions differently: let GLEW load every entry point.
    glewExperimental = GL_TRUE;
    glewInit();
    m_hDC = wglGetCurrentDC();
    m_hGLRC = wglGetCurrentContext();
    if (!m_hGLRC || !glGenVertexArrays) return S_OK;  // PaintGL refuses without a program
    char uyvySource[sizeof kUyvySource + 64];
    // kUyvySource is a format string, so a literal percent sign in it would have to be doubled.
    // The arguments follow the column order of mat3: the U column is 0, kGu, kBu and the V column
    // kRv, kGv, 0. A value such as -0.12345678 takes 11 characters in place of the 4 of its
    // specifier, so four of them add 28, within the 64 spare.
    snprintf(uyvySource, sizeof uyvySource, kUyvySource, bt709::kGu, bt709::kBu, bt709::kRv, bt709::kGv);
    m_uyvy.Build(kVertexSource, uyvySource, kAttributes);

    // The host's bindings are saved here and restored below, so setting up the quad does not
    // disturb its drawing.
    GLint previousArray = 0, previousBuffer = 0;
    glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &previousArray);
    glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &previousBuffer);
    glGenVertexArrays(1, &m_vertexArray);
    glGenBuffers(1, &m_vertexBuffer);
    glBindVertexArray(m_vertexArray);
    glBindBuffer(GL_ARRAY_BUFFER, m_vertexBuffer);
    glBufferData(GL_ARRAY_BUFFER, sizeof kQuad, kQuad, GL_STATIC_DRAW);
    const GLsizei stride = 4 * sizeof(GLfloat);
    // A corner is 16 bytes: x and y at offset 0, u and v at offset 8. The two components that
    // vertexIn does not receive default to z = 0 and w = 1.
    glVertexAttribPointer(kVertexLocation, 2, GL_FLOAT, GL_FALSE, stride, nullptr);
    glVertexAttribPointer(kTextureLocation, 2, GL_FLOAT, GL_FALSE, stride,
                          reinterpret_cast<const void*>(2 * sizeof(GLfloat)));
    glEnableVertexAttribArray(kVertexLocation);
    glEnableVertexAttribArray(kTextureLocation);
    glBindVertexArray(GLuint(previousArray));
    // The vertex array recorded the buffer in glVertexAttribPointer, so changing this binding does
    // not affect it.
    glBindBuffer(GL_ARRAY_BUFFER, GLuint(previousBuffer));
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CZRGL3ScreenPreviewHelper::SetFrame(IDeckLinkVideoFrame* theFrame) {
    if (!theFrame) return E_FAIL;
    if (theFrame->GetPixelFormat() != bmdFormat8BitYUV) return E_NOTIMPL;
    const long width = theFrame->GetWidth();
    const long height = theFrame->GetHeight();
    const long rowBytes = theFrame->GetRowBytes();
    // A frame 320 pixels wide gives 160 texels, or 640 bytes a line; with 704 row bytes the last
    // 64 are left out of the copy.
    const size_t lineBytes = size_t(width / 2) * kBytesPerTexel;
    void* bytes = nullptr;
    if (width <= 0 || height <= 0 || size_t(rowBytes) < lineBytes || FAILED(theFrame->GetBytes(&bytes)) || !bytes)
        return E_FAIL;
    const size_t copyBytes = lineBytes * size_t(height);
    ATLock_t lock(&m_lock);
    // Only the byte total decides on a new buffer. 320 x 180 and 160 x 360 both need 115200 bytes
    // and share one, which is why the width and height are stored separately below.
    if (copyBytes != m_nCopyBytes) {
        delete[] m_pCopy;
        // Zeroed before the allocation, so that after a failure the next frame does not match the
        // old size and tries again.
        m_nCopyBytes = 0;
        m_pCopy = new (std::nothrow) BYTE[copyBytes ? copyBytes : 1];
        if (!m_pCopy) return E_OUTOFMEMORY;
        m_nCopyBytes = copyBytes;
    }
    // Rows of the frame's own row bytes become rows of whole texels back to back.
    for (long y = 0; y < height; ++y)
        memcpy(m_pCopy + size_t(y) * lineBytes, static_cast<const BYTE*>(bytes) + size_t(y) * rowBytes, lineBytes);
    m_copyWidth = GLsizei(width / 2);
    m_copyHeight = GLsizei(height);
    m_bCopyWaiting = true;
    return S_OK;
}

void CZRGL3ScreenPreviewHelper::UploadWaitingFrame() {
    // Held through the upload, so SetFrame cannot replace or free the copy while GL reads it. If
    // several frames arrive between two paints, only the last is uploaded.
    ATLock_t lock(&m_lock);
    if (!m_bCopyWaiting) return;
    glActiveTexture(GL_TEXTURE0);
    if (!m_texture) {
        glGenTextures(1, &m_texture);
        glBindTexture(GL_TEXTURE_2D, m_texture);
        // The default minifying filter expects mipmaps, and without them the texture would be
        // incomplete and not sample the picture.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        // Clamping keeps the linear filter from blending one edge of the picture with the opposite
        // one.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    }
    glBindTexture(GL_TEXTURE_2D, m_texture);
    // Unpack settings are context state that the host may have changed; these two describe the
    // tightly packed rows of m_pCopy.
    glPixelStorei(GL_UNPACK_ALIGNMENT, kBytesPerTexel);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    // Storage of the right size is refilled in place. The first frame meets a texture size of 0 x
    // 0 and so takes the allocating branch.
    if (m_copyWidth == m_textureWidth && m_copyHeight == m_textureHeight)
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, m_copyWidth, m_copyHeight, GL_RGBA, GL_UNSIGNED_BYTE, m_pCopy);
    else
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, m_copyWidth, m_copyHeight, 0, GL_RGBA, GL_UNSIGNED_BYTE, m_pCopy);
    m_textureWidth = m_copyWidth;
    m_textureHeight = m_copyHeight;
    m_bCopyWaiting = false;
}

HRESULT STDMETHODCALLTYPE CZRGL3ScreenPreviewHelper::PaintGL() {
    if (!m_uyvy.Built()) return E_FAIL;
    UploadWaitingFrame();
    if (!m_texture) return E_FAIL;  // no frame yet
    // The host's vertex array and program come back afterwards; a program left in use would
    // also outlive its deletion.
    GLint previousArray = 0, previousProgram = 0;
    glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &previousArray);
    glGetIntegerv(GL_CURRENT_PROGRAM, &previousProgram);
    // Must precede SetInt, because glUniform1i acts on the program in use.
    m_uyvy.Use();
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, m_texture);
    // The value is a texture unit, matching GL_TEXTURE0 above, not the texture's name.
    m_uyvy.SetInt("tex_uyvy", 0);
    glBindVertexArray(m_vertexArray);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    glBindVertexArray(GLuint(previousArray));
    glUseProgram(GLuint(previousProgram));
    glFlush();
    return S_OK;
}

// Refuses every format, unlike the Direct3D 9 helper, which accepts and ignores it.
HRESULT STDMETHODCALLTYPE CZRGL3ScreenPreviewHelper::Set3DPreviewFormat(BMD3DPreviewFormat) { return E_FAIL; }
