// CResourceStatusDetail: one member resource of an engine task as the engine last
// reported it. The task file operator keeps one per member-resource record and
// refills it on every answer. Interface thread; the last reference ends it.
#pragma once

#include <cstdint>
#include <string>

#include "platform/sync/ThreadChecker.h"
#include "task/verify/ResourceStatusDetailInterfaces.h"
#include "transfer_engine.h"

namespace ZkTorvane {

class CResourceStatusDetail : public IResourceStatusDetail {
public:
    using Interfaces = os::InterfaceMap<IResourceStatusDetail>;

    // *ppDetail = a new detail (numbers 0, texts empty) with one reference;
    // E_OUTOFMEMORY when it cannot be made. Interface thread.
    [[nodiscard]] static HRESULT Create(os::ComPtr<CResourceStatusDetail>* ppDetail);

    HRESULT GetResourceType(uint32_t* pType) override;
    HRESULT GetStatus(uint32_t* pStatus) override;
    HRESULT GetResourceId(os::BSTR* pId) override;
    HRESULT GetReceiveSize(uint64_t* pSize) override;
    HRESULT GetConnectionCount(uint32_t* pCount) override;
    HRESULT GetRedirectResourceId(os::BSTR* pId) override;
    HRESULT GetErrorCode(uint32_t* pCode) override;
    HRESULT GetTickTime(uint32_t* pTick) override;

    // Replaces every field from one engine record; the ANSI ids are read up to
    // their fields' 1024 bytes whatever length the engine claims. Interface thread.
    void FillFromRecord(const te_member_resource_record& record);

protected:
    CResourceStatusDetail() = default;
    ~CResourceStatusDetail() = default;
    CResourceStatusDetail(const CResourceStatusDetail&) = delete;
    CResourceStatusDetail& operator=(const CResourceStatusDetail&) = delete;

private:
    HRESULT GetValue(uint32_t value, uint32_t* pValue);

    uint32_t m_resourceType = 0;
    uint32_t m_errorCode = 0;
    uint32_t m_tickTime = 0;
    uint32_t m_connectionCount = 0;
    uint32_t m_status = 0;
    uint64_t m_receivedSize = 0;
    std::u16string m_resourceId;
    std::u16string m_redirectResourceId;
    os::ThreadChecker m_thread;  // the interface thread
};

}  // namespace ZkTorvane
