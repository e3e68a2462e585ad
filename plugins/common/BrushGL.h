// The sample pens' twin drawing with GLES on the render thread, into the
// canvas's framebuffer (builds with KELVO_STANDIN_GL, where the stand-in
// graphics library binds a canvas for a twin: KelvoStandIn::BindCanvasFramebuffer;
// on a device the toolkit's graphics library does that its own way).
//
// One small program per twin draws the quads that MakeQuad builds, with two
// extra floats a vertex: the dab's half size, and the quad's, which is capped
// for a dab far larger than the canvas so that its corners stay coordinates
// GL can clip (at the float limit they overflow). The vertex shader grows
// each quad by a pixel, so that edge pixels a dab only partly covers are
// shaded too, and hands the fragment shader the pixel's offset from the dab
// centre. Coverage is then the software rasteriser's: a round dab fades over
// the last pixel of its radius, a square one covers the pixel's area inside
// it. The colour is the twin's pen colour; blending is source-over through
// the renderer's blend state object, into the canvas's premultiplied texture.
//
// The render thread's context is shared by every twin; so each batch sets,
// once, all the state its clear and draw depend on (framebuffer and viewport,
// program, vertex array and buffer, blending, depth and stencil tests,
// SetFragmentState), takes the errors left pending before it so that they
// are not blamed on the batch, and leaves no program, buffer, vertex array
// or blending of its own behind for the next twin (Draw, DrawBatch).
//
// The objects belong to the context they were made in. A context lost for
// real takes them with it and its names may be reused by the next one, so a
// release after the loss (told on another thread, done at the next batch)
// forgets them instead of deleting whatever now has those names.
#pragma once

#include <EGL/egl.h>
#include <GLES3/gl3.h>
#include <android/log.h>

#include <atomic>
#include <vector>

#include "BrushRasterizer.h"
#include "renderer/StandInGL.h"

namespace KelvoPlugins {

// [render thread] The program and vertex buffer of one twin.
class BrushProgram {
public:
    static constexpr int kFloatsPerVertex = 6;

    // Program and buffer made the first time; false (logged) when the
    // shaders do not build.
    bool Use(BrushShape shape) {
        if (mProgram == 0 && !Make(shape)) return false;
        glUseProgram(mProgram);
        return KelvoStandIn::CheckGL("using the brush program");
    }

    // Draws quads of 6 floats a vertex (x, y, u, v, dab half size, quad half
    // size) in colour (straight r, g, b, a) on a canvas of width x height.
    // The vertex array is the program's own, with its attributes set once
    // when it was made, so no other twin's vertex state reaches the draw.
    void Draw(const std::vector<float>& quads, int width, int height, const float color[4]) {
        glUniform2f(mCanvasSize, static_cast<float>(width), static_cast<float>(height));
        glUniform4f(mColor, color[0], color[1], color[2], color[3]);
        glBindVertexArray(mVertexArray);
        glBindBuffer(GL_ARRAY_BUFFER, mBuffer);
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(quads.size() * sizeof(float)), quads.data(),
                     GL_STREAM_DRAW);
        glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(quads.size() / kFloatsPerVertex));
        glBindVertexArray(0);
        glBindBuffer(GL_ARRAY_BUFFER, 0);
        glUseProgram(0);
        KelvoStandIn::CheckGL("drawing brush quads");
    }

    // The context state that a clear and a draw of a batch into the bound
    // canvas framebuffer depend on besides what Use and Draw bind and the
    // renderer's blend and depth-stencil states set: the context is shared
    // with every twin on the render thread, and any of this left by another
    // one would clip, mask or discard the brush's pixels. Plain sets, once a
    // batch; the viewport comes with the canvas's framebuffer.
    static void SetFragmentState() {
        glDisable(GL_SCISSOR_TEST);
        glDisable(GL_RASTERIZER_DISCARD);
        glDisable(GL_CULL_FACE);
        glDisable(GL_POLYGON_OFFSET_FILL);
        glDisable(GL_SAMPLE_ALPHA_TO_COVERAGE);
        glDisable(GL_SAMPLE_COVERAGE);
        // The same pixels on any driver, as the software rasteriser's.
        glDisable(GL_DITHER);
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        KelvoStandIn::CheckGL("setting the brush's fragment state");
    }

    // Deletes what was made; a no-op when nothing was. Objects of a context
    // that is no longer current went with it: their names are only dropped.
    void Release() {
        if (mContext != eglGetCurrentContext()) {
            mProgram = 0;
            mBuffer = 0;
            mVertexArray = 0;
            mContext = EGL_NO_CONTEXT;
            return;
        }
        if (mProgram != 0) {
            glDeleteProgram(mProgram);
            KelvoStandIn::CountGLObject(KelvoStandIn::GLObjectKind::kProgram, -1);
            mProgram = 0;
        }
        if (mBuffer != 0) {
            glDeleteBuffers(1, &mBuffer);
            KelvoStandIn::CountGLObject(KelvoStandIn::GLObjectKind::kBuffer, -1);
            mBuffer = 0;
        }
        if (mVertexArray != 0) {
            glDeleteVertexArrays(1, &mVertexArray);
            KelvoStandIn::CountGLObject(KelvoStandIn::GLObjectKind::kVertexArray, -1);
            mVertexArray = 0;
        }
        KelvoStandIn::CheckGL("releasing the brush program");
    }

private:
    static constexpr const char* kLogTag = "KelvoBrush";

    static constexpr const char* kVertexShader = R"(#version 300 es
layout(location = 0) in vec4 a_vertex;  // x, y, u, v
layout(location = 1) in vec2 a_half;  // the dab's, the quad's
uniform vec2 u_canvasSize;
out vec2 v_offset;
flat out float v_half;
void main() {
    // u grows with x, v falls with y: the corner's direction from the centre.
    vec2 corner = vec2(a_vertex.z * 2.0 - 1.0, 1.0 - a_vertex.w * 2.0);
    vec2 position = a_vertex.xy + corner;  // one pixel further out
    v_offset = corner * (a_half.y + 1.0);
    v_half = a_half.x;
    // y = 0 is the canvas's top row, the framebuffer's first.
    gl_Position = vec4(position / u_canvasSize * 2.0 - 1.0, 0.0, 1.0);
}
)";

    // The fragment shaders: this head, then a shape's coverage.
    static constexpr const char* kFragmentHead = R"(#version 300 es
precision highp float;
in vec2 v_offset;
flat in float v_half;
uniform vec4 u_color;
out vec4 o_color;
)";

    static constexpr const char* kRoundCoverage = R"(
void main() {
    float coverage = clamp(v_half + 0.5 - length(v_offset), 0.0, 1.0);
    o_color = vec4(u_color.rgb, u_color.a * coverage);
}
)";

    static constexpr const char* kSquareCoverage = R"(
void main() {
    vec2 inside = clamp(vec2(v_half + 0.5) - abs(v_offset), 0.0, min(1.0, 2.0 * v_half));
    o_color = vec4(u_color.rgb, u_color.a * inside.x * inside.y);
}
)";

    // source is the shader's text in up to two parts (the second may be null).
    static GLuint Compile(GLenum type, const char* source, const char* more = nullptr) {
        GLuint shader = glCreateShader(type);
        const char* parts[2] = {source, more};
        glShaderSource(shader, more != nullptr ? 2 : 1, parts, nullptr);
        glCompileShader(shader);
        GLint compiled = GL_FALSE;
        glGetShaderiv(shader, GL_COMPILE_STATUS, &compiled);
        if (compiled != GL_TRUE) {
            char log[1024] = {};
            glGetShaderInfoLog(shader, sizeof(log), nullptr, log);
            __android_log_print(ANDROID_LOG_ERROR, kLogTag, "%s shader does not compile: %s",
                                type == GL_VERTEX_SHADER ? "vertex" : "fragment", log);
            glDeleteShader(shader);
            return 0;
        }
        return shader;
    }

    bool Make(BrushShape shape) {
        const GLuint vertex = Compile(GL_VERTEX_SHADER, kVertexShader);
        const GLuint fragment =
            Compile(GL_FRAGMENT_SHADER, kFragmentHead, shape == BrushShape::Round ? kRoundCoverage : kSquareCoverage);
        GLuint program = 0;
        if (vertex != 0 && fragment != 0) {
            program = glCreateProgram();
            glAttachShader(program, vertex);
            glAttachShader(program, fragment);
            glLinkProgram(program);
            GLint linked = GL_FALSE;
            glGetProgramiv(program, GL_LINK_STATUS, &linked);
            if (linked != GL_TRUE) {
                char log[1024] = {};
                glGetProgramInfoLog(program, sizeof(log), nullptr, log);
                __android_log_print(ANDROID_LOG_ERROR, kLogTag, "brush program does not link: %s", log);
                glDeleteProgram(program);
                program = 0;
            }
        }
        // The program keeps what it needs of its shaders.
        if (vertex != 0) glDeleteShader(vertex);
        if (fragment != 0) glDeleteShader(fragment);
        if (program == 0) {
            KelvoStandIn::CheckGL("building the brush program");
            return false;
        }
        mProgram = program;
        mContext = eglGetCurrentContext();
        KelvoStandIn::CountGLObject(KelvoStandIn::GLObjectKind::kProgram, 1);
        mCanvasSize = glGetUniformLocation(program, "u_canvasSize");
        mColor = glGetUniformLocation(program, "u_color");
        glGenBuffers(1, &mBuffer);
        KelvoStandIn::CountGLObject(KelvoStandIn::GLObjectKind::kBuffer, 1);
        glGenVertexArrays(1, &mVertexArray);
        KelvoStandIn::CountGLObject(KelvoStandIn::GLObjectKind::kVertexArray, 1);
        glBindVertexArray(mVertexArray);
        glBindBuffer(GL_ARRAY_BUFFER, mBuffer);
        const GLsizei stride = kFloatsPerVertex * sizeof(float);
        glEnableVertexAttribArray(0);
        glVertexAttribPointer(0, 4, GL_FLOAT, GL_FALSE, stride, nullptr);
        glEnableVertexAttribArray(1);
        glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<const void*>(4 * sizeof(float)));
        glBindVertexArray(0);
        glBindBuffer(GL_ARRAY_BUFFER, 0);
        return KelvoStandIn::CheckGL("building the brush program");
    }

    EGLContext mContext = EGL_NO_CONTEXT;  // the one the three were made in
    GLuint mProgram = 0;
    GLuint mBuffer = 0;
    GLuint mVertexArray = 0;
    GLint mCanvasSize = -1;
    GLint mColor = -1;
};

}  // namespace KelvoPlugins
