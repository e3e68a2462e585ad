// The process-wide table of shared stroke records, keyed by stroke id, for
// pen plug-ins. The one instance is built when the library loads, before any
// caller can reach it, and destroyed when the library is unloaded or the
// process exits, releasing the records it holds.
//
//   Kelvo::PenStrokeDataManager* manager = Kelvo::PenStrokeDataManager::GetInstance();
//
// The table does not create or look up records: GetStrokeData answers null
// for every id and ReleaseStrokeData does nothing, so the table stays empty
// through these operations.
//
// [any thread]: the manager's lock guards the table.
#pragma once

#include <cstdint>
#include <map>

#include "platform/KelvoExport.h"

namespace Kelvo {

class CriticalSection;
class PenStrokeData;

class KELVO_EXPORT PenStrokeDataManager {
public:
    // An empty table with its own lock (none, and no locking, should the lock
    // fail to allocate). Further instances are independent of mInstance.
    PenStrokeDataManager();
    // Logs its signature at info priority ("PenStrokeDataManager"), then
    // drops one reference on every record still held, in ascending id order.
    ~PenStrokeDataManager();

    PenStrokeDataManager(const PenStrokeDataManager&) = delete;
    PenStrokeDataManager& operator=(const PenStrokeDataManager&) = delete;

    // The process-wide instance; never null, not owned by the caller.
    static PenStrokeDataManager* GetInstance();

    // Null for every id.
    PenStrokeData* GetStrokeData(int32_t id);
    // Nothing.
    void ReleaseStrokeData(int32_t id);

private:
    friend struct StrokeDataTestPeer;

    static PenStrokeDataManager mInstance;

    std::map<int32_t, PenStrokeData*> mStrokeDataMap;  // one reference each
    CriticalSection* mLock;                            // owned
};

}  // namespace Kelvo
