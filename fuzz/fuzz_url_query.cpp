// URLs from outside through the query parser: no crash, and a true answer always
// comes with a 20-byte CID and GCID.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "foundation/links/UrlQuery.h"
#include "platform/text/Text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ZkTorvane::CUrlQueryParser parser(
        os::FromUtf8(std::string(reinterpret_cast<const char*>(data), size)));
    if (parser.Parse() && (parser.GetCid().size() != 20 || parser.GetGcid().size() != 20))
        std::abort();
    return 0;
}
