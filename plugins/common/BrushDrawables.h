// The drawables of the sample pens: a stroke, a prediction and a preview
// drawable that stamp brush dabs along the samples of motion events.
//
// Main thread: the stroke drawable smooths the event's positions with a
// Kalman filter, turns each sample (historical samples first, then the
// current one) into dabs spaced along the path, with a radius from the pen
// size and the pressure, fills the update rectangle with what they touch,
// and posts the batch to its twin. Only dabs that can touch the canvas are
// made, at most DabSink::kMaxDabs an event: a sample far off the canvas
// costs what one on its edge does. The prediction drawable follows the real
// events with a point beautifier and draws the predicted continuation in a
// lighter colour into a canvas of its own, cleared by the next prediction, so
// the predicted segment never stays in the finished stroke. Render thread: the twin turns the
// dabs into textured quads with MakeQuad and rasterises them into the canvas
// the batch names (with KELVO_STANDIN_GL: draws them with a shader program
// into the canvas's framebuffer, BrushGL.h). The drawable keeps its canvas
// referenced until a release task posted after every batch, so the canvas
// outlives the batches.
#pragma once

#include <algorithm>
#include <cmath>
#include <memory>
#include <new>
#include <vector>

#include "BrushRasterizer.h"
#include "KelvoPenCommon.h"
#include "filter/PenKalmanFilter.h"
#include "filter/PointBeautifier.h"
#if KELVO_STANDIN_GL
#include <atomic>

#include "BrushGL.h"
#include "graphics/StandInGLCanvas.h"
#endif

namespace KelvoPlugins {

struct Dab {
    float x;
    float y;
    float radius;
};

struct DabBatch {
    Kelvo::IKVPenCanvas* canvas;  // referenced by the drawable while the batch is queued
    std::vector<Dab> dabs;
    unsigned int color;           // 0xAARRGGBB
    bool clearFirst;
};

// [render thread] The twin: builds quads for a batch and rasterises them.
// With KELVO_STANDIN_GL it draws them with its program instead; it is then
// registered for context loss, which drops the program: at once when told on
// the render thread, else at the twin's next turn there, and the next batch
// makes it again.
template <class TwinBase>
class BrushTwin : public TwinBase {
public:
#if KELVO_STANDIN_GL
    explicit BrushTwin(BrushShape shape) : mShape(shape) { this->Register(); }
    ~BrushTwin() override {
        this->Unregister();  // no notification may run on a twin being torn down
        if (mSourceOver != nullptr) mSourceOver->Destroy();
    }
#else
    explicit BrushTwin(BrushShape shape) : mShape(shape) {}
#endif

    void OnInitialize() override {}
    void OnDestroy() override {
        mQuads.clear();
        mQuads.shrink_to_fit();
#if KELVO_STANDIN_GL
        mReleasePending = false;
        mProgram.Release();
#endif
    }
    void OnDraw() override {}
    void OnSetCanvas(int width, int height, Kelvo::IGLMsgQueue* queue) override {
        mCanvasWidth = width;
        mCanvasHeight = height;
#if KELVO_STANDIN_GL
        mQueue = queue;
#else
        (void)queue;
#endif
    }
    void OnRedraw() override {}
    void OnClear() override {}
    void OnFinishStroke() override {}

#if KELVO_STANDIN_GL
    void ReleaseGLObject() override {
        if (KelvoStandIn::IsRenderThreadOf(mQueue)) {
            mProgram.Release();
        } else {
            mReleasePending = true;
        }
    }
    void RestoreGLObject() override {}

    void DrawBatch(const DabBatch& batch) {
        if (mReleasePending.exchange(false)) mProgram.Release();
        if (batch.canvas == nullptr) return;
        KelvoStandIn::TakeLeftoverGLErrors("a brush batch");
        if (KelvoStandIn::BindCanvasFramebuffer(batch.canvas) == 0) {
            __android_log_print(ANDROID_LOG_ERROR, "KelvoBrush", "no framebuffer for canvas %p",
                                static_cast<void*>(batch.canvas));
            return;
        }
        Kelvo::IKVBitmap* bitmap = batch.canvas->GetBitmap();
        BrushProgram::SetFragmentState();
        if (batch.clearFirst) {
            glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
            glClear(GL_COLOR_BUFFER_BIT);
            KelvoStandIn::CheckGL("clearing a brush canvas");
        }
        if (batch.dabs.empty()) return;
        this->SetPenData(0.0f, static_cast<int>(batch.color));
        const Kelvo::RGBAColor c = this->GetColor();
        mQuads.clear();
        // A quad this large covers the canvas from any centre on it.
        const float largest = 2.0f * static_cast<float>(bitmap->GetWidth() + bitmap->GetHeight());
        for (const Dab& dab : batch.dabs) {
            const float half = std::min(dab.radius, largest);
            this->MakeQuad(mQuads, dab.x, dab.y, half, half, {dab.radius, half});
        }
        this->SendDataToGPU(&mQuads);
        if (mSourceOver == nullptr) {
            mSourceOver = Kelvo::RendererFactory::CreateBlendStateObject(Kelvo::BlendStateDescriptor(true));
        }
        if (mProgram.Use(mShape)) {
            mSourceOver->Apply();
            this->DisableDepthStencil();
            const float color[4] = {c.r, c.g, c.b, c.a};
            mProgram.Draw(mQuads, bitmap->GetWidth(), bitmap->GetHeight(), color);
            this->DisableBlending();  // the next twin meets blending as it was
        }
        this->SendDataToGPU(nullptr);  // the buffer is ours and reused
    }
#else
    void DrawBatch(const DabBatch& batch) {
        Kelvo::IKVBitmap* bitmap = batch.canvas ? batch.canvas->GetBitmap() : nullptr;
        if (bitmap == nullptr) return;
        uint32_t* pixels = bitmap->GetPixels();
        const int width = bitmap->GetWidth(), height = bitmap->GetHeight();
        if (batch.clearFirst && pixels) std::fill(pixels, pixels + static_cast<size_t>(width) * height, 0u);
        this->SetPenData(0.0f, static_cast<int>(batch.color));
        const Kelvo::RGBAColor c = this->GetColor();
        mQuads.clear();
        for (const Dab& dab : batch.dabs) this->MakeQuad(mQuads, dab.x, dab.y, dab.radius, dab.radius, {c.r, c.g, c.b, c.a});
        this->SendDataToGPU(&mQuads);
        RasterizeQuads(mQuads, 8, pixels, width, height, mShape);
        this->SendDataToGPU(nullptr);  // the buffer is ours and reused
    }
#endif

    int CanvasWidth() const { return mCanvasWidth; }
    int CanvasHeight() const { return mCanvasHeight; }

private:
    BrushShape mShape;
    std::vector<float> mQuads;
    int mCanvasWidth = 0;
    int mCanvasHeight = 0;
#if KELVO_STANDIN_GL
    Kelvo::IGLMsgQueue* mQueue = nullptr;  // the canvas's, told by OnSetCanvas
    BrushProgram mProgram;
    Kelvo::IBlendStateObject* mSourceOver = nullptr;
    std::atomic<bool> mReleasePending{false};
#endif
};

// [main thread] Where the dabs of one batch go: the batch's list and update
// rectangle, on a canvas of width x height. A dab that cannot touch the
// canvas is dropped, and so is every dab past kMaxDabs, so that one event
// costs a bounded amount of memory and drawing whatever its samples; the
// rectangle covers what was kept, within the canvas.
struct DabSink {
    // At most 16384 dabs an event (under 3 MB with their quads): far more
    // than a device's batch of samples lays down on any canvas.
    static constexpr size_t kMaxDabs = 16384;

    std::vector<Dab>& dabs;
    Kelvo::RectF& area;
    bool& touched;
    float width;
    float height;

    bool Full() const { return dabs.size() >= kMaxDabs; }

    void Put(const Dab& dab) {
        // The rasteriser touches whole pixels around the quad.
        const float l = std::max(0.0f, std::floor(dab.x - dab.radius));
        const float t = std::max(0.0f, std::floor(dab.y - dab.radius));
        const float r = std::min(width, std::ceil(dab.x + dab.radius) + 1.0f);
        const float b = std::min(height, std::ceil(dab.y + dab.radius) + 1.0f);
        if (!(l < r) || !(t < b) || Full()) return;
        dabs.push_back(dab);
        if (!touched) {
            area.Set(l, t, r, b);
            touched = true;
        } else {
            area.MakeRect(l, t);
            area.MakeRect(r, b);
        }
    }
};

// [main thread] Spaces dabs along the samples of a stroke.
class DabTracer {
public:
    // The most dabs one segment between two samples lays down.
    static constexpr int kMaxDabsPerSegment = 4096;

    void Reset() { mHasLast = false; }

    // Adds the dabs from the previous sample to (x, y) that can touch the
    // canvas. Only the part of the segment within a dab's reach of the
    // canvas is stepped along, so a jump to the far end of the float range
    // costs no more than one across the canvas.
    void Add(float x, float y, float radius, DabSink& sink) {
        if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(radius)) return;
        if (!mHasLast) {
            sink.Put(Dab{x, y, radius});
        } else {
            AddSegment(x, y, radius, sink);
        }
        mLastX = x;
        mLastY = y;
        mLastRadius = radius;
        mHasLast = true;
    }

private:
    // The parameters t0 <= t1 in [0, 1] of the part of the segment from the
    // last sample along (dx, dy) that lies in the canvas grown by reach
    // (clipped one axis at a time); false when no part does. In double: the
    // segment may span the whole float range.
    bool ClipToReach(double dx, double dy, double reach, const DabSink& sink, double& t0, double& t1) const {
        auto clip = [&](double from, double delta, double low, double high) {
            if (delta == 0.0) return from >= low && from <= high;
            double a = (low - from) / delta, b = (high - from) / delta;
            if (a > b) std::swap(a, b);
            t0 = std::max(t0, a);
            t1 = std::min(t1, b);
            return t0 <= t1;
        };
        t0 = 0.0;
        t1 = 1.0;
        return clip(mLastX, dx, -reach, sink.width + reach) && clip(mLastY, dy, -reach, sink.height + reach);
    }

    void AddSegment(float x, float y, float radius, DabSink& sink) {
        const double dx = static_cast<double>(x) - mLastX, dy = static_cast<double>(y) - mLastY;
        const double reach = std::max(radius, mLastRadius) + 1.0;
        double t0 = 0.0, t1 = 1.0;
        if (sink.Full() || !ClipToReach(dx, dy, reach, sink, t0, t1)) return;
        const float spacing = std::max(0.5f, 0.35f * std::min(radius, mLastRadius));
        // Infinite for a jump past the float range.
        const float quotient = std::hypot(x - mLastX, y - mLastY) / spacing;
        if (quotient < kMaxDabsPerSegment) {
            // Evenly spaced over the whole segment, the dabs off the reach
            // left out: the same dabs whichever part lies on the canvas.
            const int steps = std::max(1, static_cast<int>(quotient));
            const int first = std::max(1, static_cast<int>(std::floor(t0 * steps)));
            const int last = std::min(steps, static_cast<int>(std::ceil(t1 * steps)));
            for (int s = first; s <= last && !sink.Full(); ++s) {
                const float f = static_cast<float>(s) / steps;
                sink.Put(Dab{mLastX + (x - mLastX) * f, mLastY + (y - mLastY) * f,
                             mLastRadius + (radius - mLastRadius) * f});
            }
            return;
        }
        // Too long to step along whole: the part within reach, at the
        // spacing, up to the cap.
        const double part = (t1 - t0) * std::hypot(dx, dy) / spacing;
        const int steps = part < kMaxDabsPerSegment ? std::max(1, static_cast<int>(part)) : kMaxDabsPerSegment;
        for (int s = 0; s <= steps && !sink.Full(); ++s) {
            const double f = t0 + (t1 - t0) * s / steps;
            sink.Put(Dab{static_cast<float>(mLastX + dx * f), static_cast<float>(mLastY + dy * f),
                         static_cast<float>(mLastRadius + (static_cast<double>(radius) - mLastRadius) * f)});
        }
    }

    bool mHasLast = false;
    float mLastX = 0, mLastY = 0, mLastRadius = 0;
};

// The dab radius of a sample: half the pen size, scaled by the pressure.
inline float DabRadius(float penSize, float pressure) {
    const float p = std::isfinite(pressure) ? std::min(1.0f, std::max(0.15f, pressure)) : 1.0f;
    return std::max(0.5f, 0.5f * penSize * p);
}

// [main thread] What the three drawables share: the twin, the pen settings,
// posting batches. DrawableBase is one of the library's drawable classes.
template <class DrawableBase, class TwinBase>
class BrushDrawable : public DrawableBase {
public:
    using Twin = BrushTwin<TwinBase>;

    BrushDrawable(Kelvo::Pen* pen, BrushShape shape) : mPen(pen) {
        this->mDrawableRT = new (std::nothrow) Twin(shape);
    }

    bool IsValid() const { return this->mDrawableRT != nullptr; }
    void SetDataManager(Kelvo::PenGLDataManager* manager) { this->mDataManager = manager; }

protected:
    // Draws the samples of event into the canvas; area gets what was touched.
    bool DrawEvent(const Kelvo::MotionEvent* event, Kelvo::RectF* area, unsigned int color) {
        if (event == nullptr || area == nullptr) return false;
        area->Set(0, 0, 0, 0);
        if (this->mCanvas == nullptr || this->mDrawableRT == nullptr) return false;
        if (event->GetAction() == Kelvo::MotionEvent::ACTION_DOWN) mTracer.Reset();
        DabBatch batch{this->mCanvas, {}, color, false};
        bool touched = false;
        DabSink sink = SinkFor(batch, *area, touched);
        const float size = mPen->GetSize();
        for (int i = 0; i < event->GetHistorySize(); ++i)
            mTracer.Add(static_cast<float>(event->GetHistoricalX(i)), static_cast<float>(event->GetHistoricalY(i)),
                        DabRadius(size, event->GetHistoricalPressure(i)), sink);
        mTracer.Add(static_cast<float>(event->GetX(0)), static_cast<float>(event->GetY(0)),
                    DabRadius(size, event->GetPressure(0)), sink);
        if (event->GetAction() == Kelvo::MotionEvent::ACTION_UP) mTracer.Reset();
        return Post(std::move(batch));
    }

    // Dabs of batch, on its canvas, into area.
    static DabSink SinkFor(DabBatch& batch, Kelvo::RectF& area, bool& touched) {
        Kelvo::IKVBitmap* bitmap = batch.canvas->GetBitmap();
        return DabSink{batch.dabs, area, touched, static_cast<float>(bitmap->GetWidth()),
                       static_cast<float>(bitmap->GetHeight())};
    }

    bool Post(DabBatch batch) {
        Kelvo::IGLMsgQueue* queue = this->mCanvas ? this->mCanvas->GetMsgQueue() : nullptr;
        return Kelvo::WorkerTask::PostMember1(queue, static_cast<Twin*>(this->mDrawableRT), &Twin::DrawBatch,
                                              std::move(batch));
    }

    unsigned int PenColor() const { return static_cast<unsigned int>(mPen->GetColor()); }

    Kelvo::Pen* mPen;  // the owning pen
    DabTracer mTracer;
};

// The prediction: the predicted continuation in a lighter colour, in a
// canvas of its own that each new prediction clears.
class BrushPredictionDrawable
    : public BrushDrawable<Kelvo::PenPredictionDrawableGL, Kelvo::PenPredictionDrawableRT> {
public:
    using BrushDrawable::BrushDrawable;

    static unsigned int Lighter(unsigned int color) {
        const unsigned int alpha = (color >> 24) * 2 / 5;
        return (alpha << 24) | (color & 0x00FFFFFFu);
    }

    bool DrawPrediction(const Kelvo::MotionEvent* predicted, Kelvo::RectF* rect) override {
        if (mCanvas) Post(DabBatch{mCanvas, {}, 0, true});
        mTracer.Reset();
        bool drawn = DrawEvent(predicted, rect, Lighter(PenColor()));
        mTracer.Reset();
        return drawn;
    }

    bool ClearPrediction(Kelvo::RectF* rect) override {
        if (rect) rect->Set(0, 0, 0, 0);
        return mCanvas ? Post(DabBatch{mCanvas, {}, 0, true}) : false;
    }

    // Follows a real event of the stroke and draws what is predicted after
    // it; the last prediction handed out stays available for the caller.
    void FollowStroke(const Kelvo::MotionEvent* event) {
        if (event == nullptr) return;
        Kelvo::MotionEvent copy(*event);  // the beautifier maps the event in place and back
        mBeautifier.OnTouch(copy);
        mLastPrediction = mBeautifier.GetResult();
        Kelvo::RectF ignored{};
        if (event->GetAction() == Kelvo::MotionEvent::ACTION_UP || !mLastPrediction) {
            ClearPrediction(&ignored);
        } else {
            DrawPrediction(mLastPrediction.get(), &ignored);
        }
    }

    // The event predicted after the last real event, or null. Lent.
    const Kelvo::MotionEvent* LastPrediction() const { return mLastPrediction.get(); }

private:
    Kelvo::PointBeautifier mBeautifier;
    std::unique_ptr<Kelvo::MotionEvent> mLastPrediction;
};

// The stroke: every event smoothed and drawn in the pen's colour; the
// prediction drawable, when there is one, follows it.
class BrushStrokeDrawable : public BrushDrawable<Kelvo::PenStrokeDrawableGL, Kelvo::PenStrokeDrawableRT> {
public:
    BrushStrokeDrawable(Kelvo::Pen* pen, BrushShape shape, BrushPredictionDrawable* prediction)
        : BrushDrawable(pen, shape), mPrediction(prediction) {}

    bool Draw(const Kelvo::MotionEvent* event, Kelvo::RectF* rect) override { return DrawSmoothed(event, rect); }
    bool Redraw(const Kelvo::MotionEvent* event, Kelvo::RectF* rect) override { return DrawSmoothed(event, rect); }
    bool EndStroke(Kelvo::RectF* rect) override {
        mTracer.Reset();
        if (rect) rect->Set(0, 0, 0, 0);
        return true;
    }
    void ClearStroke() override {
        mTracer.Reset();
        if (mCanvas) Post(DabBatch{mCanvas, {}, 0, true});
    }

    // A prediction canvas of the same size comes from the pen's canvas pool.
    bool SetCanvas(Kelvo::IKVPenCanvas* canvas) override {
        const bool adopted = PenStrokeDrawableGL::SetCanvas(canvas);
        if (adopted && mCanvas && mPrediction && mDataManager) {
            Kelvo::IKVBitmap* bitmap = mCanvas->GetBitmap();
            Kelvo::String name;
            name.Construct(Kelvo::PenPredictionDrawableRT::MakePredName("BrushStroke").c_str());
            Kelvo::IKVPenCanvas* predictionCanvas = mDataManager->GetPenCanvas(
                mCanvas->GetMsgQueue(), &name, bitmap->GetWidth(), bitmap->GetHeight(), 0, true);
            mPrediction->SetCanvas(predictionCanvas);
        }
        return adopted;
    }

    // The smoothed positions of the last event drawn, for tools that show
    // what the filter does. Lent.
    const Kelvo::MotionEvent* LastSmoothed() const { return mLastSmoothed.get(); }

private:
    bool DrawSmoothed(const Kelvo::MotionEvent* event, Kelvo::RectF* rect) {
        if (event == nullptr) return DrawEvent(nullptr, rect, PenColor());
        // Reads the event only; the smoothed copy is ours.
        mLastSmoothed.reset(mFilter.transformPenEvent(const_cast<Kelvo::MotionEvent*>(event)));
        bool drawn = DrawEvent(mLastSmoothed ? mLastSmoothed.get() : event, rect, PenColor());
        // The smoothed path trails the pen; at the lift the stroke still ends
        // where the pen left the surface.
        if (drawn && mLastSmoothed && event->GetAction() == Kelvo::MotionEvent::ACTION_UP) drawn = DrawLift(event, rect);
        if (mPrediction) mPrediction->FollowStroke(event);
        return drawn;
    }

    // Joins the last smoothed position to the real lift point; rect grows.
    bool DrawLift(const Kelvo::MotionEvent* up, Kelvo::RectF* rect) {
        DabBatch batch{mCanvas, {}, PenColor(), false};
        Kelvo::RectF area{};
        bool touched = false;
        DabSink sink = SinkFor(batch, area, touched);
        mTracer.Add(static_cast<float>(mLastSmoothed->GetX(0)), static_cast<float>(mLastSmoothed->GetY(0)),
                    DabRadius(mPen->GetSize(), mLastSmoothed->GetPressure(0)), sink);
        mTracer.Add(static_cast<float>(up->GetX(0)), static_cast<float>(up->GetY(0)),
                    DabRadius(mPen->GetSize(), up->GetPressure(0)), sink);
        mTracer.Reset();
        if (touched) {
            if (rect->right > rect->left || rect->bottom > rect->top) {
                rect->MakeRect(area.left, area.top);
                rect->MakeRect(area.right, area.bottom);
            } else {
                *rect = area;
            }
        }
        return Post(std::move(batch));
    }

    Kelvo::PenKalmanFilter mFilter;
    std::unique_ptr<Kelvo::MotionEvent> mLastSmoothed;
    BrushPredictionDrawable* mPrediction;  // the pen's; may be null
};

// The preview: a short fixed wave across the preview canvas, whatever the
// event.
class BrushPreviewDrawable : public BrushDrawable<Kelvo::PenPreviewDrawableGL, Kelvo::PenPreviewDrawableRT> {
public:
    using BrushDrawable::BrushDrawable;
    bool Draw(const Kelvo::MotionEvent*, Kelvo::RectF* rect) override { return DrawPreview(rect); }
    bool Redraw(const Kelvo::MotionEvent*, Kelvo::RectF* rect) override { return DrawPreview(rect); }
    bool DrawPreview(Kelvo::RectF* rect) override {
        if (rect == nullptr) return false;
        rect->Set(0, 0, 0, 0);
        if (mCanvas == nullptr) return false;
        Kelvo::IKVBitmap* bitmap = mCanvas->GetBitmap();
        const float width = static_cast<float>(bitmap->GetWidth()), height = static_cast<float>(bitmap->GetHeight());
        DabBatch batch{mCanvas, {}, PenColor(), true};
        DabTracer tracer;
        bool touched = false;
        DabSink sink = SinkFor(batch, *rect, touched);
        const int kSamples = 48;
        for (int i = 0; i < kSamples; ++i) {
            const float t = static_cast<float>(i) / (kSamples - 1);
            const float x = width * (0.15f + 0.7f * t);
            const float y = height * (0.5f - 0.25f * std::sin(t * 6.2831853f));
            tracer.Add(x, y, DabRadius(mPen->GetSize(), 0.3f + 0.7f * std::sin(t * 3.1415927f)), sink);
        }
        return Post(std::move(batch));
    }
};

}  // namespace KelvoPlugins
