// The debugger output: silent by default, stderr when TORVANE_DEBUG is set, and
// capturable by tests. Secrets never go here.
#pragma once

#include <functional>
#include <string_view>

namespace os {

void DebugOutput(std::u16string_view text);
void DebugOutput(std::string_view utf8Text);
// Whether DebugOutput goes anywhere (a sink, or TORVANE_DEBUG): lines built on
// every pass are built only then. Any thread.
bool IsDebugOutputOn();

// Replaces the sink (null restores the default); answers the previous one. Any thread.
using DebugSink = std::function<void(std::u16string_view)>;
DebugSink SetDebugSink(DebugSink sink);

}  // namespace os
