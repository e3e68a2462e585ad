// Reaches the private locks and table of the shared stroke data classes, to
// check which guard holds a lock and how the manager's destructor releases
// what its table holds.
#pragma once

#include <cstdint>
#include <map>

#include "platform/CriticalSection.h"
#include "strokedata/PenStrokeData.h"
#include "strokedata/PenStrokeDataManager.h"

namespace Kelvo {

struct StrokeDataTestPeer {
    static CriticalSection* Lock(PenStrokeData* record) { return record->mLock; }
    static CriticalSection* Lock(PenStrokeDataManager* manager) { return manager->mLock; }
    static std::map<int32_t, PenStrokeData*>& Table(PenStrokeDataManager* manager) {
        return manager->mStrokeDataMap;
    }
};

}  // namespace Kelvo
