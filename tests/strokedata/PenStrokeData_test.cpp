/*
 * Tests PenStrokeData, a reference-counted record with an id, a screen resolution, a pen rect and
 * an optional point-data bundle guarded by a recursive lock. SetPointData takes its own reference
 * on the new bundle, drops the old one and clears the stale flag. GetPointData returns a reference
 * the caller must Unref, and only a change of resolution marks the bundle stale. CountingBundle
 * and WitnessBundle observe destruction and lock holders; StrokeDataTestPeer exposes the lock. A
 * threaded test shares one record and checks that every bundle is destroyed exactly once and the
 * record once.
 */
#include "strokedata/PenStrokeData.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <string>
#include <vector>

#include "base/BaseTestHooks.h"
#include "platform/CriticalSection.h"
#include "strokedata/PenStrokePointData.h"
#include "testing/AllocationFailure.h"
#include "StrokeDataTestPeer.h"

namespace Kelvo {
namespace {

// A bundle that counts its destructions and can tell whether it is still
// alive when it is used.
class CountingBundle : public PenStrokePointData {
public:
    // Set at construction and cleared by the destructor; IsAlive compares mMagic against it.
    static constexpr unsigned kAlive = 0xA11FEu;

    explicit CountingBundle(std::atomic<int>* destroyed) : mDestroyed(destroyed) {}
    ~CountingBundle() override {
        mMagic = 0;
        ++*mDestroyed;
    }
    bool IsAlive() const { return mMagic == kAlive; }

private:
    std::atomic<int>* mDestroyed;
    unsigned mMagic = kAlive;
};

class PenStrokeDataTest : public ::testing::Test {
protected:
    // Each test gets a record with id 17 and one reference; TearDown drops it unless the test
    // already released it and set record to null.
    void SetUp() override { record = new PenStrokeData(17); }
    void TearDown() override {
        if (record != nullptr) record->Unref();
    }
    CountingBundle* NewBundle() { return new CountingBundle(&destroyed); }

    // Counts CountingBundle destructions so tests can tell when the last reference went.
    std::atomic<int> destroyed{0};
    PenStrokeData* record = nullptr;
};

TEST_F(PenStrokeDataTest, StartsEmptyAndStale) {
    EXPECT_EQ(record->GetId(), 17);
    EXPECT_EQ(record->GetRefCount(), 1);
    EXPECT_EQ(record->GetPointData(), nullptr);
    EXPECT_TRUE(record->IsPointDataStale());
    EXPECT_EQ(record->GetScreenResolution().x, 0);
    EXPECT_EQ(record->GetScreenResolution().y, 0);
    RectF rect = record->GetPenRect();
    EXPECT_EQ(rect.left, 0.0f);
    EXPECT_EQ(rect.top, 0.0f);
    EXPECT_EQ(rect.right, 0.0f);
    EXPECT_EQ(rect.bottom, 0.0f);
    record->SetPenRect(RectF{1.5f, -2, 30, 40.25f});
    rect = record->GetPenRect();
    EXPECT_EQ(rect.left, 1.5f);
    EXPECT_EQ(rect.top, -2.0f);
    EXPECT_EQ(rect.right, 30.0f);
    EXPECT_EQ(rect.bottom, 40.25f);
}

// Attaching null clears the stale flag, and setting the current resolution again does not mark it
// stale. Each step changes at least one coordinate from the previous one and marks it stale, and
// repeating a step keeps it stale.
TEST_F(PenStrokeDataTest, OnlyAChangedResolutionMarksTheBundleStale) {
    ASSERT_TRUE(record->SetPointData(nullptr));
    EXPECT_FALSE(record->IsPointDataStale());
    record->SetScreenResolution({0, 0});  // the current value
    EXPECT_FALSE(record->IsPointDataStale());

    const Vector2<int> steps[] = {{1080, 0}, {1080, 1920}, {720, 1920}};
    for (const Vector2<int>& resolution : steps) {
        CountingBundle* bundle = NewBundle();
        ASSERT_TRUE(record->SetPointData(bundle));
        // The record's own reference keeps the bundle alive after the test drops its reference.
        bundle->Unref();
        EXPECT_FALSE(record->IsPointDataStale());
        record->SetScreenResolution(resolution);
        EXPECT_TRUE(record->IsPointDataStale()) << resolution.x << "x" << resolution.y;
        EXPECT_EQ(record->GetScreenResolution().x, resolution.x);
        EXPECT_EQ(record->GetScreenResolution().y, resolution.y);
        record->SetScreenResolution(resolution);
        EXPECT_TRUE(record->IsPointDataStale());
    }
}

// Counts: the test's reference plus the record's gives 2, and each read adds one, reaching 4.
// Replacing the bundle drops the record's reference, so first falls to 1 and dies on the test's
// Unref. Detaching with null also clears the stale flag set by the resolution change.
TEST_F(PenStrokeDataTest, AttachReadAndDetachCountReferences) {
    CountingBundle* first = NewBundle();
    ASSERT_TRUE(record->SetPointData(first));
    EXPECT_EQ(first->GetRefCount(), 2);
    // Every read hands the caller a reference of its own.
    EXPECT_EQ(record->GetPointData(), first);
    EXPECT_EQ(first->GetRefCount(), 3);
    EXPECT_EQ(record->GetPointData(), first);
    EXPECT_EQ(first->GetRefCount(), 4);
    first->Unref();
    first->Unref();

    CountingBundle* second = NewBundle();
    ASSERT_TRUE(record->SetPointData(second));
    EXPECT_EQ(first->GetRefCount(), 1);
    EXPECT_EQ(second->GetRefCount(), 2);
    first->Unref();
    EXPECT_EQ(destroyed, 1);

    record->SetScreenResolution({10, 10});
    EXPECT_TRUE(record->SetPointData(nullptr));
    EXPECT_FALSE(record->IsPointDataStale());
    EXPECT_EQ(record->GetPointData(), nullptr);
    EXPECT_EQ(second->GetRefCount(), 1);
    second->Unref();
    EXPECT_EQ(destroyed, 2);
}

TEST_F(PenStrokeDataTest, AttachingTheAttachedBundleKeepsItAlive) {
    CountingBundle* bundle = NewBundle();
    ASSERT_TRUE(record->SetPointData(bundle));
    bundle->Unref();  // the record holds the only reference now
    // The record holds the only reference here: dropping the old reference before taking the new
    // one would reach zero and destroy the bundle. The test expects it alive with count 1.
    ASSERT_TRUE(record->SetPointData(bundle));
    EXPECT_EQ(destroyed, 0);
    EXPECT_EQ(bundle->GetRefCount(), 1);
    PenStrokePointData* read = record->GetPointData();
    ASSERT_EQ(read, bundle);
    EXPECT_TRUE(bundle->IsAlive());
    read->Unref();
}

TEST_F(PenStrokeDataTest, DestructionDropsTheRecordsReferenceOnly) {
    CountingBundle* kept = NewBundle();
    ASSERT_TRUE(record->SetPointData(kept));
    // Destroying the record drops only its own reference, so the bundle survives on the test's.
    record->Unref();
    record = nullptr;
    EXPECT_EQ(destroyed, 0);
    EXPECT_EQ(kept->GetRefCount(), 1);
    kept->Unref();
    EXPECT_EQ(destroyed, 1);
}

// A bundle that reads, while it is destroyed, who holds the lock of the record
// that releases it.
class WitnessBundle : public PenStrokePointData {
public:
    // Results go into statics because the bundle is destroyed inside a record call, and the test
    // reads them afterwards.
    explicit WitnessBundle(const CriticalSection* lock) : mLock(lock) {}
    ~WitnessBundle() override {
        sFunction = KelvoStandIn::LastLockHolderFunction(mLock);
        sLine = KelvoStandIn::LastLockHolderLine(mLock);
    }
    static std::string sFunction;
    static int sLine;

private:
    const CriticalSection* mLock;
};
std::string WitnessBundle::sFunction;
int WitnessBundle::sLine = 0;

// Each of SetPointData, GetPointData and the destructor must take the record's lock; the expected
// strings are their signatures and the line values the lock hook reports.
TEST_F(PenStrokeDataTest, GuardsCarryTheirSignatureAndLine) {
    CriticalSection* lock = StrokeDataTestPeer::Lock(record);
    ASSERT_NE(lock, nullptr);
    EXPECT_TRUE(lock->IsRecursive());

    WitnessBundle* bundle = new WitnessBundle(lock);
    ASSERT_TRUE(record->SetPointData(bundle));
    EXPECT_STREQ(KelvoStandIn::LastLockHolderFunction(lock),
                 "bool Kelvo::PenStrokeData::SetPointData(Kelvo::PenStrokePointData *)");
    EXPECT_EQ(KelvoStandIn::LastLockHolderLine(lock), 64);
    bundle->Unref();

    PenStrokePointData* read = record->GetPointData();
    EXPECT_STREQ(KelvoStandIn::LastLockHolderFunction(lock),
                 "Kelvo::PenStrokePointData *Kelvo::PenStrokeData::GetPointData()");
    EXPECT_EQ(KelvoStandIn::LastLockHolderLine(lock), 55);
    read->Unref();

    // The bundle dies inside the record's destructor, under its guard.
    WitnessBundle::sFunction.clear();
    record->Unref();
    record = nullptr;
    EXPECT_EQ(WitnessBundle::sFunction, "virtual Kelvo::PenStrokeData::~PenStrokeData()");
    EXPECT_EQ(WitnessBundle::sLine, 40);
}

TEST_F(PenStrokeDataTest, WithoutALockBundlesAreRefused) {
    // The record's only nothrow allocation fails, so it has no lock. SetPointData then refuses the
    // bundle without taking a reference (count stays 1), the record stays stale, and reads give
    // null.
    KelvoTesting::FailNthNothrowAllocation(1);
    PenStrokeData* unlocked = new PenStrokeData(3);
    EXPECT_EQ(KelvoTesting::NothrowAllocationsSinceArmed(), 1);
    KelvoTesting::FailNthNothrowAllocation(0);
    ASSERT_EQ(StrokeDataTestPeer::Lock(unlocked), nullptr);

    CountingBundle* bundle = NewBundle();
    EXPECT_FALSE(unlocked->SetPointData(bundle));
    EXPECT_EQ(bundle->GetRefCount(), 1);
    EXPECT_TRUE(unlocked->IsPointDataStale());
    EXPECT_EQ(unlocked->GetPointData(), nullptr);
    // The rest of the record works unlocked.
    unlocked->SetScreenResolution({5, 6});
    EXPECT_EQ(unlocked->GetScreenResolution().y, 6);
    unlocked->Unref();
    // Destroying the unlocked record must not release the refused bundle.
    EXPECT_EQ(destroyed, 0);
    bundle->Unref();
    EXPECT_EQ(destroyed, 1);
}

// A record that counts its destructions.
class CountingRecord : public PenStrokeData {
public:
    CountingRecord(int32_t id, std::atomic<int>* destroyed) : PenStrokeData(id), mDestroyed(destroyed) {}
    ~CountingRecord() override { ++*mDestroyed; }

private:
    std::atomic<int>* mDestroyed;
};

// Threads attach, re-attach, read, hold and detach bundles on one record while
// each holds a reference on it; the last one out destroys the record. Every
// bundle must be destroyed exactly once, none while in use, none leaked.
TEST(PenStrokeDataThreads, SharedRecordEndsWithEveryBundleDestroyedOnce) {
    // A thread attaches a new bundle when (i + t) % 5 == 0, which happens 4000 times out of 20000,
    // so 16000 bundles are created in all.
    constexpr int kThreads = 4;
    constexpr int kIterations = 20000;
    std::atomic<int> created{0}, destroyed{0}, misuses{0}, recordsDestroyed{0};

    auto* record = new CountingRecord(1, &recordsDestroyed);
    std::promise<void> go;
    std::shared_future<void> start = go.get_future().share();
    std::vector<std::future<void>> workers;
    for (int t = 0; t < kThreads; ++t) {
        // Taken before the worker starts, so the record outlives the creator's Unref below.
        record->Ref();  // the worker's own, released when it is done
        workers.push_back(std::async(std::launch::async, [&, t] {
            // All workers wait on one shared future so they start together and contend on the
            // record.
            start.wait();
            CountingBundle* held = nullptr;
            for (int i = 0; i < kIterations; ++i) {
                // Each thread cycles through the five cases: attach a new bundle, read twice, hold
                // across iterations, then detach or re-attach.
                switch ((i + t) % 5) {
                    case 0: {
                        auto* bundle = new CountingBundle(&destroyed);
                        bundle->mPointArrays[i % PenStrokePointData::kPointArrayCount] =
                            new std::vector<float>(8, static_cast<float>(t));
                        ++created;
                        if (!record->SetPointData(bundle)) ++misuses;
                        bundle->Unref();
                        break;
                    }
                    case 1:
                    case 2: {
                        auto* bundle = static_cast<CountingBundle*>(record->GetPointData());
                        if (bundle != nullptr) {
                            // A bundle handed out by a read must still be alive and referenced.
                            if (!bundle->IsAlive() || bundle->GetRefCount() < 1) ++misuses;
                            bundle->Unref();
                        }
                        break;
                    }
                    case 3: {
                        // Keep one across iterations: it may outlive its detachment.
                        if (held != nullptr) held->Unref();
                        held = static_cast<CountingBundle*>(record->GetPointData());
                        if (held != nullptr && !held->IsAlive()) ++misuses;
                        break;
                    }
                    case 4: {
                        // Every third pass through this case detaches; otherwise the current
                        // bundle is re-attached, which must not free it.
                        if (i % 3 == 0) {
                            if (!record->SetPointData(nullptr)) ++misuses;
                        } else if (auto* bundle = record->GetPointData()) {
                            if (!record->SetPointData(bundle)) ++misuses;
                            bundle->Unref();
                        }
                        break;
                    }
                }
            }
            // The held bundle goes before the worker's record reference, so the last worker's
            // Unref destroys the record.
            if (held != nullptr) held->Unref();
            record->Unref();
        }));
    }
    record->Unref();  // the creator's: the workers keep the record alive
    go.set_value();

    // A future from std::async blocks in its destructor until the thread ends, so a stuck worker
    // would hang the test; abort ends it instead.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    for (auto& worker : workers) {
        if (worker.wait_until(deadline) != std::future_status::ready) {
            // The workers cannot be joined; end here rather than hang.
            std::fprintf(stderr, "stroke data workers did not finish within 60 s (deadlock?)\n");
            std::abort();
        }
        worker.get();
    }
    EXPECT_EQ(recordsDestroyed, 1);
    EXPECT_EQ(misuses, 0);
    EXPECT_EQ(created, kThreads * kIterations / 5);
    // Equal counts mean every created bundle was destroyed, none leaked, and none destroyed twice,
    // after all references were gone.
    EXPECT_EQ(destroyed, created);
}

}  // namespace
}  // namespace Kelvo
