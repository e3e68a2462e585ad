// The libraries log through liblog, which Debian's build writes to stderr; at
// millions of executions per run that output would bury the fuzzer's own.
// Exported from the executable, this definition wins over liblog's when the
// shared libraries bind the symbol.
#include <android/log.h>

extern "C" __attribute__((visibility("default"))) int __android_log_print(int, const char*, const char*, ...) {
    return 0;
}
