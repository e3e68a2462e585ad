// A probe the fixture plug-ins report to when they run inside a test
// executable: they find KelvoTestProbe_Event and KelvoTestProbe_Queue with
// dlsym, so the probe outlives the plug-in libraries being unloaded.
#pragma once

#include <string>
#include <vector>

namespace Kelvo {
class IGLMsgQueue;
}

namespace KelvoTesting {

// The queue fixture pens made from now on report as theirs (null: none).
void SetProbeQueue(Kelvo::IGLMsgQueue* queue);
// Events in the order they were reported ("constructed", "destroyed",
// "teardown task ran"), from any thread.
std::vector<std::string> ProbeEvents();
int CountProbeEvents(const std::string& event);
void ClearProbeEvents();

}  // namespace KelvoTesting
