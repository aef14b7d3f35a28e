// The checks of texts that go into the engine's requests as they are: a
// cookie and the extra request headers of a task. A line break inside either
// would start a header of the caller's choosing, or end the headers early.
// Any thread.
#pragma once

#include <string_view>

namespace ZkTorvane {

// True when the cookie text holds no CR and no LF.
bool IsCookieText(std::u16string_view text);

// True when the text is empty or "Name: value" lines joined by CRLF: each name
// an HTTP token (letters, digits and !#$%&'*+-.^_`|~), each value free of CR
// and LF, no empty line and no line break but the joining CRLFs (a folded
// line, which starts with a space, has no name).
bool IsRequestHeaderText(std::u16string_view text);

}  // namespace ZkTorvane
