// A native caller of the installed library: asks the registry for the
// crayon by its pen name, as the toolkit's native code does, checks that the
// registry opened the plug-in from the given folder, then draws strokes with
// the pen into a pen canvas on the render thread and reads the pixels back,
// and looks into the render thread's GL context for what the crayon keeps
// there across context loss and after its pen is gone.
//   crayon_check <folder the plug-in was built into>
#include <GLES3/gl3.h>
#include <KelvoPenCommon.h>
#include <dlfcn.h>
#include <link.h>
#include <stdlib.h>

#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <future>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

int gFailures = 0;

void Expect(bool ok, const char* what) {
    if (ok) return;
    std::printf("crayon: FAILED %s\n", what);
    ++gFailures;
}

std::string RealFolder(const char* path) {
    char resolved[PATH_MAX];
    if (realpath(path, resolved) == nullptr) return std::string("?") + path;
    return resolved;
}

// Where the loader found the plug-in the registry opened.
std::string LoadedFrom(const char* file) {
    void* handle = dlopen(file, RTLD_NOW | RTLD_NOLOAD);
    if (handle == nullptr) return "(not loaded)";
    link_map* map = nullptr;
    std::string folder = "(unknown)";
    if (dlinfo(handle, RTLD_DI_LINKMAP, &map) == 0 && map != nullptr) {
        folder = RealFolder(map->l_name);
        folder.erase(folder.rfind('/'));
    }
    dlclose(handle);
    return folder;
}

std::unique_ptr<Kelvo::MotionEvent> Event(int action, const std::vector<Kelvo::PointF>& samples) {
    const long long downTime = 1000;
    Kelvo::MotionEvent::PointerProperties properties{0, 2};  // a stylus
    Kelvo::MotionEvent::PointerCoords coords{};
    coords.time = downTime + 8 * static_cast<long long>(samples.size());
    coords.pressure = 1.0f;
    coords.x = samples.back().x;
    coords.y = samples.back().y;
    auto event = std::make_unique<Kelvo::MotionEvent>(downTime, action, 1, &properties, &coords, 0, 0, 0);
    for (size_t i = 0; i + 1 < samples.size(); ++i)
        event->AddBatch(downTime + 8 * static_cast<long long>(i), samples[i].x, samples[i].y, 1.0f, 0, 0, 0);
    return event;
}

// Runs work on the queue's render thread and waits for it.
template <class F>
bool RunOnRenderThread(Kelvo::IGLMsgQueue* queue, F work) {
    struct Task : Kelvo::ITask {
        explicit Task(F w) : work(std::move(w)) {}
        void run() override {
            work();
            done.set_value();
        }
        F work;
        std::promise<void> done;
    };
    auto* task = new Task(std::move(work));
    std::future<void> done = task->done.get_future();
    if (!queue->PostTask(task)) {
        delete task;
        return false;
    }
    done.wait();
    return true;
}

struct GLObjects {
    int programs;
    int buffers;
};

// [render thread] Programs not yet deleted and buffers in the current
// context. Names are handed out from 1 up, lowest free first.
GLObjects LiveGLObjects() {
    GLObjects live{0, 0};
    for (GLuint name = 1; name <= 1024; ++name) {
        if (glIsProgram(name) == GL_TRUE) {
            GLint deleted = GL_FALSE;  // a deleted program still current lives on
            glGetProgramiv(name, GL_DELETE_STATUS, &deleted);
            if (deleted != GL_TRUE) ++live.programs;
        }
        if (glIsBuffer(name) == GL_TRUE) ++live.buffers;
    }
    return live;
}

// The crayon's objects over what the context held before it drew.
GLObjects CrayonGLObjects(Kelvo::IGLMsgQueue* queue, const GLObjects& before) {
    GLObjects live{-1, -1};
    RunOnRenderThread(queue, [&live] { live = LiveGLObjects(); });
    return GLObjects{live.programs - before.programs, live.buffers - before.buffers};
}

int Channel(uint32_t color, int shift) { return static_cast<int>((color >> shift) & 0xFFu); }

// Each channel within tolerance (the GPU's and the readback's rounding).
bool Near(uint32_t got, uint32_t want, int tolerance) {
    for (int shift = 0; shift < 32; shift += 8)
        if (std::abs(Channel(got, shift) - Channel(want, shift)) > tolerance) return false;
    return true;
}

// Straight colour src over the opaque dst, as a premultiplied target keeps it
// and an unpremultiplying read gives it back.
uint32_t SourceOverOpaque(uint32_t src, uint32_t dst) {
    const float a = static_cast<float>(src >> 24) / 255.0f;
    uint32_t out = 0xFF000000u;
    for (int shift = 0; shift < 24; shift += 8) {
        const float c = static_cast<float>(Channel(src, shift)) * a + static_cast<float>(Channel(dst, shift)) * (1.0f - a);
        out |= static_cast<uint32_t>(std::lround(c)) << shift;
    }
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    Kelvo::createRT();
    Kelvo::IGLMsgQueue* queue = Kelvo::m_renderThread->GetMsgQueue();

    Kelvo::String name;
    name.Construct("com.orvane.android.sdk.pen.pen.preload.Crayon");
    Kelvo::IPen* pen = Kelvo::PenManagerST::GetInstance()->GetPen(&name);
    if (pen == nullptr || pen->GetStrokeDrawableGL() == nullptr) {
        std::printf("crayon: FAILED the registry made no drawing pen of the name\n");
        return 1;
    }
    const std::string folder = LoadedFrom("libKelvoCrayon.so");
    Expect(folder == RealFolder(argv[1]), "plug-in opened from its build folder");
    std::printf("crayon: plug-in from %s\n", folder.c_str());

    // What the plug-in inherits from Pen.
    Expect(pen->GetSize() == 10.0f, "default size");
    Expect(pen->GetMaxSettingValue() == 80.0f, "plug-in override");
    Kelvo::String text;
    text.Construct("3;abc");
    Expect(pen->SetAdvancedSetting(&text), "advanced setting accepted");
    char version[8] = {};
    Expect(pen->GetAdvancedSetting()->GetUTF8(version, sizeof version) && std::strcmp(version, "3;") == 0,
           "version kept");
    Kelvo::PointF point{10, 20};
    Kelvo::RectF r = pen->GetStrokeRect(&point, nullptr, nullptr, 1, 5, false, nullptr);
    Expect(r.left == 5 && r.top == 15 && r.right == 15 && r.bottom == 25, "stroke rect");

    // Strokes, drawn as the bridge drives a pen.
    auto* pool = new (std::nothrow) Kelvo::PenGLDataManager();
    Expect(pool != nullptr && pen->setPenDataManager(pool), "canvas pool given");
    GLObjects before{0, 0};
    Expect(RunOnRenderThread(queue, [&before] { before = LiveGLObjects(); }), "render thread runs a task");
    const uint32_t color = 0xFF2060A0u;
    pen->SetColor(static_cast<int>(color));
    pen->SetSize(4.0f);  // square dabs of 4 x 4 pixels
    constexpr int kWidth = 64, kHeight = 48;
    Kelvo::IKVBitmap* bitmap = Kelvo::KVGraphicsFactory::CreateBitmap(queue, kWidth, kHeight, nullptr, false, 0, false);
    Kelvo::IKVPenCanvas* canvas = Kelvo::KVGraphicsFactory::CreatePenCanvas(queue, bitmap, 1);
    Kelvo::KVGraphicsFactory::ReleaseBitmap(bitmap);
    Kelvo::IPenStrokeDrawableGL* stroke = pen->GetStrokeDrawableGL();
    Expect(stroke->SetCanvas(canvas), "canvas adopted");
    Kelvo::RectF update{};
    auto draw = [&](const std::vector<std::vector<Kelvo::PointF>>& events) {
        for (size_t i = 0; i < events.size(); ++i) {
            const int action = i == 0                   ? Kelvo::MotionEvent::ACTION_DOWN
                               : i + 1 == events.size() ? Kelvo::MotionEvent::ACTION_UP
                                                        : Kelvo::MotionEvent::ACTION_MOVE;
            Expect(stroke->Draw(Event(action, events[i]).get(), &update), "event drawn");
        }
    };
    std::vector<uint32_t> pixels(static_cast<size_t>(kWidth) * kHeight, 0u);
    auto read = [&] {
        Expect(canvas->GetBitmap()->ReadPixels(Kelvo::Rect{0, 0, kWidth, kHeight}, pixels.data()), "pixels read");
    };
    auto at = [&](int x, int y) { return pixels[static_cast<size_t>(y) * kWidth + x]; };

    draw({{{10, 10}}, {{20, 20}, {30, 24}}, {{40, 30}}});
    Expect(update.left <= 38 && update.top <= 28 && update.right >= 42 && update.bottom >= 32, "update rect");
    read();
    Expect(at(10, 10) == color && at(20, 20) == color && at(30, 24) == color && at(40, 30) == color,
           "every sample inked in the pen colour");
    // The dab at (10, 10) covers the pixels whose centres lie in [8, 12).
    Expect(at(8, 8) == color && at(11, 8) == color && at(8, 11) == color && at(11, 11) == color,
           "a dab's corner pixels inked");
    Expect(at(7, 10) == 0u && at(12, 10) == 0u && at(10, 7) == 0u && at(10, 12) == 0u,
           "nothing inked just outside a dab");
    Expect(at(60, 5) == 0u && at(5, 40) == 0u && at(15, 15) == 0u, "nothing inked away from the dabs");
    GLObjects crayon = CrayonGLObjects(queue, before);
    Expect(crayon.programs == 1 && crayon.buffers == 1, "one program and one buffer kept over three batches");

    // Told of context loss on the render thread, the crayon gives its
    // objects up there and then.
    GLObjects lost{-1, -1};
    RunOnRenderThread(queue, [&] {
        Kelvo::ManagedObject::NotifyContextLost();
        lost = LiveGLObjects();
        Kelvo::ManagedObject::NotifyContextRestored();
    });
    Expect(lost.programs == before.programs && lost.buffers == before.buffers,
           "program and buffer released on context loss");

    // A translucent stroke over the first and on empty canvas, by a program
    // made again: source-over into the premultiplied canvas.
    const uint32_t glaze = 0x80FF0000u;
    pen->SetColor(static_cast<int>(glaze));
    draw({{{30, 24}}, {{50, 10}}});
    read();
    Expect(Near(at(30, 24), SourceOverOpaque(glaze, color), 1), "translucent dab blended over the stroke");
    Expect(Near(at(50, 10), glaze, 1), "translucent dab on an empty canvas keeps its colour");
    Expect(at(40, 30) == color && at(60, 5) == 0u, "the second stroke left the rest alone");
    crayon = CrayonGLObjects(queue, before);
    Expect(crayon.programs == 1 && crayon.buffers == 1, "program and buffer made again after context loss");

    // Told on another thread, the crayon lets them go at its next batch,
    // where it makes the new ones: none of the old may stay behind.
    Kelvo::ManagedObject::NotifyContextLost();
    Kelvo::ManagedObject::NotifyContextRestored();
    pen->SetColor(static_cast<int>(color));
    draw({{{56, 40}}, {{56, 40}}});
    read();
    Expect(at(56, 40) == color, "drawn after context loss told off the render thread");
    crayon = CrayonGLObjects(queue, before);
    Expect(crayon.programs == 1 && crayon.buffers == 1, "the old program and buffer released at the next batch");

    Kelvo::KVGraphicsFactory::ReleaseCanvas(canvas);
    Kelvo::PenManagerST::GetInstance()->RemovePen(pen);
    if (pool) pool->Release();
    // The pen's end ran its twin's OnDestroy before this task.
    crayon = CrayonGLObjects(queue, before);
    Expect(crayon.programs == 0 && crayon.buffers == 0, "program and buffer released when the pen ended");
    if (gFailures == 0) std::printf("crayon: created by name and drew\n");
    return gFailures == 0 ? 0 : 1;
}
