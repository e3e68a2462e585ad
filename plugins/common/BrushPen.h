// The pen of the sample plug-ins: the common settings of Kelvo::Pen plus a
// stroke, a prediction and a preview drawable stamping one brush shape.
//
// A plug-in author's starting point: derive from Kelvo::Pen, own the
// drawables, hand them the canvas pool, report the queue they post to, end
// them with destroy() before deleting them, and export createPenInst.
#pragma once

#include <algorithm>
#include <cmath>
#include <new>

#include "BrushDrawables.h"
#include "KelvoPenCommon.h"

namespace KelvoPlugins {

class BrushPen : public Kelvo::Pen {
public:
    BrushPen(BrushShape shape, float minSize, float maxSize)
        : mMinSize(minSize),
          mMaxSize(maxSize),
          mPrediction(new (std::nothrow) BrushPredictionDrawable(this, shape)),
          mStroke(new (std::nothrow) BrushStrokeDrawable(this, shape, mPrediction)),
          mPreview(new (std::nothrow) BrushPreviewDrawable(this, shape)) {}

    // The drawables post their twins' end and their canvas releases; the
    // registry closes this library only after those tasks ran.
    ~BrushPen() override {
        End(mStroke);
        End(mPrediction);
        End(mPreview);
    }

    // The stroke drawable's smoothed event and the prediction drawable's last
    // prediction, for tools that show what filtering and prediction do. Lent.
    const Kelvo::MotionEvent* LastSmoothed() const { return mStroke ? mStroke->LastSmoothed() : nullptr; }
    const Kelvo::MotionEvent* LastPrediction() const { return mPrediction ? mPrediction->LastPrediction() : nullptr; }

    // Every part made: createPenInst hands out only complete pens.
    bool IsValid() const {
        return mStroke && mStroke->IsValid() && mPrediction && mPrediction->IsValid() && mPreview &&
               mPreview->IsValid();
    }

    float GetMinSettingValue() override { return mMinSize; }
    float GetMaxSettingValue() override { return mMaxSize; }

    // A size outside the range the pen offers is clamped into it, and one
    // that is no number refused: the brush is made for those sizes only.
    bool SetSize(float size) override {
        if (std::isnan(size)) return false;
        return Pen::SetSize(std::min(std::max(size, mMinSize), mMaxSize));
    }

    bool GetPenAttribute(PenAttribute attribute) override {
        switch (attribute) {
            case PEN_ATTRIBUTE_COLOR:
            case PEN_ATTRIBUTE_SIZE:
            case PEN_ATTRIBUTE_ADVANCED_SETTING:
                return true;
            default:
                return false;
        }
    }

    Kelvo::IPenStrokeDrawableGL* GetStrokeDrawableGL() override { return mStroke; }
    Kelvo::IPenPredictionDrawableGL* GetPredictionStrokeDrawableGL() override { return mPrediction; }
    Kelvo::IPenPreviewDrawableGL* GetPreviewDrawableGL() override { return mPreview; }

    // The queue the drawables' canvas pool is bound to (the render thread's,
    // once a canvas was set).
    Kelvo::IGLMsgQueue* GetMsgQueue() override {
        return mPenDataManager ? mPenDataManager->GetMsgQueue() : nullptr;
    }

    bool setPenDataManager(Kelvo::PenGLDataManager* manager) override {
        if (!Pen::setPenDataManager(manager)) return false;
        mStroke->SetDataManager(manager);
        mPrediction->SetDataManager(manager);
        mPreview->SetDataManager(manager);
        return true;
    }

private:
    template <class Drawable>
    static void End(Drawable*& drawable) {
        if (drawable == nullptr) return;
        drawable->destroy();
        delete drawable;
        drawable = nullptr;
    }

    float mMinSize;
    float mMaxSize;
    BrushPredictionDrawable* mPrediction;  // made first: the stroke drawable follows into it
    BrushStrokeDrawable* mStroke;
    BrushPreviewDrawable* mPreview;
};

// createPenInst's body: a complete pen or null.
template <class PenClass>
Kelvo::IPen* CreateBrushPen() {
    PenClass* pen = new (std::nothrow) PenClass();
    if (pen != nullptr && !pen->IsValid()) {
        delete pen;
        pen = nullptr;
    }
    return pen;
}

}  // namespace KelvoPlugins
