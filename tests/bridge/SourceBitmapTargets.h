// The bridge's source-bitmap setters (reference and depth map) as a table,
// and a drawable target for them that keeps the last bitmap it was given,
// with a reference of its own, and gives it back when replaced or destroyed.
#pragma once

#include "bridge/KelvoPenNative.h"
#include "drawable/IBitmapSettable.h"
#include "platform/Bitmap.h"
#include "platform/Graphics.h"

namespace KelvoTesting {

class RecordingTarget : public Kelvo::IReferenceBitmapSettable, public Kelvo::IDepthMapBitmapSettable {
public:
    ~RecordingTarget() override { Keep(nullptr); }
    bool SetReferenceBitmap(Kelvo::IKVBitmap* bitmap) override { return Keep(bitmap); }
    bool SetDepthMapBitmap(Kelvo::IKVBitmap* bitmap) override { return Keep(bitmap); }
    Kelvo::IKVBitmap* mBitmap = nullptr;

private:
    bool Keep(Kelvo::IKVBitmap* bitmap) {
        if (bitmap != nullptr) bitmap->Ref();
        if (mBitmap != nullptr) mBitmap->Unref();
        mBitmap = bitmap;
        return true;
    }
};

// The pixels are taken by the setter.
using SourceSetter = bool (*)(Kelvo::IPen*, Kelvo::KelvoPenNative::Drawable, Kelvo::Bitmap*, const char*,
                              const char*);

struct SourceCase {
    const char* name;
    SourceSetter set;
};
inline const SourceCase kSourceSetters[] = {{"reference", &Kelvo::KelvoPenNative::SetReferenceBitmap},
                                            {"depthMap", &Kelvo::KelvoPenNative::SetDepthMapBitmap}};

}  // namespace KelvoTesting
