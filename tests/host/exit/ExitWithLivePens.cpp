// Returns from main with live pens whose teardown tasks, and the unloading of
// their libraries, are still queued on the render thread. The process must
// run them and exit cleanly: neither crash nor hang.
#include <cstdio>
#include <ctime>

#include "KelvoPenCommon.h"
#include "host/PenManagerST.h"

extern "C" __attribute__((visibility("default"))) void KelvoTestProbe_Event(const char* event, const void*) {
    std::printf("event: %s\n", event);
    std::fflush(stdout);
}

extern "C" __attribute__((visibility("default"))) Kelvo::IGLMsgQueue* KelvoTestProbe_Queue() {
    return Kelvo::m_renderThread ? Kelvo::m_renderThread->GetMsgQueue() : nullptr;
}

namespace {
// Keeps the render thread busy so that everything after it is still queued
// when main returns.
struct SlowTask : Kelvo::ITask {
    void run() override {
        timespec pause{0, 100 * 1000 * 1000};
        nanosleep(&pause, nullptr);
        std::printf("event: slow task ran\n");
        std::fflush(stdout);
    }
};
}  // namespace

int main() {
    Kelvo::createRT();
    Kelvo::WorkerTask::Post(Kelvo::m_renderThread->GetMsgQueue(), new SlowTask());
    int made = 0;
    for (const char* style : {"Pencil", "Pencil", "InkPen", "Pencil"}) {
        Kelvo::String name;
        name.Construct("com.orvane.android.sdk.pen.pen.preload.");
        name.Append(style);
        made += Kelvo::PenManagerST::GetInstance()->GetPen(&name) != nullptr;
    }
    std::printf("pens made: %d\n", made);
    std::fflush(stdout);
    return 0;
}
