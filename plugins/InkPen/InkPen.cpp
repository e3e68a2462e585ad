// The sample ink pen: a round, pressure-sensitive brush. A plug-in author's
// starting point: derive from Kelvo::Pen, answer the size range and the
// attributes, report the queue the pen's drawables post to, and export
// createPenInst.
#include <new>

#include "KelvoPenCommon.h"
#include "canvas/PenGLDataManager.h"

namespace {

class InkPen : public Kelvo::Pen {
public:
    float GetMinSettingValue() override { return 1.0f; }
    float GetMaxSettingValue() override { return 72.0f; }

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

    // The drawables post to the queue their canvas pool is bound to; the
    // registry closes this library through it after the pen's own tasks.
    Kelvo::IGLMsgQueue* GetMsgQueue() override {
        return mPenDataManager ? mPenDataManager->GetMsgQueue() : nullptr;
    }
};

}  // namespace

extern "C" KELVO_EXPORT Kelvo::IPen* createPenInst() { return new (std::nothrow) InkPen(); }
