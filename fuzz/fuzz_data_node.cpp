// Bytes loaded into a data node (the stored UserData column): decoding refuses
// garbage with its code and never crashes or over-reads; what loads is in the
// one canonical form, so saving it gives back the same bytes.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "NodeCodec.h"

using namespace zk_data;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (!data) return 0;
    os::ComPtr<CDataNode> node;
    const HRESULT hr = DecodeTree(data, size, &node);
    if (FAILED(hr)) {
        if ((static_cast<uint32_t>(hr) & 0xFFFFF000u) != 0x8004A000u) std::abort();
        return 0;
    }
    std::string saved;
    const bool withChildren = size > 5 && (data[5] & 1) != 0;
    if (FAILED(EncodeTree(*node, withChildren, &saved))) std::abort();
    if (saved != std::string(reinterpret_cast<const char*>(data), size)) std::abort();

    // Through the node's own interface as the kernel calls it.
    os::ComPtr<CDataNode> target = CDataNode::Create();
    uint32_t count = static_cast<uint32_t>(size);
    if (FAILED(target->LoadFromBytes(data, &count)) || !target->TreeEquals(*node)) std::abort();
    return 0;
}
