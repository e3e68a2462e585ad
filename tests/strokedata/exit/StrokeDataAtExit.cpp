// Returns from main with the process-wide stroke data manager alive. Its
// destructor must run once, after main, and its log line is printed here.
#include <cstdarg>
#include <cstdio>

#include "strokedata/PenStrokeDataManager.h"

extern "C" __attribute__((visibility("default"))) int __android_log_print(int priority, const char* tag,
                                                                          const char* format, ...) {
    char text[1024];
    va_list args;
    va_start(args, format);
    int n = std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    std::printf("%d/%s: %s\n", priority, tag, text);
    std::fflush(stdout);
    return n;
}

int main() {
    // No set-up call: the instance exists once the library is loaded.
    if (Kelvo::PenStrokeDataManager::GetInstance() == nullptr) return 1;
    if (Kelvo::PenStrokeDataManager::GetInstance()->GetStrokeData(1) != nullptr) return 2;
    std::printf("instance ready, main returns\n");
    std::fflush(stdout);
    return 0;
}
