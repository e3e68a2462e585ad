// The default pen: what the pen data list falls back to when a style cannot
// be made. A plain square brush of fixed opacity.
#include <new>

#include "KelvoPenCommon.h"
#include "canvas/PenGLDataManager.h"

namespace {

class DefaultPen : public Kelvo::Pen {
public:
    float GetMinSettingValue() override { return 1.0f; }
    float GetMaxSettingValue() override { return 40.0f; }

    bool GetPenAttribute(PenAttribute attribute) override {
        return attribute == PEN_ATTRIBUTE_COLOR || attribute == PEN_ATTRIBUTE_SIZE;
    }

    Kelvo::IGLMsgQueue* GetMsgQueue() override {
        return mPenDataManager ? mPenDataManager->GetMsgQueue() : nullptr;
    }
};

}  // namespace

extern "C" KELVO_EXPORT Kelvo::IPen* createPenInst() { return new (std::nothrow) DefaultPen(); }
