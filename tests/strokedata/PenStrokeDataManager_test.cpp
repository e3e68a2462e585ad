/*
 * Tests PenStrokeDataManager, which owns a table of reference-counted PenStrokeData records keyed
 * by id and guarded by a recursive CriticalSection. The tests reach the lock and the table through
 * StrokeDataTestPeer, fill the table directly, and observe the destructor through WitnessRecord
 * and captured logs. The destructor must log once, then drop one reference on each record in id
 * order under the lock, skipping null entries. It must do this even when the lock could not be
 * allocated. A child process checks that the process-wide instance is destroyed once, after main
 * returns.
 */
#include "strokedata/PenStrokeDataManager.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <climits>
#include <cstdio>
#include <string>
#include <vector>

#include "StrokeDataTestPeer.h"
#include "base/BaseTestHooks.h"
#include "strokedata/PenStrokeData.h"
#include "testing/AllocationFailure.h"
#include "testing/LogCapture.h"

namespace Kelvo {
namespace {

// The signature that both the log entry and the lock hook report for the destructor.
const char kDestructor[] = "Kelvo::PenStrokeDataManager::~PenStrokeDataManager()";

TEST(PenStrokeDataManager, TheProcessWideInstanceIsReadyAndHandsOutNothing) {
    PenStrokeDataManager* manager = PenStrokeDataManager::GetInstance();
    ASSERT_NE(manager, nullptr);
    EXPECT_EQ(PenStrokeDataManager::GetInstance(), manager);
    ASSERT_NE(StrokeDataTestPeer::Lock(manager), nullptr);
    EXPECT_TRUE(StrokeDataTestPeer::Lock(manager)->IsRecursive());

    // Lookups of any id, extremes included, must return null, and releasing unknown ids must leave
    // the table empty.
    for (int32_t id : {0, 1, -1, 42, INT_MAX, INT_MIN}) {
        EXPECT_EQ(manager->GetStrokeData(id), nullptr) << id;
        manager->ReleaseStrokeData(id);
    }
    EXPECT_TRUE(StrokeDataTestPeer::Table(manager).empty());
}

// A record that notes, as it is destroyed, its id and who holds the lock of
// the manager that releases it.
class WitnessRecord : public PenStrokeData {
public:
    WitnessRecord(int32_t id, const CriticalSection* managerLock, std::vector<std::string>* events)
        : PenStrokeData(id), mManagerLock(managerLock), mEvents(events) {}
    // Records at destruction time which function last took the manager's lock; a null lock records
    // the id only.
    ~WitnessRecord() override {
        std::string event = "destroyed " + std::to_string(GetId());
        if (mManagerLock != nullptr) {
            event += std::string(" under ") + KelvoStandIn::LastLockHolderFunction(mManagerLock) + " " +
                     std::to_string(KelvoStandIn::LastLockHolderLine(mManagerLock));
        }
        mEvents->push_back(event);
    }

private:
    const CriticalSection* mManagerLock;
    std::vector<std::string>* mEvents;
};

// Records go in out of id order to show that release follows id order: 1, then 3. Record 2 has an
// extra reference, so it must survive with count 1. The null entry 4 must be skipped.
TEST(PenStrokeDataManager, DestructorLogsThenReleasesEveryRecordInIdOrder) {
    KelvoTesting::LogCapture logs;
    std::vector<std::string> events;
    auto* manager = new PenStrokeDataManager();
    const CriticalSection* lock = StrokeDataTestPeer::Lock(manager);
    ASSERT_NE(lock, nullptr);
    auto& table = StrokeDataTestPeer::Table(manager);
    table[3] = new WitnessRecord(3, lock, &events);
    table[1] = new WitnessRecord(1, lock, &events);
    auto* shared = new WitnessRecord(2, nullptr, &events);
    shared->Ref();  // someone else still holds it
    table[2] = shared;
    table[4] = nullptr;

    delete manager;
    // The destructor's signature and the line value the lock hook reports for the destructor's
    // guard.
    const std::string holder = std::string(" under ") + kDestructor + " 122";
    EXPECT_EQ(events, (std::vector<std::string>{"destroyed 1" + holder, "destroyed 3" + holder}));
    EXPECT_EQ(logs.Count(4, "PenStrokeDataManager", kDestructor), 1) << logs.Dump();
    EXPECT_EQ(shared->GetRefCount(), 1);
    shared->Unref();
    EXPECT_EQ(events.back(), "destroyed 2");
}

TEST(PenStrokeDataManager, WithoutALockTheDestructorStillReleases) {
    KelvoTesting::LogCapture logs;
    std::vector<std::string> events;
    // Fails the first nothrow allocation; the count check shows the constructor makes only that
    // one, so the manager is left without a lock. Arming with 0 turns the failure off again.
    KelvoTesting::FailNthNothrowAllocation(1);
    auto* manager = new PenStrokeDataManager();
    EXPECT_EQ(KelvoTesting::NothrowAllocationsSinceArmed(), 1);
    KelvoTesting::FailNthNothrowAllocation(0);
    ASSERT_EQ(StrokeDataTestPeer::Lock(manager), nullptr);
    StrokeDataTestPeer::Table(manager)[9] = new WitnessRecord(9, nullptr, &events);

    delete manager;
    EXPECT_EQ(events, std::vector<std::string>{"destroyed 9"});
    EXPECT_EQ(logs.Count(4, "PenStrokeDataManager", kDestructor), 1) << logs.Dump();
}

// The process-wide instance ends only at process exit, so a helper binary runs as a child and the
// test reads its combined output.
TEST(PenStrokeDataManager, TheProcessWideInstanceEndsAtExit) {
    // timeout(1) turns a hang at exit into a failure.
    std::string command = std::string("timeout 30 ") + KELVO_STROKE_DATA_EXIT_CHILD + " 2>&1";
    FILE* child = popen(command.c_str(), "r");
    ASSERT_NE(child, nullptr);
    std::string output;
    char buffer[512];
    while (size_t n = fread(buffer, 1, sizeof buffer, child)) output.append(buffer, n);
    // If the child hangs, timeout ends it and the exit status is no longer 0.
    int status = pclose(child);
    ASSERT_TRUE(WIFEXITED(status)) << output;
    EXPECT_EQ(WEXITSTATUS(status), 0) << output;

    const std::string line = std::string("4/PenStrokeDataManager: ") + kDestructor + "\n";
    const size_t mainEnds = output.find("instance ready, main returns\n");
    const size_t destroyed = output.find(line);
    ASSERT_NE(mainEnds, std::string::npos) << output;
    ASSERT_NE(destroyed, std::string::npos) << output;
    // The destructor's log line must come after main's last output, which shows it ran during
    // exit.
    EXPECT_LT(mainEnds, destroyed) << output;
    // Searching again past the first hit finds any second destruction.
    EXPECT_EQ(output.find(line, destroyed + 1), std::string::npos) << "destroyed twice:\n" << output;
}

}  // namespace
}  // namespace Kelvo
