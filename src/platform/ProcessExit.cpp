/*
 * Ends the process through _exit, keeping the code's low byte: 259 becomes 3.
 */
#include "platform/ProcessExit.h"

#include <unistd.h>

namespace os {

void EndProcessNow(int code) { ::_exit(code & 0xFF); }

}  // namespace os
