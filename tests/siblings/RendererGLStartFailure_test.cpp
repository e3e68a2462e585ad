// A render thread that cannot get a GL context says so and does not start.
// The program's one test, so that nothing opened EGL before it points EGL at
// a vendor list that names no driver.
#include <cstdlib>
#include <memory>

#include <gtest/gtest.h>

#include "testing/LogCapture.h"
#include "drawable/ITask.h"
#include "platform/Renderer.h"
#include "renderer/RendererTestHooks.h"

namespace {

class CountedTask final : public Kelvo::ITask {
public:
    explicit CountedTask(int* runs) : mRuns(runs) {}
    void run() override { ++*mRuns; }

private:
    int* mRuns;
};

TEST(RenderThreadGLStart, WithoutADriverTheStartFailsWithAnErrorAndNoTaskRuns) {
    ASSERT_EQ(setenv("__EGL_VENDOR_LIBRARY_FILENAMES", "/nonexistent/kelvo-no-vendor.json", 1), 0);
    KelvoTesting::LogCapture logs;
    std::unique_ptr<Kelvo::RenderThreadGL> thread(
        Kelvo::RendererFactory::CreateSurfaceRenderer("KelvoPenGlue", Kelvo::RenderThreadGL::PRIORITY_NORMAL));
    int runs = 0;
    auto* task = new CountedTask(&runs);
    ASSERT_TRUE(thread->GetMsgQueue()->PostTask(task));

    EXPECT_FALSE(thread->Start());
    EXPECT_FALSE(thread->Start());  // no second attempt behind the caller's back
    EXPECT_FALSE(KelvoStandIn::IsRunning(thread.get()));
    auto* refused = new CountedTask(&runs);
    EXPECT_FALSE(thread->GetMsgQueue()->PostTask(refused));
    delete refused;
    thread.reset();
    EXPECT_EQ(runs, 0);

    const auto lines = logs.LinesWithTag("KelvoRenderer");
    ASSERT_EQ(lines.size(), 1u) << logs.Dump();
    EXPECT_EQ(lines[0].priority, 6);
    EXPECT_EQ(lines[0].text.rfind("render thread KelvoPenGlue: no ", 0), 0u) << lines[0].text;
}

}  // namespace
