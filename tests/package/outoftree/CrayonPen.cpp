// A pen plug-in as an author outside this project writes it, with the
// installed headers alone: a crayon that lays a square dab of the pen's
// colour and size at every sample of a stroke.
//
// The file is libKelvoCrayon.so because the registry makes pens only from
// the rows of its fixed table: the pen name "...preload.Crayon" opens
// "libKelvo" + "Crayon" + ".so", wherever the loader finds it first.
//
// The stroke drawable (main thread) turns each motion event into dabs and
// posts them to its twin; the twin (render thread) builds the dabs' quads and
// fills them into the canvas's pixels. The stand-in graphics library lends
// those pixels to the render thread (IKVBitmap::GetPixels); on a device a
// twin draws the same quads through GL instead.
#include <KelvoPenCommon.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <new>
#include <vector>

namespace {

struct Dabs {
    Kelvo::IKVPenCanvas* canvas;  // referenced by the drawable until after the batch ran
    std::vector<Kelvo::PointF> centres;
    float halfSize;
    int color;  // 0xAARRGGBB
};

// [render thread]
class CrayonTwin : public Kelvo::PenStrokeDrawableRT {
public:
    void OnInitialize() override {}
    void OnDestroy() override { mQuads.clear(); }
    void OnDraw() override {}
    void OnSetCanvas(int, int, Kelvo::IGLMsgQueue*) override {}
    void OnRedraw() override {}
    void OnClear() override {}
    void OnFinishStroke() override {}

    void DrawDabs(Dabs dabs) {
        Kelvo::IKVBitmap* bitmap = dabs.canvas->GetBitmap();
        uint32_t* pixels = bitmap ? bitmap->GetPixels() : nullptr;
        if (pixels == nullptr) return;
        const int width = bitmap->GetWidth(), height = bitmap->GetHeight();
        SetPenData(dabs.halfSize * 2.0f, dabs.color);
        const Kelvo::RGBAColor c = GetColor();
        mQuads.clear();
        for (const Kelvo::PointF& p : dabs.centres) MakeQuad(mQuads, p.x, p.y, dabs.halfSize, dabs.halfSize, {c.r, c.g, c.b, c.a});
        // Six vertices of eight floats a quad: the first is the top left
        // corner, the last the bottom right one.
        const size_t quadFloats = 6 * 8;
        for (size_t q = 0; q + quadFloats <= mQuads.size(); q += quadFloats) {
            const int left = std::max(0, static_cast<int>(std::floor(mQuads[q])));
            const int top = std::max(0, static_cast<int>(std::floor(mQuads[q + 1])));
            const int right = std::min(width, static_cast<int>(std::ceil(mQuads[q + quadFloats - 8])));
            const int bottom = std::min(height, static_cast<int>(std::ceil(mQuads[q + quadFloats - 7])));
            for (int y = top; y < bottom; ++y)
                std::fill(pixels + static_cast<size_t>(y) * width + left, pixels + static_cast<size_t>(y) * width + right,
                          static_cast<uint32_t>(dabs.color));
        }
    }

private:
    std::vector<float> mQuads;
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
