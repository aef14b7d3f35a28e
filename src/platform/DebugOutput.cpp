/*
 * Routes each debug line to one process-wide sink when one is set, otherwise to stderr if
 * TORVANE_DEBUG was present at the first check, otherwise nowhere. A single mutex guards the sink
 * for output, queries and replacement.
 */
#include "platform/DebugOutput.h"

#include <cstdio>
#include <cstdlib>

#include "platform/NoDestructor.h"
#include "platform/sync/Mutex.h"
#include "platform/text/Text.h"

namespace os {
namespace {

struct Sink {
    Mutex mutex;
    // Guarded by mutex:
    DebugSink sink GUARDED_BY(mutex);
};

Sink& CurrentSink() {
    static NoDestructor<Sink> sink;
    return *sink;
}

bool IsStderrOn() {
    static const bool enabled = std::getenv("TORVANE_DEBUG") != nullptr;
    return enabled;
}

}  // namespace

void DebugOutput(std::u16string_view text) {
    Sink& s = CurrentSink();
    MutexLock lock(s.mutex);
    if (s.sink) {
        // Called with the mutex held, so once SetDebugSink returns no thread is still inside the
        // old sink.
        s.sink(text);
        return;
    }
    if (IsStderrOn()) std::fprintf(stderr, "%s\n", ToUtf8(text).c_str());
}

bool IsDebugOutputOn() {
    if (IsStderrOn()) return true;
    Sink& s = CurrentSink();
    MutexLock lock(s.mutex);
    return static_cast<bool>(s.sink);
}

void DebugOutput(std::string_view utf8Text) { DebugOutput(FromUtf8(utf8Text)); }

DebugSink SetDebugSink(DebugSink sink) {
    Sink& s = CurrentSink();
    MutexLock lock(s.mutex);
    DebugSink old = std::move(s.sink);
    s.sink = std::move(sink);
    return old;
}

}  // namespace os
