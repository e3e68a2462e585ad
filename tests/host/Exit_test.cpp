// A process that exits with live pens and queued render-thread work.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <string>

namespace {

int Count(const std::string& text, const std::string& what) {
    int n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

TEST(ProcessExit, RunsQueuedTeardownBeforeClosingLibrariesAndExitsCleanly) {
    // timeout(1) turns a hang into a failure instead of eating the suite's time.
    std::string command = std::string("timeout 30 ") + KELVO_EXIT_CHILD + " 2>&1";
    FILE* child = popen(command.c_str(), "r");
    ASSERT_NE(child, nullptr);
    std::string output;
    char buffer[512];
    while (size_t n = fread(buffer, 1, sizeof buffer, child)) output.append(buffer, n);
    int status = pclose(child);
    ASSERT_TRUE(WIFEXITED(status)) << output;
    EXPECT_EQ(WEXITSTATUS(status), 0) << output;
    EXPECT_EQ(Count(output, "pens made: 4"), 1) << output;
    EXPECT_EQ(Count(output, "event: slow task ran"), 1) << output;
    EXPECT_EQ(Count(output, "event: destroyed"), 3) << output;
    EXPECT_EQ(Count(output, "event: teardown task ran"), 3) << output;
    // The teardown ran after main returned, behind the slow task.
    EXPECT_LT(output.find("pens made"), output.find("event: teardown task ran")) << output;
}

}  // namespace
