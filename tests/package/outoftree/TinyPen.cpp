// The smallest useful pen plug-in: the common settings of Pen, a size range,
// and advanced settings.
#include <KelvoPenCommon.h>

#include <new>

namespace {

class TinyPen : public Kelvo::Pen {
public:
    float GetMinSettingValue() override { return 0.5f; }
    float GetMaxSettingValue() override { return 80.0f; }
    bool GetPenAttribute(PenAttribute attribute) override {
        return attribute == PEN_ATTRIBUTE_ADVANCED_SETTING;
    }
    Kelvo::IGLMsgQueue* GetMsgQueue() override { return nullptr; }
};

}  // namespace

extern "C" KELVO_EXPORT Kelvo::IPen* createPenInst() { return new (std::nothrow) TinyPen(); }
