// CGlslProgram_t: one GL program built from a vertex and a fragment stage, whose compile and link
// failures are written to the debugger output. Needs a current GL context for every call.
#pragma once

#include <GL/glew.h>

struct GLSL_ATTRIBUTE {
    GLuint location;
    const char* name;
};

class CGlslProgram_t {
public:
    CGlslProgram_t() = default;
    ~CGlslProgram_t() = default;
    CGlslProgram_t(const CGlslProgram_t&) = delete;
    CGlslProgram_t& operator=(const CGlslProgram_t&) = delete;

    template <size_t N>
    void Build(const char* vertexSource, const char* fragmentSource, const GLSL_ATTRIBUTE (&attributes)[N]) {
        Build(vertexSource, fragmentSource, attributes, N);
    }
    void Build(const char* vertexSource, const char* fragmentSource, const GLSL_ATTRIBUTE* attributes, size_t count);
    bool Built() const { return m_program != 0; }
    void Use() const;
    void SetInt(const char* name, GLint value) const;
    void Delete();

private:
    static GLuint CompileStage(GLenum stage, const char* source, const char* type);
    // Reports a shader that did not compile ("VERTEX", "FRAGMENT") or a program that did not link
    // ("PROGRAM").
    static void CheckShaderErrors(GLuint object, const char* type);

    GLuint m_program = 0;
};
