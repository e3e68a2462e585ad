// Times a stroke drawn through the InkPen plug-in one motion event at a time,
// the way a view hands a pen its input: per iteration, the stroke drawable's
// Draw of one event and the wait until the render thread has drawn it; and
// the pen-up readback, ReadPixels of the whole canvas. The stroke is
// traces/signature.trace (three strokes, about four 240 Hz samples an event)
// replayed in a loop, with the main job's pen settings.
//
// The drawing path is fixed when the plug-in is compiled, so scripts/bench.sh
// builds this binary twice: with KELVO_STANDIN_GL (the twins draw with
// shaders into framebuffers of the render thread's GL context) and without
// (they rasterise into memory pixels). The GL build finishes the GL work
// after every event: a draw call may return with the drawing only queued (a
// GPU's driver batches it, Mesa's software renderer bins it and rasterises
// at a flush), and the figure is meant to include the drawing, not leave it
// to a later event or the readback.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "KelvoPenCommon.h"
#include "StrokeTrace.h"
#include "drawable/ITask.h"
#include "renderer/RendererTestHooks.h"
#include "testing/MotionEventBuilder.h"
#if KELVO_STANDIN_GL
#include <GLES3/gl3.h>
#endif

namespace {

using namespace Kelvo;

constexpr unsigned int kColor = 0xFF1E4FC8u;
constexpr float kPenSize = 7.0f;
constexpr long long kTraceStart = 1000000;  // the clock at the trace's time 0

// strokeDownMs: the trace time of the down sample of the event's stroke.
std::unique_ptr<MotionEvent> MakeEvent(const KelvoTools::TraceEvent& traced, long long strokeDownMs) {
    auto sample = [strokeDownMs](const KelvoTools::TraceSample& s) {
        return KelvoTesting::Sample{s.timeMs - strokeDownMs, s.x, s.y, s.pressure, s.tilt, s.orientation};
    };
    KelvoTesting::MotionEventBuilder builder;
    builder.downTime(kTraceStart + strokeDownMs).source(0x4002);
    builder.action(traced.action, sample(traced.samples.back()));
    for (size_t i = 0; i + 1 < traced.samples.size(); ++i) builder.history(sample(traced.samples[i]));
    return builder.build();
}

// Made before timing: building an event is the input system's cost, not the pen's.
const std::vector<std::unique_ptr<MotionEvent>>& TraceEvents() {
    static const std::vector<std::unique_ptr<MotionEvent>> events = [] {
        std::vector<std::unique_ptr<MotionEvent>> made;
        const std::string path = std::string(KELVO_TRACE_DIR) + "/signature.trace";
        KelvoTools::StrokeTrace trace;
        KelvoTools::TraceError error;
        if (!KelvoTools::ReadStrokeTrace(path, &trace, &error)) {
            std::fprintf(stderr, "%s, line %d: %s\n", path.c_str(), error.line, error.message.c_str());
            return made;
        }
        long long strokeDownMs = 0;
        for (const KelvoTools::TraceEvent& e : trace.events) {
            if (e.action == MotionEvent::ACTION_DOWN) strokeDownMs = e.samples.front().timeMs;
            made.push_back(MakeEvent(e, strokeDownMs));
        }
        return made;
    }();
    return events;
}

#if KELVO_STANDIN_GL
class FinishTask : public ITask {
public:
    void run() override { glFinish(); }
};
#endif

// Returns once everything posted so far has been drawn.
bool WaitUntilDrawn(IGLMsgQueue* queue) {
#if KELVO_STANDIN_GL
    auto* finish = new FinishTask();
    if (!queue->PostTask(finish)) {
        delete finish;
        return false;
    }
#endif
    return KelvoStandIn::WaitForIdle(queue);
}

// InkPen from the registry, drawing into a width x height canvas of the
// render thread; the prediction canvas comes from the pen's pool.
class InkPenOnCanvas {
public:
    InkPenOnCanvas(int width, int height) {
        createRT();
        mQueue = m_renderThread->GetMsgQueue();
        String name;
        name.Construct("com.orvane.android.sdk.pen.pen.preload.InkPen");
        mPen = PenManagerST::GetInstance()->GetPen(&name);
        if (mPen == nullptr) return;
        mPool = new PenGLDataManager();
        mPen->setPenDataManager(mPool);
        mPen->SetColor(static_cast<int>(kColor));
        mPen->SetSize(kPenSize);
        mStroke = mPen->GetStrokeDrawableGL();
        IKVBitmap* bitmap = KVGraphicsFactory::CreateBitmap(mQueue, width, height, nullptr, false, 0, false);
        mCanvas = KVGraphicsFactory::CreatePenCanvas(mQueue, bitmap, 1);
        KVGraphicsFactory::ReleaseBitmap(bitmap);
        if (mStroke == nullptr || mCanvas == nullptr || !mStroke->SetCanvas(mCanvas)) mStroke = nullptr;
    }
    ~InkPenOnCanvas() {
        if (mCanvas != nullptr) KVGraphicsFactory::ReleaseCanvas(mCanvas);
        if (mPen != nullptr) PenManagerST::GetInstance()->RemovePen(mPen);
        if (mPool != nullptr) mPool->Release();
        KelvoStandIn::WaitForIdle(mQueue);
    }

    bool Ready() const { return mStroke != nullptr; }

    // The whole trace, drawn and waited for: the twin builds its program at
    // its first batch, and Mesa compiles shaders when they are first drawn.
    bool DrawAll(const std::vector<std::unique_ptr<MotionEvent>>& events) {
        bool drawn = true;
        for (const auto& event : events) {
            RectF update{};
            drawn = mStroke->Draw(event.get(), &update) && drawn;
        }
        return WaitUntilDrawn(mQueue) && drawn;
    }
    IGLMsgQueue* Queue() const { return mQueue; }
    IPenStrokeDrawableGL* Stroke() const { return mStroke; }
    IKVPenCanvas* Canvas() const { return mCanvas; }

private:
    IGLMsgQueue* mQueue = nullptr;
    IPen* mPen = nullptr;
    PenGLDataManager* mPool = nullptr;
    IPenStrokeDrawableGL* mStroke = nullptr;
    IKVPenCanvas* mCanvas = nullptr;
};

// One iteration: the next event of the trace drawn and waited for.
void BM_StrokePerEvent(benchmark::State& state) {
    const auto& events = TraceEvents();
    InkPenOnCanvas ink(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    if (events.empty() || !ink.Ready() || !ink.DrawAll(events)) {
        state.SkipWithError("no trace or no InkPen drawing into a canvas");
        return;
    }
    size_t next = 0;
    for (auto _ : state) {
        RectF update{};
        const bool drawn = ink.Stroke()->Draw(events[next].get(), &update);
        if (!WaitUntilDrawn(ink.Queue()) || !drawn) {
            state.SkipWithError("an event was not drawn");
            break;
        }
        next = (next + 1) % events.size();
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["trace_events"] = static_cast<double>(events.size());
}

// One iteration: ReadPixels of the whole canvas holding the finished trace.
void BM_StrokeReadback(benchmark::State& state) {
    const int width = static_cast<int>(state.range(0)), height = static_cast<int>(state.range(1));
    const auto& events = TraceEvents();
    InkPenOnCanvas ink(width, height);
    if (events.empty() || !ink.Ready() || !ink.DrawAll(events)) {
        state.SkipWithError("no trace or no InkPen drawing into a canvas");
        return;
    }
    std::vector<uint32_t> pixels(static_cast<size_t>(width) * height);
    const Rect all{0, 0, width, height};
    for (auto _ : state) {
        if (!ink.Canvas()->GetBitmap()->ReadPixels(all, pixels.data())) {
            state.SkipWithError("ReadPixels failed");
            break;
        }
        benchmark::DoNotOptimize(pixels.data());
    }
    long long inked = 0;
    for (uint32_t p : pixels) inked += (p >> 24) != 0;
    // Zero would mean the readback timed an empty canvas.
    state.counters["inked_pixels"] = static_cast<double>(inked);
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(pixels.size() * sizeof(uint32_t)));
}

// The main job's page (the trace's own) and a phone screen in portrait.
BENCHMARK(BM_StrokePerEvent)->Args({800, 400})->Args({1080, 1920})->UseRealTime();
BENCHMARK(BM_StrokeReadback)->Args({800, 400})->Args({1080, 1920})->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
