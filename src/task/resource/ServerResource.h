// Server sources a script adds to a file's engine task: COfflineServerResource
// (a server of the offline-download service, sent with the full 6690-byte VIP
// server record) and CVipServerResource (an accelerating server, sent as URL,
// reference URL, cookie and resource type). Both are listed by the engine under
// their URL. Interface thread; see CSourceResourceT for ownership.
#pragma once

#include <cstdint>
#include <string>

#include "platform/com/Com.h"
#include "task/resource/SourceResource.h"
#include "task/vip/VipServerInfo.h"

namespace ZkTorvane {

class CServerResource : public CSourceResourceT<CVipServerInfo> {
public:
    // Copies source (CVipServerInfo::CopyFrom) and keeps the URL as the engine
    // lists it. Interface thread.
    void Fill(IVipServerInfo* source);
    uint32_t GetType() const override { return StoredResourceType(); }
    // remove_server_resource_ex_u of the URL and type.
    void TakeBack(int32_t engineTask, uint32_t fileIndex) override;

protected:
    CServerResource() = default;
    ~CServerResource() override = default;
    bool IsListed(const CResourceEntryTable& entries) const override;

private:
    // The URL in code page 936, as the engine's member records carry it.
    std::string m_memberId;
};

class COfflineServerResource : public CServerResource {
public:
    // Null when it cannot be made. Interface thread.
    static os::ComPtr<COfflineServerResource> Create();

protected:
    COfflineServerResource() = default;
    ~COfflineServerResource() override = default;
    // submit_add_server_resource_extendable_u_opt with the record, wiped afterwards
    // (it holds the cookie).
    int32_t SubmitTo(int32_t engineTask, uint32_t fileIndex, te_handle* handle) override;
};

class CVipServerResource : public CServerResource {
public:
    // Null when it cannot be made. Interface thread.
    static os::ComPtr<CVipServerResource> Create();

protected:
    CVipServerResource() = default;
    ~CVipServerResource() override = default;
    // submit_add_server_resource_ex_u_opt; a text never set goes as (null, 0).
    int32_t SubmitTo(int32_t engineTask, uint32_t fileIndex, te_handle* handle) override;
};

}  // namespace ZkTorvane
