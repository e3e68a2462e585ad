// A pen plug-in as an author outside this project writes it, with the
// installed headers alone: a crayon that lays a square dab of the pen's
// colour and size at every sample of a stroke, drawn with GLES.
//
// The file is libKelvoCrayon.so because the registry makes pens only from
// the rows of its fixed table: the pen name "...preload.Crayon" opens
// "libKelvo" + "Crayon" + ".so", wherever the loader finds it first.
//
// The platform contract: the stroke drawable (main thread) turns each motion
// event into dabs and posts them through its canvas's queue to its twin, the
// render-thread drawable; the queue runs the task on the render thread with
// the toolkit's GL context current; the twin builds the dabs' quads with
// MakeQuad and draws them with a program of its own, blending through the
// renderer's blend state object into the canvas's bitmap, whose colour is
// premultiplied. The twin is a ManagedObject: told of context loss, it
// gives up its program and buffer, and makes them again at its next batch.
//
// The stand-in's part: KelvoStandIn::BindCanvasFramebuffer, which binds the
// framebuffer drawing into a canvas of the stand-in graphics library (headers
// of Kelvo::StandInGL). On a device the toolkit's graphics library binds a
// canvas its own way, and that call is what changes.
#include <GLES3/gl3.h>
#include <KelvoPenCommon.h>
#include <android/log.h>
#include <graphics/StandInGLCanvas.h>

#include <algorithm>
#include <atomic>
#include <new>
#include <thread>
#include <vector>

namespace {

constexpr const char* kLogTag = "KelvoCrayon";

struct Dabs {
    Kelvo::IKVPenCanvas* canvas;  // referenced by the drawable until after the batch ran
    std::vector<Kelvo::PointF> centres;
    float halfSize;
    int color;  // 0xAARRGGBB
};

// Vertices as MakeQuad lays them out with no extra floats: x, y, u, v in
// canvas pixels, y = 0 the top row.
constexpr int kFloatsPerVertex = 4;

constexpr const char* kVertexShader = R"(#version 300 es
layout(location = 0) in vec4 a_vertex;
uniform vec2 u_canvasSize;
void main() {
    // The canvas's top row is the framebuffer's first, which is y = -1.
    gl_Position = vec4(a_vertex.xy / u_canvasSize * 2.0 - 1.0, 0.0, 1.0);
}
)";

// Straight colour: the renderer's source-over state multiplies it by alpha
// on its way into the premultiplied canvas.
constexpr const char* kFragmentShader = R"(#version 300 es
precision mediump float;
uniform vec4 u_color;
out vec4 o_color;
void main() { o_color = u_color; }
)";

// [render thread]
GLuint Compile(GLenum type, const char* source) {
    const GLuint shader = glCreateShader(type);
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    GLint compiled = GL_FALSE;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &compiled);
    if (compiled == GL_TRUE) return shader;
    char log[512] = {};
    glGetShaderInfoLog(shader, sizeof log, nullptr, log);
    __android_log_print(ANDROID_LOG_ERROR, kLogTag, "shader does not compile: %s", log);
    glDeleteShader(shader);
    return 0;
}

// [render thread]
class CrayonTwin : public Kelvo::PenStrokeDrawableRT {
public:
    // Made on the main thread; from then on the twin lives on the render
    // thread, where context loss is told.
    CrayonTwin() { Register(); }
    ~CrayonTwin() override {
        Unregister();  // no notification may reach a twin being torn down
        if (mSourceOver != nullptr) mSourceOver->Destroy();
    }

    void OnInitialize() override {}
    void OnDestroy() override {
        mQuads.clear();
        ReleaseProgram();
    }
    void OnDraw() override {}
    void OnSetCanvas(int, int, Kelvo::IGLMsgQueue*) override {}
    void OnRedraw() override {}
    void OnClear() override {}
    void OnFinishStroke() override {}

    // The context's objects are gone with it: let go of their names at once
    // on the render thread. Told elsewhere, the render thread may be drawing
    // with them, so they go at its next batch.
    void ReleaseGLObject() override {
        if (std::this_thread::get_id() == mGLThread.load()) {
            ReleaseProgram();
        } else {
            mReleasePending = true;
        }
    }
    // Made again when the next batch needs them.
    void RestoreGLObject() override {}

    void DrawDabs(const Dabs& dabs) {
        if (mReleasePending.exchange(false)) ReleaseProgram();
        // Stand-in only: on a device the graphics library binds the canvas.
        if (KelvoStandIn::BindCanvasFramebuffer(dabs.canvas) == 0) {
            __android_log_print(ANDROID_LOG_ERROR, kLogTag, "no framebuffer for canvas %p",
                                static_cast<void*>(dabs.canvas));
            return;
        }
        if (mProgram == 0 && !MakeProgram()) return;
        Kelvo::IKVBitmap* bitmap = dabs.canvas->GetBitmap();
        const float width = static_cast<float>(bitmap->GetWidth());
        const float height = static_cast<float>(bitmap->GetHeight());
        SetPenData(dabs.halfSize * 2.0f, dabs.color);
        const Kelvo::RGBAColor c = GetColor();
        // A dab this large covers the canvas from any centre on it; a larger
        // one could put its corners out of float range, where GL cannot clip.
        const float half = std::min(dabs.halfSize, 2.0f * (width + height));
        mQuads.clear();
        for (const Kelvo::PointF& p : dabs.centres) MakeQuad(mQuads, p.x, p.y, half, half, {});
        SendDataToGPU(&mQuads);

        if (mSourceOver == nullptr) {
            mSourceOver = Kelvo::RendererFactory::CreateBlendStateObject(Kelvo::BlendStateDescriptor(true));
        }
        mSourceOver->Apply();
        DisableDepthStencil();
        glUseProgram(mProgram);
        glUniform2f(mCanvasSize, width, height);
        glUniform4f(mColor, c.r, c.g, c.b, c.a);
        glBindBuffer(GL_ARRAY_BUFFER, mBuffer);
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(mQuads.size() * sizeof(float)), mQuads.data(),
                     GL_STREAM_DRAW);
        glEnableVertexAttribArray(0);
        glVertexAttribPointer(0, kFloatsPerVertex, GL_FLOAT, GL_FALSE, kFloatsPerVertex * sizeof(float), nullptr);
        glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(mQuads.size() / kFloatsPerVertex));
        // The context is the toolkit's, shared with all its other drawing:
        // leave no program or attribute of ours bound in it.
        glDisableVertexAttribArray(0);
        glBindBuffer(GL_ARRAY_BUFFER, 0);
        glUseProgram(0);
        const GLenum error = glGetError();
        if (error != GL_NO_ERROR) __android_log_print(ANDROID_LOG_ERROR, kLogTag, "drawing dabs: GL error 0x%x", error);
        SendDataToGPU(nullptr);  // the vector is ours and reused
    }

private:
    bool MakeProgram() {
        const GLuint vertex = Compile(GL_VERTEX_SHADER, kVertexShader);
        const GLuint fragment = Compile(GL_FRAGMENT_SHADER, kFragmentShader);
        GLuint program = 0;
        if (vertex != 0 && fragment != 0) {
            program = glCreateProgram();
            glAttachShader(program, vertex);
            glAttachShader(program, fragment);
            glLinkProgram(program);
            GLint linked = GL_FALSE;
            glGetProgramiv(program, GL_LINK_STATUS, &linked);
            if (linked != GL_TRUE) {
                char log[512] = {};
                glGetProgramInfoLog(program, sizeof log, nullptr, log);
                __android_log_print(ANDROID_LOG_ERROR, kLogTag, "program does not link: %s", log);
                glDeleteProgram(program);
                program = 0;
            }
        }
        // The linked program keeps what it needs of its shaders.
        if (vertex != 0) glDeleteShader(vertex);
        if (fragment != 0) glDeleteShader(fragment);
        if (program == 0) return false;
        mProgram = program;
        mCanvasSize = glGetUniformLocation(program, "u_canvasSize");
        mColor = glGetUniformLocation(program, "u_color");
        glGenBuffers(1, &mBuffer);
        mGLThread = std::this_thread::get_id();
        return true;
    }

    // A no-op when nothing was made.
    void ReleaseProgram() {
        if (mProgram != 0) glDeleteProgram(mProgram);
        if (mBuffer != 0) glDeleteBuffers(1, &mBuffer);
        mProgram = 0;
        mBuffer = 0;
    }

    std::vector<float> mQuads;
    GLuint mProgram = 0;
    GLuint mBuffer = 0;
    GLint mCanvasSize = -1;
    GLint mColor = -1;
    Kelvo::IBlendStateObject* mSourceOver = nullptr;  // source-over, made on first need
    std::atomic<std::thread::id> mGLThread{};         // where the program was made
    std::atomic<bool> mReleasePending{false};
};

// [main thread]
class CrayonStroke : public Kelvo::PenStrokeDrawableGL {
public:
    explicit CrayonStroke(Kelvo::Pen* pen) : mPen(pen) { mDrawableRT = new (std::nothrow) CrayonTwin(); }

    bool IsValid() const { return mDrawableRT != nullptr; }
    void SetDataManager(Kelvo::PenGLDataManager* manager) { mDataManager = manager; }

    bool Draw(const Kelvo::MotionEvent* event, Kelvo::RectF* rect) override {
        if (event == nullptr || rect == nullptr || mCanvas == nullptr) return false;
        const float half = std::max(0.5f, 0.5f * mPen->GetSize());
        Dabs dabs{mCanvas, {}, half, mPen->GetColor()};
        for (int i = 0; i < event->GetHistorySize(); ++i)
            dabs.centres.push_back({static_cast<float>(event->GetHistoricalX(i)), static_cast<float>(event->GetHistoricalY(i))});
        dabs.centres.push_back({static_cast<float>(event->GetX(0)), static_cast<float>(event->GetY(0))});
        const Kelvo::PointF& start = dabs.centres.front();
        rect->Set(start.x - half, start.y - half, start.x + half, start.y + half);
        for (const Kelvo::PointF& p : dabs.centres) {
            rect->MakeRect(p.x - half, p.y - half);
            rect->MakeRect(p.x + half, p.y + half);
        }
        return Kelvo::WorkerTask::PostMember1(mCanvas->GetMsgQueue(), static_cast<CrayonTwin*>(mDrawableRT),
                                              &CrayonTwin::DrawDabs, std::move(dabs));
    }
    bool Redraw(const Kelvo::MotionEvent* event, Kelvo::RectF* rect) override { return Draw(event, rect); }
    bool EndStroke(Kelvo::RectF* rect) override {
        if (rect) rect->Set(0, 0, 0, 0);
        return true;
    }
    void ClearStroke() override {}

private:
    Kelvo::Pen* mPen;  // the owning pen
};

class CrayonPen : public Kelvo::Pen {
public:
    CrayonPen() : mStroke(new (std::nothrow) CrayonStroke(this)) {}
    // The drawable posts its twin's end and its canvas release; the registry
    // closes this library only after those tasks ran.
    ~CrayonPen() override {
        if (mStroke == nullptr) return;
        mStroke->destroy();
        delete mStroke;
    }

    bool IsValid() const { return mStroke != nullptr && mStroke->IsValid(); }

    float GetMinSettingValue() override { return 0.5f; }
    float GetMaxSettingValue() override { return 80.0f; }
    // Sizes outside the range are clamped into it; NaN is refused.
    bool SetSize(float size) override {
        if (size != size) return false;
        return Pen::SetSize(size < 0.5f ? 0.5f : size > 80.0f ? 80.0f : size);
    }
    bool GetPenAttribute(PenAttribute attribute) override {
        return attribute == PEN_ATTRIBUTE_COLOR || attribute == PEN_ATTRIBUTE_SIZE ||
               attribute == PEN_ATTRIBUTE_ADVANCED_SETTING;
    }
    Kelvo::IPenStrokeDrawableGL* GetStrokeDrawableGL() override { return mStroke; }
    // The queue the drawable posts to, once the pen has its canvas pool.
    Kelvo::IGLMsgQueue* GetMsgQueue() override { return mPenDataManager ? mPenDataManager->GetMsgQueue() : nullptr; }
    bool setPenDataManager(Kelvo::PenGLDataManager* manager) override {
        if (!Pen::setPenDataManager(manager)) return false;
        mStroke->SetDataManager(manager);
        return true;
    }

private:
    CrayonStroke* mStroke;
};

}  // namespace

extern "C" KELVO_EXPORT Kelvo::IPen* createPenInst() {
    CrayonPen* pen = new (std::nothrow) CrayonPen();
    if (pen != nullptr && !pen->IsValid()) {
        delete pen;
        pen = nullptr;
    }
    return pen;
}
