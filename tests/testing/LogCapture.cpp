/*
 * Records every line passed to __android_log_print in one process-wide list, guarded by one mutex,
 * that all LogCapture objects share. The log function formats the text and appends it under the
 * lock. The queries copy the list under the lock and then filter the copy, so no search holds the
 * lock. Creating a LogCapture clears the list, so captures alive at once see the same lines.
 */
#include "testing/LogCapture.h"

#include <android/log.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <sstream>

namespace KelvoTesting {
namespace {

std::mutex& LinesMutex() {
    // A function-local static is built on first use, even when logging happens during other
    // objects' static set-up.
    static std::mutex m;
    return m;
}

std::vector<LogLine>& AllLines() {
    // Never deleted, so log calls from destructors at exit still find a live vector.
    static std::vector<LogLine>* lines = new std::vector<LogLine>();  // lives to exit
    return *lines;
}

void Record(int priority, const char* tag, const std::string& text) {
    std::lock_guard<std::mutex> lock(LinesMutex());
    // A null tag is stored as an empty string, since building a std::string from null is
    // undefined.
    AllLines().push_back(LogLine{priority, tag ? tag : "", text});
}

}  // namespace

LogCapture::LogCapture() { Clear(); }
LogCapture::~LogCapture() = default;

std::vector<LogLine> LogCapture::Lines() const {
    std::lock_guard<std::mutex> lock(LinesMutex());
    return AllLines();
}

std::vector<LogLine> LogCapture::LinesWithTag(const std::string& tag) const {
    std::vector<LogLine> out;
    // Filters a snapshot from Lines, so the lock is already released while comparing.
    for (auto& line : Lines())
        if (line.tag == tag) out.push_back(line);
    return out;
}

int LogCapture::Count(int priority, const std::string& tag, const std::string& text) const {
    int n = 0;
    for (auto& line : Lines())
        if (line.priority == priority && line.tag == tag && line.text == text) ++n;
    return n;
}

bool LogCapture::Contains(int priority, const std::string& tag, const std::string& text) const {
    return Count(priority, tag, text) > 0;
}

void LogCapture::Clear() {
    std::lock_guard<std::mutex> lock(LinesMutex());
    AllLines().clear();
}

std::string LogCapture::Dump() const {
    std::ostringstream out;
    for (auto& line : Lines()) out << line.priority << "/" << line.tag << ": " << line.text << "\n";
    return out.str();
}

}  // namespace KelvoTesting

extern "C" __attribute__((visibility("default"))) int __android_log_print(int prio, const char* tag,
                                                                          const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    va_list copy;
    va_copy(copy, args);
    // With a null buffer vsnprintf only measures. A copy is used because formatting consumes the
    // argument list.
    int n = std::vsnprintf(nullptr, 0, fmt, copy);
    va_end(copy);
    std::string text(n > 0 ? static_cast<size_t>(n) : 0, '\0');
    // Passing size + 1 lets vsnprintf write its terminator into the string's own trailing null.
    // For "n=%d" with 7, n is 3 and the string holds "n=7". A negative n records empty text.
    if (n > 0) std::vsnprintf(&text[0], text.size() + 1, fmt, args);
    va_end(args);
    KelvoTesting::Record(prio, tag, text);
    if (std::getenv("KELVO_TEST_LOG_ECHO")) __android_log_write(prio, tag, text.c_str());
    return n;
}
