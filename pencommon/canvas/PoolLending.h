// What a canvas pool has lent to each thread, so that a canvas the pool's map
// lets go of is not freed under a thread still between the pool's answer and
// a reference of its own. Internal to the library: PenGLDataManager owns one.
//
// A lending holds no reference. When the map drops a canvas another live
// thread has lent, the map's reference is parked instead of released, and
// given back at a later Lend once no live thread has the canvas lent (its
// borrower called the pool again, or ended).
//
// [the owning pool's lock held] for every operation.
#pragma once

#include <map>
#include <memory>
#include <thread>
#include <vector>

namespace Kelvo {

class IKVPenCanvas;

class PoolLending {
public:
    PoolLending() = default;
    // Gives back every parked reference.
    ~PoolLending();

    PoolLending(const PoolLending&) = delete;
    PoolLending& operator=(const PoolLending&) = delete;

    // Makes sure the calling thread has a lending slot, so that lending later
    // cannot run out of memory half way; false when it cannot.
    bool Reserve();
    // Records canvas (null: none) as the calling thread's until its next
    // call, and gives back the parked references no live thread holds lent.
    void Lend(IKVPenCanvas* canvas);
    // Gives back a reference the map held: parked while another live thread
    // has the canvas lent, at once otherwise.
    void Drop(IKVPenCanvas* canvas);

private:
    struct Lending {
        std::weak_ptr<const char> thread;  // expires when the thread ends
        IKVPenCanvas* canvas;
    };

    bool IsLent(const IKVPenCanvas* canvas, bool byOthersOnly) const;

    std::map<std::thread::id, Lending> mLent;
    std::vector<IKVPenCanvas*> mParked;  // references dropped by the map while lent
};

}  // namespace Kelvo
