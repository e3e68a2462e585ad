// The smallest concrete pen: the base class's behaviour with the advanced
// setting attribute on, no drawables and no render-thread queue.
#pragma once

#include "pen/Pen.h"

namespace Kelvo {
namespace Fuzz {

class FuzzPen : public Pen {
public:
    float GetMinSettingValue() override { return 1.0f; }
    float GetMaxSettingValue() override { return 64.0f; }
    bool GetPenAttribute(PenAttribute attribute) override { return attribute == PEN_ATTRIBUTE_ADVANCED_SETTING; }
    IGLMsgQueue* GetMsgQueue() override { return nullptr; }
};

}  // namespace Fuzz
}  // namespace Kelvo
