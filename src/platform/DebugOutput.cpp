#include "platform/DebugOutput.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "platform/Text.h"

namespace os {
namespace {
std::mutex g_sinkMutex;
DebugSink g_sink;  // guarded by g_sinkMutex
}  // namespace

void DebugOutput(std::u16string_view text) {
    std::lock_guard lock(g_sinkMutex);
    if (g_sink) {
        g_sink(text);
        return;
    }
    static const bool enabled = std::getenv("TORVANE_DEBUG") != nullptr;
    if (enabled) std::fprintf(stderr, "%s\n", ToUtf8(text).c_str());
}

void DebugOutput(std::string_view utf8Text) { DebugOutput(FromUtf8(utf8Text)); }

DebugSink SetDebugSink(DebugSink sink) {
    std::lock_guard lock(g_sinkMutex);
    DebugSink old = std::move(g_sink);
    g_sink = std::move(sink);
    return old;
}

}  // namespace os
