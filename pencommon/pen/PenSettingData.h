// The settings every pen shares, kept by Pen and read by the render-thread
// twins (PenDrawableRT::SetPenSettingData reads size, colour, particle size
// and the enhanced anti-alias flag).
//
// A plain record embedded in each Pen; Pen::getSettingData() lends its
// address for the pen's lifetime. [main thread] (the owning pen's thread)
#pragma once

#include "platform/String.h"

namespace Kelvo {

struct PenSettingData {
    float mSize = 10.0f;
    unsigned int mColor = 0;          // 0xAARRGGBB
    String mAdvancedSetting;          // owned; "<version>;" once set
    int mScreenWidth = 1440;
    int mScreenHeight = 2560;
    int mParticleDensity = 0;
    float mParticleSize = 0.0f;
    int mRenderingLevel = 0;
    bool mEnhancedAntiAlias = true;
};

}  // namespace Kelvo
