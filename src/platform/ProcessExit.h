// Ending the process from any thread, for a watchdog whose program's thread may
// be stuck: nothing is unwound, no atexit handler or static destructor runs and
// no stdio buffer is flushed, since the stuck thread may still be using them.
#pragma once

namespace os {

// Ends the process at once with code (0..255). Any thread.
[[noreturn]] void EndProcessNow(int code);

}  // namespace os
