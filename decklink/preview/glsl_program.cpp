/*
 * Turns two GLSL source strings into one linked GL program and sets its integer uniforms. Build
 * compiles both stages, binds the attribute locations, links, and then drops the stage objects, so
 * m_program is the one GL name kept between calls. Compile and link failures go to the debugger
 * output, not to the caller. Deleting needs a current context, so the destructor leaves that to
 * the owner, who calls Delete.
 */
#include "decklink/preview/glsl_program.h"

#include <windows.h>

#include <cstdio>

GLuint CGlslProgram_t::CompileStage(GLenum stage, const char* source, const char* type) {
    GLuint shader = glCreateShader(stage);
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    CheckShaderErrors(shader, type);
    return shader;
}

void CGlslProgram_t::Build(const char* vertexSource, const char* fragmentSource, const GLSL_ATTRIBUTE* attributes,
                           size_t count) {
    Delete();
    GLuint vertex = CompileStage(GL_VERTEX_SHADER, vertexSource, "VERTEX");
    GLuint fragment = CompileStage(GL_FRAGMENT_SHADER, fragmentSource, "FRAGMENT");
    m_program = glCreateProgram();
    glAttachShader(m_program, vertex);
    glAttachShader(m_program, fragment);
    // A location takes effect at the next link, so the bindings must come before glLinkProgram.
    for (size_t i = 0; i < count; ++i) glBindAttribLocation(m_program, attributes[i].location, attributes[i].name);
    glLinkProgram(m_program);
    CheckShaderErrors(m_program, "PROGRAM");
    // The shaders are still attached, so this only flags them; they go when the program is
    // deleted.
    glDeleteShader(vertex);
    glDeleteShader(fragment);
}

void CGlslProgram_t::Use() const { glUseProgram(m_program); }

void CGlslProgram_t::SetInt(const char* name, GLint value) const {
    glUniform1i(glGetUniformLocation(m_program, name), value);
}

void CGlslProgram_t::Delete() {
    if (m_program) glDeleteProgram(m_program);
    m_program = 0;
}

void CGlslProgram_t::CheckShaderErrors(GLuint object, const char* type) {
    const bool program = _strnicmp(type, "PROGRAM", 20) == 0;
    GLint ok = 0;
    char log[1024] = "";
    if (program) {
        glGetProgramiv(object, GL_LINK_STATUS, &ok);
        if (!ok) glGetProgramInfoLog(object, sizeof log, nullptr, log);
    } else {
        glGetShaderiv(object, GL_COMPILE_STATUS, &ok);
        if (!ok) glGetShaderInfoLog(object, sizeof log, nullptr, log);
    }
    if (ok) return;
    char message[2048];
    snprintf(message, sizeof message,
             program ? "PROGRAM_LINKING_ERROR type(%s) %s \n" : "SHADER_COMPILATION_ERROR type(%s) %s \n", type, log);
    OutputDebugStringA(message);
}
