// The stand-in base library's services (reference counts, locks, errors, the
// managed-object registry, bitmaps) and the stand-in system properties.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <climits>
#include <cstring>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "base/BaseTestHooks.h"
#include "platform/Bitmap.h"
#include "platform/CriticalSection.h"
#include "platform/Error.h"
#include "platform/ManagedObject.h"
#include "platform/RefCount.h"
#include "platform/SystemProperties.h"
#include "sysprop/SystemPropertiesTestHooks.h"

namespace Kelvo {
namespace {

using namespace std::chrono_literals;

// Runs body on its own thread and reports whether it finished in time, so
// that a deadlock fails the test instead of hanging it.
bool FinishesWithin(std::chrono::milliseconds limit, std::function<void()> body) {
    // The promise is shared with the detached thread so that it stays alive when the wait below
    // gives up first and this function returns while body is still running.
    auto done = std::make_shared<std::promise<void>>();
    std::future<void> finished = done->get_future();
    // Detached rather than joined, because joining a deadlocked body would hang the caller just as
    // the body does.
    std::thread([done, body] {
        body();
        done->set_value();
    }).detach();
    // A timeout returns false; a body that finishes later still sets its value on the shared
    // promise.
    return finished.wait_for(limit) == std::future_status::ready;
}

// Counts its own destruction into a caller-owned atomic, so a test can tell whether, and how many
// times, the last Unref deleted it.
class Counted : public RefCount {
public:
    explicit Counted(std::atomic<int>* destroyed) : mDestroyed(destroyed) {}
    ~Counted() override { ++*mDestroyed; }

private:
    std::atomic<int>* mDestroyed;
};

TEST(RefCountTest, LastUnrefDestroysOnce) {
    std::atomic<int> destroyed{0};
    Counted* object = new Counted(&destroyed);
    // A new object starts with one reference, held by its creator; two Refs make 3, two Unrefs
    // bring it back to 1 with no delete, and the third Unref deletes.
    EXPECT_EQ(object->GetRefCount(), 1);
    object->Ref();
    object->Ref();
    EXPECT_EQ(object->GetRefCount(), 3);
    object->Unref();
    object->Unref();
    EXPECT_EQ(destroyed, 0);
    EXPECT_EQ(object->GetRefCount(), 1);
    // This drops the count from 1 to 0, so the object is gone and only the destruction counter can
    // be checked after it.
    object->Unref();
    EXPECT_EQ(destroyed, 1);
}

TEST(RefCountTest, ConcurrentRefAndUnrefKeepTheCount) {
    std::atomic<int> destroyed{0};
    Counted* object = new Counted(&destroyed);
    constexpr int kThreads = 4;
    constexpr int kRounds = 20000;
    std::vector<std::thread> threads;
    // Each thread pairs a Ref with an Unref, so the count never falls below one while they run; a
    // lost update would show as a final count other than 1 or as an early delete.
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([object] {
            for (int i = 0; i < kRounds; ++i) {
                object->Ref();
                object->Unref();
            }
        });
    }
    for (auto& t : threads) t.join();
    EXPECT_EQ(destroyed, 0);
    EXPECT_EQ(object->GetRefCount(), 1);

    // Many threads dropping the last references at once: exactly one deletes.
    for (int t = 0; t < kThreads - 1; ++t) object->Ref();
    threads.clear();
    // After the three Refs above the count is 4, one per thread, so each thread drops one and only
    // the thread that reaches zero deletes.
    for (int t = 0; t < kThreads; ++t) threads.emplace_back([object] { object->Unref(); });
    for (auto& t : threads) t.join();
    EXPECT_EQ(destroyed, 1);
}

TEST(CriticalSectionTest, RecursiveLockReentersOnItsThread) {
    // Passing true makes the lock recursive, as IsRecursive confirms.
    CriticalSection lock(true);
    EXPECT_TRUE(lock.IsRecursive());
    // FinishesWithin turns a self-deadlock on re-entry into a failed expectation instead of a
    // hang.
    EXPECT_TRUE(FinishesWithin(5s, [&lock] {
        AutoCriticalSection outer(&lock);
        // The function name and number feed the last-holder record that RecordsLastNamedHolder
        // checks.
        AutoCriticalSection inner(&lock, "void Inner()", 7);
    }));
    // Fully released: another thread can take it now.
    EXPECT_TRUE(FinishesWithin(5s, [&lock] { AutoCriticalSection again(&lock); }));
}

TEST(CriticalSectionTest, ExcludesOtherThreads) {
    // Runs the same check on both kinds of lock, since each must exclude other threads.
    for (bool recursive : {false, true}) {
        SCOPED_TRACE(recursive ? "recursive" : "plain");
        CriticalSection lock(recursive);
        int counter = 0;
        constexpr int kRounds = 2000;
        auto work = [&] {
            for (int i = 0; i < kRounds; ++i) {
                AutoCriticalSection hold(&lock);
                // A read-yield-write race loses updates unless the lock works.
                int seen = counter;
                std::this_thread::yield();
                counter = seen + 1;
            }
        };
        // With two threads of 2000 rounds each, a working lock gives exactly 4000.
        std::thread a(work), b(work);
        a.join();
        b.join();
        EXPECT_EQ(counter, 2 * kRounds);
    }
}

TEST(CriticalSectionTest, RecordsLastNamedHolder) {
    CriticalSection lock(false), other(false);
    // Before any named hold, the record is empty text and 0.
    EXPECT_STREQ(KelvoStandIn::LastLockHolderFunction(&lock), "");
    EXPECT_EQ(KelvoStandIn::LastLockHolderLine(&lock), 0);
    {
        AutoCriticalSection hold(&lock, "bool Kelvo::Owner::Work(int)", 120);
    }
    { AutoCriticalSection unnamed(&lock); }
    EXPECT_STREQ(KelvoStandIn::LastLockHolderFunction(&lock), "bool Kelvo::Owner::Work(int)");
    EXPECT_EQ(KelvoStandIn::LastLockHolderLine(&lock), 120);
    EXPECT_STREQ(KelvoStandIn::LastLockHolderFunction(&other), "") << "kept per lock";
    {
        AutoCriticalSection hold(&lock, "void Kelvo::Owner::Later()", 200);
    }
    EXPECT_STREQ(KelvoStandIn::LastLockHolderFunction(&lock), "void Kelvo::Owner::Later()");
    EXPECT_EQ(KelvoStandIn::LastLockHolderLine(&lock), 200);
}

// A null lock makes the guard do nothing, named or not; the time limit catches a hang.
TEST(CriticalSectionTest, NullLockLocksNothing) {
    EXPECT_TRUE(FinishesWithin(5s, [] {
        AutoCriticalSection a(nullptr);
        AutoCriticalSection b(nullptr, "void F()", 1);
    }));
}

TEST(CriticalSectionDeathTest, PlainLockEnteredTwiceStops) {
    // The threadsafe style re-executes the test binary for the death test, which suits a process
    // where the tests above have already started threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // A plain lock entered twice on one thread must end the process with a message containing this
    // text, rather than deadlock.
    EXPECT_DEATH(
        {
            CriticalSection lock(false);
            AutoCriticalSection outer(&lock);
            AutoCriticalSection inner(&lock);
        },
        "entered again");
}

// Sets 2 here, then checks that a new thread starts at 0 and that the 6 it sets does not reach
// this thread.
TEST(ErrorTest, KeptPerThread) {
    Error::SetError(2);
    unsigned long seenByOther = 99;
    std::thread([&seenByOther] {
        seenByOther = Error::GetError();
        Error::SetError(6);
    }).join();
    EXPECT_EQ(seenByOther, 0u);
    EXPECT_EQ(Error::GetError(), 2u);
    // Resets to 0 so later tests on this thread start from 0.
    Error::SetError(0);
}

// Records its notifications into a shared journal; may run an action from
// inside ReleaseGLObject.
class JournalObject : public ManagedObject {
public:
    JournalObject(std::string name, std::vector<std::string>* journal)
        : mName(std::move(name)), mJournal(journal) {}
    // Logs first and then runs the action, so an action that unregisters objects does so in the
    // middle of a notification.
    void ReleaseGLObject() override {
        mJournal->push_back(mName + ":release");
        if (mOnRelease) mOnRelease();
    }
    void RestoreGLObject() override { mJournal->push_back(mName + ":restore"); }

    // Empty by default; only ObjectsMayUnregisterDuringNotification sets it.
    std::function<void()> mOnRelease;

private:
    std::string mName;
    std::vector<std::string>* mJournal;
};

TEST(ManagedObjectTest, RegisterIsIdempotentAndDestructorUnregisters) {
    std::vector<std::string> journal;
    // Counts are taken relative to this, since other objects may already be registered.
    const int before = ManagedObject::GetRegisteredCount();
    {
        JournalObject a("a", &journal);
        EXPECT_FALSE(a.IsRegistered());
        a.Register();
        // A second Register must not add a second entry.
        a.Register();
        EXPECT_TRUE(a.IsRegistered());
        EXPECT_EQ(ManagedObject::GetRegisteredCount(), before + 1);
        a.Unregister();
        EXPECT_FALSE(a.IsRegistered());
        // Unregistering an object that is not registered leaves the count unchanged.
        a.Unregister();
        EXPECT_EQ(ManagedObject::GetRegisteredCount(), before);
        // Left registered on purpose, so the destructor has to remove it.
        a.Register();
    }
    EXPECT_EQ(ManagedObject::GetRegisteredCount(), before);
    // A notice sent now would reach the destroyed object if its entry had stayed behind.
    ManagedObject::NotifyContextLost();
    EXPECT_TRUE(journal.empty()) << "a destroyed object is not notified";
}

TEST(ManagedObjectTest, NotifiesRegisteredObjectsInOrder) {
    std::vector<std::string> journal;
    // idle is never registered and must not appear in the journal.
    JournalObject a("a", &journal), b("b", &journal), idle("idle", &journal);
    b.Register();
    a.Register();
    b.Register();  // keeps its first place
    ManagedObject::NotifyContextLost();
    ManagedObject::NotifyContextRestored();
    // Notices follow first-registration order, b then a, for losses and restores alike.
    EXPECT_EQ(journal, (std::vector<std::string>{"b:release", "a:release", "b:restore", "a:restore"}));
}

TEST(ManagedObjectTest, ObjectsMayUnregisterDuringNotification) {
    std::vector<std::string> journal;
    JournalObject first("first", &journal), second("second", &journal), third("third", &journal);
    first.Register();
    second.Register();
    third.Register();
    // first leaves and takes second with it: second is skipped, third is not.
    first.mOnRelease = [&] {
        first.Unregister();
        second.Unregister();
    };
    // Bounded, so a deadlock between the notification and the Unregister calls inside the callback
    // fails instead of hanging.
    ASSERT_TRUE(FinishesWithin(5s, [] { ManagedObject::NotifyContextLost(); }));
    EXPECT_EQ(journal, (std::vector<std::string>{"first:release", "third:release"}));
    EXPECT_FALSE(first.IsRegistered());
    EXPECT_TRUE(third.IsRegistered());
}

// Objects made, registered and deleted on one thread while another sends
// context-loss notices: a notice must never reach an object already deleted,
// nor one being deleted while it is notified.
TEST(ManagedObjectTest, ObjectsDeletedOnAnotherThreadDuringNotificationsAreNeverNotifiedAfter) {
    // Counts each ReleaseGLObject call it receives.
    class Tally : public ManagedObject {
    public:
        void ReleaseGLObject() override { ++mReleases; }
        void RestoreGLObject() override {}
        int mReleases = 0;  // written by the notifier, read by the owner
    };
    constexpr int kObjects = 2000;
    std::atomic<bool> done{false};
    std::atomic<int> notices{0};
    // Notifies in a tight loop until done, counting each pass so the owner can see that it has
    // started.
    std::future<void> notifier = std::async(std::launch::async, [&done, &notices] {
        while (!done.load()) {
            ManagedObject::NotifyContextLost();
            ++notices;
            std::this_thread::yield();  // lets the owner at the lock between notices
        }
    });
    // On a loaded machine the notifier may start late; the objects below
    // must meet it running, or the test proves nothing.
    const auto startBy = std::chrono::steady_clock::now() + 10s;
    while (notices.load() == 0 && std::chrono::steady_clock::now() < startBy) std::this_thread::yield();
    // Stops the notifier before failing, so its thread does not keep running into later tests.
    if (notices.load() == 0) {
        done = true;
        notifier.wait();
        FAIL() << "the notifier never ran";
    }
    int lateNotices = 0;
    for (int i = 0; i < kObjects; ++i) {
        auto* object = new Tally();
        // Register then yield gives the notifier a chance to reach the object while it is
        // registered.
        object->Register();
        std::this_thread::yield();
        object->Unregister();
        // After Unregister no notice is running on it or still to come.
        const int seen = object->mReleases;
        std::this_thread::yield();
        // Any change of the count after Unregister has returned is a notice that came late.
        if (object->mReleases != seen) ++lateNotices;
        // Deleting right after Unregister is the case in which a late notice would touch freed
        // memory.
        delete object;
    }
    done = true;
    // A bounded wait, so a notifier stuck inside a notice fails the test instead of hanging it.
    ASSERT_EQ(notifier.wait_for(10s), std::future_status::ready);
    EXPECT_EQ(lateNotices, 0);
}

TEST(BitmapTest, AllocateRefusesBadSizes) {
    struct Case {
        const char* name;
        int width;
        int height;
    };
    // 32768 by 16384 is 2^29 pixels, so 2^31 bytes at 4 bytes each; 65536 by 65536 is 2^32 pixels,
    // which is 0 in 32 bits.
    const Case cases[] = {
        {"NegativeWidth", -1, 10},
        {"NegativeHeight", 10, -1},
        {"BytesOverflowInt", 32768, 16384},      // exactly 2^31 bytes
        {"PixelsOverflowInt", 65536, 65536},     // the pixel count wraps in 32 bits
        {"Huge", INT_MAX, INT_MAX},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bitmap bitmap;
        // Each case starts from a valid 2 by 2 allocation, so the checks show that a refused size
        // also drops what was there.
        ASSERT_TRUE(KelvoStandIn::AllocateBitmap(&bitmap, 2, 2));
        EXPECT_FALSE(KelvoStandIn::AllocateBitmap(&bitmap, c.width, c.height));
        EXPECT_EQ(bitmap.GetBuffer(), nullptr);
        EXPECT_EQ(bitmap.GetWidth(), 0);
        EXPECT_EQ(bitmap.GetHeight(), 0);
        // A refused size leaves no buffer, zero width and height, and nothing owned.
        EXPECT_FALSE(KelvoStandIn::BitmapOwnsPixels(bitmap));
    }
}

TEST(BitmapTest, OwnsCopiesAndBorrowsLentPixels) {
    // Each Bitmap object counts itself while alive, so the count rises on construction, before any
    // pixels exist.
    const int before = KelvoStandIn::LiveBitmapObjectCount();
    {
        Bitmap bitmap;
        EXPECT_EQ(KelvoStandIn::LiveBitmapObjectCount(), before + 1);
        ASSERT_TRUE(KelvoStandIn::AllocateBitmap(&bitmap, 3, 2));
        EXPECT_TRUE(KelvoStandIn::BitmapOwnsPixels(bitmap));
        const uint32_t* zeroed = static_cast<const uint32_t*>(bitmap.GetBuffer());
        // 3 by 2 is 6 pixels, all zero in a fresh allocation.
        for (int i = 0; i < 6; ++i) EXPECT_EQ(zeroed[i], 0u) << i;

        uint32_t source[6] = {1, 2, 3, 4, 5, 6};
        ASSERT_TRUE(KelvoStandIn::CopyIntoBitmap(&bitmap, source, 3, 2));
        // Changing the source after the copy must not reach the bitmap, which shows it copied the
        // pixels rather than keeping the pointer.
        source[0] = 99;
        EXPECT_NE(bitmap.GetBuffer(), static_cast<void*>(source));
        EXPECT_EQ(static_cast<const uint32_t*>(bitmap.GetBuffer())[0], 1u);
        // A null source is refused.
        EXPECT_FALSE(KelvoStandIn::CopyIntoBitmap(&bitmap, nullptr, 3, 2));

        // Lent pixels are never freed by the bitmap (the sanitizer build would
        // report freeing this stack array).
        uint32_t lent[4] = {7, 7, 7, 7};
        KelvoStandIn::LendToBitmap(&bitmap, lent, 2, 2);
        EXPECT_EQ(bitmap.GetBuffer(), static_cast<void*>(lent));
        EXPECT_FALSE(KelvoStandIn::BitmapOwnsPixels(bitmap));
        // Allocating over lent pixels drops the borrow without freeing the stack array; lending
        // again then replaces the owned buffer.
        ASSERT_TRUE(KelvoStandIn::AllocateBitmap(&bitmap, 1, 1));
        KelvoStandIn::LendToBitmap(&bitmap, lent, 2, 2);
        // Reset drops the borrow and leaves the lent values as they were.
        KelvoStandIn::ResetBitmap(&bitmap);
        EXPECT_EQ(bitmap.GetBuffer(), nullptr);
        EXPECT_EQ(lent[0], 7u);
        // Lent again just before the bitmap is destroyed, so the destructor must also leave the
        // array alone.
        KelvoStandIn::LendToBitmap(&bitmap, lent, 2, 2);
    }
    EXPECT_EQ(KelvoStandIn::LiveBitmapObjectCount(), before);
}

class SystemPropertiesTest : public testing::Test {
protected:
    // Clears the table after each test, so a property set in one test is not seen by the next.
    void TearDown() override { KelvoStandIn::ClearSystemProperties(); }
};

TEST_F(SystemPropertiesTest, AnswersFromTheTable) {
    char value[PROP_VALUE_MAX];
    KelvoStandIn::SetSystemProperty("ro.build.version.sdk", "23");
    // The return is the length of the value: "23" gives 2.
    EXPECT_EQ(__system_property_get("ro.build.version.sdk", value), 2);
    EXPECT_STREQ(value, "23");

    std::memset(value, 'x', sizeof value);
    EXPECT_EQ(__system_property_get("ro.unknown", value), 0);
    // An unknown name writes an empty string over the 'x' fill and returns 0.
    EXPECT_STREQ(value, "");

    std::memset(value, 'x', sizeof value);
    EXPECT_EQ(__system_property_get(nullptr, value), 0);
    EXPECT_STREQ(value, "");
    // A null output buffer also gives 0.
    EXPECT_EQ(__system_property_get("ro.build.version.sdk", nullptr), 0);

    // Setting a null value removes the property.
    KelvoStandIn::SetSystemProperty("ro.build.version.sdk", nullptr);
    EXPECT_EQ(__system_property_get("ro.build.version.sdk", value), 0);
    KelvoStandIn::SetSystemProperty("a", "1");
    KelvoStandIn::ClearSystemProperties();
    EXPECT_EQ(__system_property_get("a", value), 0);
}

TEST_F(SystemPropertiesTest, LongValuesAreCutToFit) {
    const std::string longValue(200, 'v');
    KelvoStandIn::SetSystemProperty("long", longValue.c_str());
    char value[PROP_VALUE_MAX + 8];
    std::memset(value, 'x', sizeof value);
    // A 200-character value is cut to PROP_VALUE_MAX - 1 characters plus the terminator, filling
    // exactly PROP_VALUE_MAX bytes.
    EXPECT_EQ(__system_property_get("long", value), PROP_VALUE_MAX - 1);
    EXPECT_EQ(std::string(value), longValue.substr(0, PROP_VALUE_MAX - 1));
    // The byte at PROP_VALUE_MAX is the first one past the limit and must keep its 'x' fill.
    EXPECT_EQ(value[PROP_VALUE_MAX], 'x') << "wrote past PROP_VALUE_MAX";
}

}  // namespace
}  // namespace Kelvo
