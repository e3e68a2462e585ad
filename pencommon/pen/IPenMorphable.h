// Optional curve and fixed-width settings of a pen, offered by plug-ins
// through IPen::GetMorphable(). The pen owns the interface; callers never
// delete it. [main thread]
//
// Virtual table: 0-1 destructors, 2 SetCurveEnabled, 3 IsCurveEnabled,
// 4 SetFixedWidthEnabled, 5 IsFixedWidthEnabled, 6 SetFixedWidth,
// 7 GetFixedWidth.
#pragma once

#include "platform/KelvoExport.h"

namespace Kelvo {

class KELVO_EXPORT IPenMorphable {
public:
    virtual ~IPenMorphable() {}
    virtual bool SetCurveEnabled(bool enabled) = 0;
    virtual bool IsCurveEnabled() = 0;
    virtual bool SetFixedWidthEnabled(bool enabled) = 0;
    virtual bool IsFixedWidthEnabled() = 0;
    virtual bool SetFixedWidth(float width) = 0;
    virtual float GetFixedWidth() = 0;
};

}  // namespace Kelvo
