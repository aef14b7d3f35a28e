#include "platform/DebugOutput.h"

#include <cstdio>
#include <cstdlib>

#include "platform/Mutex.h"
#include "platform/NoDestructor.h"
#include "platform/Text.h"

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

}  // namespace

void DebugOutput(std::u16string_view text) {
    Sink& s = CurrentSink();
    MutexLock lock(s.mutex);
    if (s.sink) {
        s.sink(text);
        return;
    }
    static const bool enabled = std::getenv("TORVANE_DEBUG") != nullptr;
    if (enabled) std::fprintf(stderr, "%s\n", ToUtf8(text).c_str());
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
