/*
 * Checks the bookkeeping of the pen manager's native half. After registration the count starts at
 * zero, and a second registration keeps the same shared pool. Each created pen adds one. Every
 * DestroyPen call subtracts one, even for a handle already destroyed or for zero, but only a live
 * handle removes a pen. A creation with a null name is refused: it leaves the count unchanged and
 * logs the error line.
 */
#include "bridge/KelvoPenManagerNative.h"

#include <gtest/gtest.h>

#include "canvas/PenGLDataManager.h"
#include "host/PenManagerST.h"
#include "platform/String.h"
#include "testing/LogCapture.h"

namespace {

using namespace Kelvo;

TEST(KelvoPenManagerNative, CountsCreationsAndEveryDestroyCall) {
    KelvoTesting::LogCapture logs;
    KelvoPenManagerNative::OnRegistered();
    EXPECT_EQ(KelvoPenManagerNative::GetPenCount(), 0);
    ASSERT_NE(mPenDataManager, nullptr);
    PenGLDataManager* pool = mPenDataManager;
    KelvoPenManagerNative::OnRegistered();
    EXPECT_EQ(mPenDataManager, pool) << "a second registration keeps the pool its pens use";

    String name;
    ASSERT_TRUE(name.Construct("com.orvane.android.sdk.pen.pen.preload.Marker3"));
    const int livePens = PenManagerST::GetInstance()->GetLivePenCount();
    const int64_t first = KelvoPenManagerNative::CreatePen(&name, "fn");
    const int64_t second = KelvoPenManagerNative::CreatePen(&name, "fn");
    ASSERT_NE(first, 0);
    ASSERT_NE(second, 0);
    EXPECT_EQ(mPenCount, 2);

    EXPECT_TRUE(KelvoPenManagerNative::DestroyPen(first));
    EXPECT_EQ(mPenCount, 1);
    // Handles the registry does not hold count down too, untouched.
    EXPECT_TRUE(KelvoPenManagerNative::DestroyPen(first));
    EXPECT_TRUE(KelvoPenManagerNative::DestroyPen(0));
    // The count is 1 - 2 = -1, yet the live pens stay one above the start, because second is still
    // alive and the two extra calls removed nothing.
    EXPECT_EQ(mPenCount, -1);
    EXPECT_EQ(PenManagerST::GetInstance()->GetLivePenCount(), livePens + 1);
    EXPECT_TRUE(KelvoPenManagerNative::DestroyPen(second));
    EXPECT_EQ(PenManagerST::GetInstance()->GetLivePenCount(), livePens);
    EXPECT_EQ(mPenCount, -2);

    EXPECT_EQ(KelvoPenManagerNative::CreatePen(nullptr, "fn"), 0);
    EXPECT_EQ(mPenCount, -2);
    EXPECT_TRUE(logs.Contains(6, "kel_log", "KelvoPenManager can not createPen fn")) << logs.Dump();
}

}  // namespace
