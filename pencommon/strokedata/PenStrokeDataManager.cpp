#include "strokedata/PenStrokeDataManager.h"

#include <android/log.h>

#include <new>

#include "platform/CriticalSection.h"
#include "strokedata/PenStrokeData.h"

#define LOG_TAG "PenStrokeDataManager"
#define LOGI(...) __android_log_print(ANDROID_LOG_INFO, LOG_TAG, __VA_ARGS__)

namespace Kelvo {
namespace {

const char kDestructor[] = "Kelvo::PenStrokeDataManager::~PenStrokeDataManager()";
constexpr int kDestructorLine = 122;

}  // namespace

// Built by the library's static initialiser, which also registers the
// destructor for unload or exit.
PenStrokeDataManager PenStrokeDataManager::mInstance;

PenStrokeDataManager::PenStrokeDataManager() : mLock(new (std::nothrow) CriticalSection(true)) {}

PenStrokeDataManager::~PenStrokeDataManager() {
    {
        // A record released here may be destroyed and take its own lock
        // while this one is held; no record takes the manager's lock, so the
        // order cannot invert.
        AutoCriticalSection guard(mLock, kDestructor, kDestructorLine);
        LOGI("%s", kDestructor);
        for (auto& entry : mStrokeDataMap) {
            PenStrokeData* record = entry.second;
            if (record != nullptr && record->GetRefCount() >= 1) record->Unref();
        }
        mStrokeDataMap.clear();
    }
    delete mLock;
    mLock = nullptr;
}

PenStrokeDataManager* PenStrokeDataManager::GetInstance() { return &mInstance; }

PenStrokeData* PenStrokeDataManager::GetStrokeData(int32_t) { return nullptr; }

void PenStrokeDataManager::ReleaseStrokeData(int32_t) {}

}  // namespace Kelvo
