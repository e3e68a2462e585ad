// The last-error record of the base library, kept per thread.
//
// Codes used by this library: 2 an allocation failed, 4 a manager was
// constructed twice, 6 a Java argument could not be converted or had no
// target. The toolkit never clears the code itself.  [any thread]
#pragma once

#include "platform/KelvoExport.h"

namespace Kelvo {

class KELVO_EXPORT Error {
public:
    static void SetError(unsigned long code);
    // The calling thread's last code, 0 when none was set.
    static unsigned long GetError();
};

}  // namespace Kelvo
