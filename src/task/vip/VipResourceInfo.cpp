/*
 * Turns the engine's array of server entries into a list object whose items each hold one address
 * and port. BuildFromEntries does all the filling before it hands the list out; afterwards the
 * getters only read, and GetItem gives the caller a reference of its own.
 */
#include "task/vip/VipResourceInfo.h"

#include <algorithm>
#include <optional>
#include <string_view>

#include "foundation/KernelResults.h"
#include "platform/text/BstrOut.h"
#include "platform/text/Text.h"

namespace ZkTorvane {

os::ComPtr<CVipResourceInfo> CVipResourceInfo::Create(std::u16string ip, uint16_t port) {
    return os::ComObject<CVipResourceInfo>::Create(std::move(ip), port);
}

HRESULT CVipResourceInfo::GetIp(os::BSTR* pText) {
    ZK_ASSERT_THREAD(m_thread);
    return os::CopyToBstrOut(m_ip, pText);
}

HRESULT CVipResourceInfo::GetPort(uint16_t* pPort) {
    ZK_ASSERT_THREAD(m_thread);
    if (!pPort) return E_INVALIDARG;
    *pPort = m_port;
    return S_OK;
}

HRESULT CVipResourceInfoList::BuildFromEntries(uint32_t count, const te_vip_resource_entry* entries,
                                               IVipResourceInfoList** ppList) {
    os::ComPtr<CVipResourceInfoList> list = os::ComObject<CVipResourceInfoList>::Create();
    if (!list) return E_OUTOFMEMORY;
    // A null entries pointer skips the loop, so the caller gets an empty list and S_OK even if
    // count is not 0.
    for (uint32_t i = 0; entries && i < count; ++i) {
        const te_vip_resource_entry& entry = entries[i];
        // The length comes from the engine and may exceed the field: 7 stays 7, while 5000 becomes
        // 20. It also replaces a terminator, which a full field does not have.
        const size_t length = std::min<size_t>(entry.ip_length, sizeof(entry.ip));
        std::optional<std::u16string> ip =
            os::FromCodePage(os::kCpAcp, std::string_view(entry.ip, length));
        // An address that cannot be converted becomes empty instead of being skipped, so item i
        // still stands for entry i.
        os::ComPtr<CVipResourceInfo> info =
            CVipResourceInfo::Create(ip.value_or(std::u16string()), entry.port);
        if (!info) break;
        list->m_items.emplace_back(info.Get());
    }
    *ppList = list.Detach();
    return S_OK;
}

HRESULT CVipResourceInfoList::GetCount(uint32_t* pCount) {
    ZK_ASSERT_THREAD(m_thread);
    if (!pCount) return E_INVALIDARG;
    *pCount = static_cast<uint32_t>(m_items.size());
    return S_OK;
}

HRESULT CVipResourceInfoList::GetItem(uint32_t index, IVipResourceInfo** ppInfo) {
    ZK_ASSERT_THREAD(m_thread);
    if (!ppInfo || *ppInfo) return E_INVALIDARG;
    // Valid indexes end at size - 1: with 2 items, index 2 is refused and the output stays null.
    if (index >= m_items.size()) return kIndexOutOfRange;
    *ppInfo = os::ComPtr<IVipResourceInfo>(m_items[index]).Detach();
    return S_OK;
}

}  // namespace ZkTorvane
