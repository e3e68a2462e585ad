/*
 * Holds the probe's state: an event list under a mutex and an atomic queue pointer. Plug-ins reach
 * both through the two exported C functions. The list is heap-allocated and never freed, so
 * reports made while libraries unload at exit still land.
 */
#include "testing/PluginProbe.h"

#include <algorithm>
#include <atomic>
#include <mutex>

namespace KelvoTesting {
namespace {

std::mutex gLock;
std::vector<std::string>* gEvents = new std::vector<std::string>();  // lives to exit
std::atomic<Kelvo::IGLMsgQueue*> gQueue{nullptr};

}  // namespace

void SetProbeQueue(Kelvo::IGLMsgQueue* queue) { gQueue = queue; }

std::vector<std::string> ProbeEvents() {
    std::lock_guard<std::mutex> guard(gLock);
    return *gEvents;
}

int CountProbeEvents(const std::string& event) {
    auto events = ProbeEvents();
    return static_cast<int>(std::count(events.begin(), events.end(), event));
}

void ClearProbeEvents() {
    std::lock_guard<std::mutex> guard(gLock);
    gEvents->clear();
}

}  // namespace KelvoTesting

extern "C" __attribute__((visibility("default"))) void KelvoTestProbe_Event(const char* event, const void*) {
    std::lock_guard<std::mutex> guard(KelvoTesting::gLock);
    // Copies the text into a std::string, so the caller's buffer may go away afterwards; the
    // pointer argument is ignored.
    KelvoTesting::gEvents->push_back(event);
}

extern "C" __attribute__((visibility("default"))) Kelvo::IGLMsgQueue* KelvoTestProbe_Queue() {
    // An atomic load with no lock.
    return KelvoTesting::gQueue.load();
}
