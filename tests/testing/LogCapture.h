// Captures platform log lines in a test executable.
//
// The executable defines __android_log_print itself (LogCapture.cpp); since
// it is in the executable's dynamic symbol table, calls from the toolkit's
// shared libraries and plug-ins bind to it instead of liblog's. Every line is
// recorded with its priority, tag and formatted text, and also passed on to
// liblog (stderr) when KELVO_TEST_LOG_ECHO is set.
//
//   LogCapture logs;             // starts empty, recording
//   ... code under test ...
//   EXPECT_TRUE(logs.Contains(4, "KelvoPenManagerST", "PenManagerST::buildList 34"));
#pragma once

#include <string>
#include <vector>

namespace KelvoTesting {

struct LogLine {
    int priority;
    std::string tag;
    std::string text;
};

class LogCapture {
public:
    LogCapture();   // clears what was recorded before
    ~LogCapture();

    std::vector<LogLine> Lines() const;
    std::vector<LogLine> LinesWithTag(const std::string& tag) const;
    bool Contains(int priority, const std::string& tag, const std::string& text) const;
    int Count(int priority, const std::string& tag, const std::string& text) const;
    void Clear();
    // All lines as "P/tag: text", one per line, for failure messages.
    std::string Dump() const;
};

}  // namespace KelvoTesting
