/*
 * Records every __android_log_print call of the process, under one mutex, as priority, tag and
 * formatted text. Clear does not erase anything: it only moves a mark, so Lines(true) returns what
 * was logged after the mark and Lines(false) still returns the whole history.
 */
#include "LogShim.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace KelvoJavaTest {

namespace {

std::mutex gMutex;
std::vector<LogLine> gLines;
// Index into gLines of the first line after the last Clear(). It never exceeds gLines.size(),
// because lines are only appended.
size_t gMark = 0;

}  // namespace

std::vector<LogLine> Lines(bool sinceClear) {
    std::lock_guard<std::mutex> lock(gMutex);
    // The begin offset is either the mark or 0. The vector is copied under the lock, so the caller
    // is not affected by later appends.
    return std::vector<LogLine>(gLines.begin() + static_cast<long>(sinceClear ? gMark : 0), gLines.end());
}

void Clear() {
    std::lock_guard<std::mutex> lock(gMutex);
    gMark = gLines.size();
}

}  // namespace KelvoJavaTest

extern "C" __attribute__((visibility("default"))) int __android_log_print(int priority, const char* tag,
                                                                          const char* format, ...) {
    va_list args;
    va_start(args, format);
    va_list copy;
    va_copy(copy, args);
    // A first pass with a null buffer measures the formatted length. It needs its own va_list
    // copy, because the second pass consumes args again.
    const int length = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    std::string text(length > 0 ? static_cast<size_t>(length) : 0, '\0');
    // The size passed is one more than the text length, leaving room for the terminating NUL that
    // vsnprintf writes into std::string's terminator slot. An empty or failed format leaves the
    // text empty.
    if (length > 0) std::vsnprintf(&text[0], text.size() + 1, format, args);
    va_end(args);
    if (std::getenv("KELVO_TEST_LOG_ECHO") != nullptr) std::fprintf(stderr, "%d %s: %s\n", priority, tag, text.c_str());
    std::lock_guard<std::mutex> lock(KelvoJavaTest::gMutex);
    // A null tag is stored as empty text, so LogLine never holds a null pointer.
    KelvoJavaTest::gLines.push_back(KelvoJavaTest::LogLine{priority, tag != nullptr ? tag : "", text});
    return 1;
}
