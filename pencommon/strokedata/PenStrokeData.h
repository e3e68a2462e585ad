// One reference-counted stroke record that pen plug-ins share: the stroke id,
// the point bundle attached to it, the rectangle its pen covers and the
// screen resolution the bundle belongs to. A change of resolution marks the
// bundle stale until a new one is attached.
//
//   auto* record = new (std::nothrow) Kelvo::PenStrokeData(strokeId);
//   record->SetScreenResolution({1080, 1920});  // stale: nothing built yet
//   record->SetPointData(bundle);               // no longer stale
//   if (Kelvo::PenStrokePointData* points = record->GetPointData()) {
//       ...                                     // use it, then
//       points->Unref();
//   }
//   record->Unref();
//
// [any thread]: the record's lock guards the attached bundle (attach, read
// with a reference, release at destruction). The pen rectangle, resolution
// and stale flag are not locked; callers serialise those themselves. A caller
// must hold a reference on the record for as long as it uses it.
#pragma once

#include <cstdint>

#include "platform/Geometry.h"
#include "platform/KelvoExport.h"
#include "platform/RefCount.h"

namespace Kelvo {

class CriticalSection;
class PenStrokePointData;

class KELVO_EXPORT PenStrokeData : public RefCount {
public:
    // No bundle, resolution (0, 0), empty pen rectangle, stale. One reference,
    // owned by the creator. Should the lock fail to allocate, the record
    // refuses bundles (SetPointData false, GetPointData null).
    explicit PenStrokeData(int32_t id);
    // Drops the record's reference on the attached bundle.
    ~PenStrokeData() override;

    // The attached bundle with a new reference for the caller (give it back
    // with Unref), or null when none is attached or the record has no lock.
    PenStrokePointData* GetPointData();
    // Attaches data (null detaches) and takes a reference on it, dropping the
    // one on the bundle held before; attaching the bundle already attached
    // keeps it alive. Clears the stale flag. False, changing nothing, when
    // the record has no lock.
    bool SetPointData(PenStrokePointData* data);

    RectF GetPenRect() { return mPenRect; }
    void SetPenRect(RectF rect) { mPenRect = rect; }
    // A resolution that differs in either component is stored and marks the
    // bundle stale; an equal one changes nothing.
    void SetScreenResolution(Vector2<int> resolution);

    int32_t GetId() const { return mId; }
    Vector2<int> GetScreenResolution() const { return mScreenResolution; }
    bool IsPointDataStale() const { return mIsPointDataStale; }

private:
    friend struct StrokeDataTestPeer;

    int32_t mId;
    PenStrokePointData* mPointData;  // one reference held
    Vector2<int> mScreenResolution;
    RectF mPenRect;
    CriticalSection* mLock;  // owned; null when it could not be allocated
    bool mIsPointDataStale;
};

}  // namespace Kelvo
