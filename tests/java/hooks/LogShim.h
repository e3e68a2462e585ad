// The log lines of a Java test process, recorded by LogShim.cpp, which the
// test runner preloads (LD_PRELOAD) so that its __android_log_print comes
// before liblog's for every library the VM loads.
#pragma once

#include <string>
#include <vector>

namespace KelvoJavaTest {

struct LogLine {
    int priority;
    std::string tag;
    std::string text;
};

// Lines since the last Clear(), or since the process started.
__attribute__((visibility("default"))) std::vector<LogLine> Lines(bool sinceClear);
__attribute__((visibility("default"))) void Clear();

}  // namespace KelvoJavaTest
