// Engine file-list entries as the BitTorrent remover checks them: any folder and
// name either is refused or joins to a canonical path strictly inside the data
// folder, with no ".." component.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "task/remove/RemovalPath.h"

using namespace ZkTorvane;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::u16string text(size / 2, u'\0');
    for (size_t i = 0; i < text.size(); ++i) text[i] = char16_t(data[2 * i] | data[2 * i + 1] << 8);
    const size_t split = text.find(u'|');
    const std::u16string folder = split == std::u16string::npos ? text : text.substr(0, split);
    const std::u16string name = split == std::u16string::npos ? u"" : text.substr(split + 1);
    static const std::u16string kData = u"/data/save/T";
    if (!IsSafeRelativeName(name)) return 0;
    const auto path = PathInsideFolder(kData, JoinRemovalPath(folder, name));
    if (!path) return 0;
    if (path->compare(0, kData.size() + 1, kData + u"/") != 0) std::abort();
    if (path->find(u"/../") != std::u16string::npos || path->ends_with(u"/..")) std::abort();
    return 0;
}
