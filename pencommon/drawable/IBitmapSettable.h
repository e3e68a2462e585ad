// Optional pixel sources a pen's drawable may accept: a reference bitmap and
// a depth map. The Java bridge uploads a Java bitmap as a GPU bitmap and hands
// it to the interface a drawable returns from GetReferenceBitmapSettable() or
// GetDepthMapBitmapSettable(). [main thread]
//
// The interfaces are the drawable's; callers never delete them. The bitmap is
// lent for the call: take a reference (Ref) to keep it.
//
// Virtual table of each: 0-1 destructor, 2 the setter.
#pragma once

#include "platform/KelvoExport.h"

namespace Kelvo {

class IKVBitmap;

class KELVO_EXPORT IReferenceBitmapSettable {
public:
    virtual ~IReferenceBitmapSettable() {}
    virtual bool SetReferenceBitmap(IKVBitmap* bitmap) = 0;
};

class KELVO_EXPORT IDepthMapBitmapSettable {
public:
    virtual ~IDepthMapBitmapSettable() {}
    virtual bool SetDepthMapBitmap(IKVBitmap* bitmap) = 0;
};

}  // namespace Kelvo
