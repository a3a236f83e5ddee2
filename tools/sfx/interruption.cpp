// The signal handling of the payload stub: the platform's, which notes every terminating
// signal, so that the stub handles the very signals its parents pass on.
#include "tools/sfx/interruption.h"

#include "platform/tool_process.h"

namespace sfx {

void CatchInterruptions() { platform::WatchTerminations(); }

int PendingInterruption() { return platform::TerminationSignal(); }

}  // namespace sfx
