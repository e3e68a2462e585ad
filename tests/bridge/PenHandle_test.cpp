/*
 * Checks that a pen's handle from HandleFromPen leads back to that pen only while the pen manager
 * still holds it. The live pen comes back with the error left at 0. Zero, handle + 8, minus one, a
 * high-bit value and the removed pen's handle each give null and set error 6.
 */
#include "bridge/PenHandle.h"

#include <gtest/gtest.h>

#include "host/PenManagerST.h"
#include "platform/Error.h"
#include "platform/String.h"

namespace {

using namespace Kelvo;

TEST(PenHandle, OnlyLivePensOfTheRegistryPass) {
    String name;
    ASSERT_TRUE(name.Construct("com.orvane.android.sdk.pen.pen.preload.Marker3"));
    IPen* pen = PenManagerST::GetInstance()->GetPen(&name);
    ASSERT_NE(pen, nullptr);
    const int64_t handle = HandleFromPen(pen);

    // The error is reset before each lookup so that the check after it sees only that lookup's
    // error.
    Error::SetError(0);
    EXPECT_EQ(PenFromHandle(handle), pen);
    EXPECT_EQ(Error::GetError(), 0u);

    struct Case {
        const char* name;
        int64_t handle;
    };
    const Case notPens[] = {{"zero", 0}, {"inside the pen", handle + 8}, {"minus one", -1}, {"high bits", 1LL << 62}};
    for (const Case& c : notPens) {
        Error::SetError(0);
        EXPECT_EQ(PenFromHandle(c.handle), nullptr) << c.name;
        EXPECT_EQ(Error::GetError(), 6u) << c.name;
    }

    // The handle's number is unchanged after removal, so only the lookup itself can turn it away.
    PenManagerST::GetInstance()->RemovePen(pen);
    Error::SetError(0);
    EXPECT_EQ(PenFromHandle(handle), nullptr) << "a destroyed pen";
    EXPECT_EQ(Error::GetError(), 6u);
}

}  // namespace
