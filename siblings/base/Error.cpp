#include "platform/Error.h"

namespace Kelvo {

namespace {
// Per thread, so that one thread's failure never shows up as another's.
thread_local unsigned long tLastError = 0;
}  // namespace

void Error::SetError(unsigned long code) { tLastError = code; }

unsigned long Error::GetError() { return tLastError; }

}  // namespace Kelvo
