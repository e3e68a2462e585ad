// A drawable's reference and depth-map target for the bridge's tests: keeps
// the last bitmap it was given, with a reference of its own, and gives it
// back when replaced or destroyed.
#pragma once

#include "drawable/IBitmapSettable.h"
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

}  // namespace KelvoTesting
