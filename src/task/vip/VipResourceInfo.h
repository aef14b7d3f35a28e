// CVipResourceInfo and CVipResourceInfoList: the accelerating servers the
// engine reports for a task (address and port each), built from the engine's
// 26-byte entries. Immutable once made. Interface thread; the last reference
// ends them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/sync/ThreadChecker.h"
#include "task/model/VipInfoInterfaces.h"
#include "transfer_engine.h"

namespace ZkTorvane {

class CVipResourceInfo : public IVipResourceInfo {
public:
    using Interfaces = os::InterfaceMap<IVipResourceInfo>;

    // Null when it cannot be made. Interface thread.
    static os::ComPtr<CVipResourceInfo> Create(std::u16string ip, uint16_t port);

    HRESULT GetIp(os::BSTR* pText) override;
    HRESULT GetPort(uint16_t* pPort) override;

protected:
    CVipResourceInfo(std::u16string ip, uint16_t port) : m_ip(std::move(ip)), m_port(port) {}
    virtual ~CVipResourceInfo() = default;
    CVipResourceInfo(const CVipResourceInfo&) = delete;
    CVipResourceInfo& operator=(const CVipResourceInfo&) = delete;

private:
    const std::u16string m_ip;
    const uint16_t m_port;
    os::ThreadChecker m_thread;  // the interface thread
};

class CVipResourceInfoList : public IVipResourceInfoList {
public:
    using Interfaces = os::InterfaceMap<IVipResourceInfoList>;

    // *ppList = a new list with one info per entry, in order (the address read
    // in the system code page, its length clamped to the 20-byte field); a
    // failed creation stops the filling and the list keeps what was made.
    // E_OUTOFMEMORY when the list cannot be made. Interface thread.
    [[nodiscard]] static HRESULT BuildFromEntries(uint32_t count,
                                                  const te_vip_resource_entry* entries,
                                                  IVipResourceInfoList** ppList);

    HRESULT GetCount(uint32_t* pCount) override;
    HRESULT GetItem(uint32_t index, IVipResourceInfo** ppInfo) override;

protected:
    CVipResourceInfoList() = default;
    virtual ~CVipResourceInfoList() = default;
    CVipResourceInfoList(const CVipResourceInfoList&) = delete;
    CVipResourceInfoList& operator=(const CVipResourceInfoList&) = delete;

private:
    std::vector<os::ComPtr<IVipResourceInfo>> m_items;
    os::ThreadChecker m_thread;  // the interface thread
};

}  // namespace ZkTorvane
