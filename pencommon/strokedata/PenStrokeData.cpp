/*
 * Guards a stroke record's attached point bundle with the record's lock. SetPointData takes a
 * reference on the new bundle before dropping the old one. GetPointData hands out an extra
 * reference that the caller must Unref, and the destructor drops the record's own reference.
 * Changing the screen resolution marks the bundle stale until SetPointData attaches another.
 */
#include "strokedata/PenStrokeData.h"

#include <new>

#include "platform/CriticalSection.h"
#include "strokedata/PenStrokePointData.h"

namespace Kelvo {
namespace {

// The names and lines the records' lock holders are known by in diagnostics.
const char kDestructor[] = "virtual Kelvo::PenStrokeData::~PenStrokeData()";
constexpr int kDestructorLine = 40;
const char kGetPointData[] = "Kelvo::PenStrokePointData *Kelvo::PenStrokeData::GetPointData()";
constexpr int kGetPointDataLine = 55;
const char kSetPointData[] = "bool Kelvo::PenStrokeData::SetPointData(Kelvo::PenStrokePointData *)";
constexpr int kSetPointDataLine = 64;

}  // namespace

PenStrokeData::PenStrokeData(int32_t id)
    : mId(id),
      mPointData(nullptr),
      mScreenResolution{0, 0},
      mPenRect{0.0f, 0.0f, 0.0f, 0.0f},
      mLock(new (std::nothrow) CriticalSection(true)),
      mIsPointDataStale(true) {}

PenStrokeData::~PenStrokeData() {
    {
        AutoCriticalSection guard(mLock, kDestructor, kDestructorLine);
        // The reference is dropped under the lock, so it cannot interleave with a GetPointData
        // taking its own reference.
        if (mPointData != nullptr && mPointData->GetRefCount() >= 1) mPointData->Unref();
        mPointData = nullptr;
    }
    // The lock is deleted only after the guard's block has closed, because the guard still
    // releases it on leaving.
    delete mLock;
    mLock = nullptr;
}

PenStrokePointData* PenStrokeData::GetPointData() {
    if (mLock == nullptr) return nullptr;
    AutoCriticalSection guard(mLock, kGetPointData, kGetPointDataLine);
    // The reference is taken while the lock is held, so a SetPointData on another thread cannot
    // drop the last reference between reading the pointer and returning it.
    if (mPointData != nullptr) mPointData->Ref();
    return mPointData;
}

bool PenStrokeData::SetPointData(PenStrokePointData* data) {
    if (mLock == nullptr) return false;
    {
        AutoCriticalSection guard(mLock, kSetPointData, kSetPointDataLine);
        // The new reference first: when data is the bundle already attached,
        // dropping the old one first could destroy it.
        if (data != nullptr) data->Ref();
        PenStrokePointData* previous = mPointData;
        mPointData = data;
        if (previous != nullptr) previous->Unref();
        // The flag is cleared even when data is null, so detaching also leaves the record not
        // stale.
        mIsPointDataStale = false;
    }
    return true;
}

void PenStrokeData::SetScreenResolution(Vector2<int> resolution) {
    // An equal resolution returns early. For example, setting (1080, 1920) again after
    // SetPointData leaves the bundle not stale.
    if (resolution.x == mScreenResolution.x && resolution.y == mScreenResolution.y) return;
    mScreenResolution = resolution;
    mIsPointDataStale = true;
}

}  // namespace Kelvo
