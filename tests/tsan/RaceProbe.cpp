// Two threads write one plain int with nothing ordering them: a data race
// ThreadSanitizer reports on every run, whatever the timing. With
// halt_on_error the report ends the process before the last line is printed.
#include <cstdio>
#include <thread>

namespace {

int gUnguarded = 0;

void WriteUnguarded(int value) { gUnguarded = value; }

}  // namespace

int main() {
    std::thread first(WriteUnguarded, 1);
    std::thread second(WriteUnguarded, 2);
    first.join();
    second.join();
    std::printf("the race did not end the process (value %d)\n", gUnguarded);
    return 0;
}
