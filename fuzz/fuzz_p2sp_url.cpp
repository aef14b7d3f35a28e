// P2SP URLs from outside: the stored form, the scheme test that picks the
// refresh query and the link parsing of a task's creation (private links and
// offline-service ids). No crash or over-read; the stored form ends in at most
// one separator and never grows by more than one character; the test answers
// 0 or 1; an id taken from a link is never the all-zero id.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "FuzzEngine.h"
#include "family/p2sp/P2spUrl.h"
#include "platform/text/Text.h"

using namespace ZkTorvane;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    zk::fuzz::StartEngineOrAbort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::u16string url =
        os::FromUtf8(std::string_view(reinterpret_cast<const char*>(data), size));
    const std::u16string stored = NormalizeP2spUrl(url);
    if (stored.size() > url.size() + 1) std::abort();
    if (stored.size() >= 2 && stored.back() == u'/' &&
        (stored[stored.size() - 2] == u'/' || stored[stored.size() - 2] == u'\\'))
        std::abort();
    const int skips = UrlSkipsBlockRefresh(stored);
    if (skips != 0 && skips != 1) std::abort();
    const DecodedP2spUrl decoded = DecodeP2spUrl(stored, 0xFFFFFFFF);
    if (std::optional<OfflineLinkIds> ids = ParseOfflineLinkIds(decoded.text)) {
        if ((ids->cid && ids->cid->IsZero()) || (ids->gcid && ids->gcid->IsZero())) std::abort();
    }
    (void)IsRtspUrl(decoded.text);
    return 0;
}
