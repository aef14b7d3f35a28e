// CVipPeerInfo: a VIP peer source (16-byte peer id, address, ports and
// classification values, optionally a remote task id and an upload resource
// type with its authentication) a script fills and the file operator copies.
// Interface thread; the last reference ends it. The authentication is wiped
// when the object goes.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "platform/sync/ThreadChecker.h"
#include "task/model/VipInfoInterfaces.h"

namespace ZkTorvane {

class CVipPeerInfo : public IVipPeerInfoSetting,
                     public IVipPeerInfo2,
                     public IVipPeerInfoSetting3,
                     public IVipPeerInfoSetting4 {
public:
    using Interfaces =
        os::InterfaceMap<IVipPeerInfoSetting, os::Via<IVipPeerInfo, IVipPeerInfoSetting>,
                         IVipPeerInfo2, IVipPeerInfoSetting3, IVipPeerInfoSetting4,
                         os::Via<IVipPeerInfo4, IVipPeerInfoSetting4>>;
    static constexpr size_t kPeerIdSize = 16;

    // Null when it cannot be made. Interface thread.
    static os::ComPtr<CVipPeerInfo> Create();

    HRESULT GetPeerId(uint8_t* pId) override;
    HRESULT GetIp(os::BSTR* pText) override;
    HRESULT GetTcpPort(uint16_t* pPort) override;
    HRESULT GetUdpPort(uint16_t* pPort) override;
    HRESULT GetAbility(uint32_t* pValue) override;
    HRESULT GetResourceOrigin(uint32_t* pValue) override;
    HRESULT GetResourceType(uint32_t* pValue) override;
    HRESULT GetResourceLevel(uint32_t* pValue) override;
    HRESULT GetResourceProirity(uint32_t* pValue) override;
    HRESULT SetPeerId(const uint8_t* id) override;
    HRESULT SetIp(const char16_t* text) override;
    HRESULT SetTcpPort(uint16_t port) override;
    HRESULT SetUdpPort(uint16_t port) override;
    HRESULT SetAbility(uint32_t value) override;
    HRESULT SetResourceOrigin(uint32_t value) override;
    HRESULT SetResourceType(uint32_t value) override;
    HRESULT SetResourceLevel(uint32_t value) override;
    HRESULT SetResourceProirity(uint32_t value) override;
    HRESULT GetRemoteTaskId(uint64_t* pId) override;
    HRESULT SetRemoteTaskId(uint64_t id) override;
    HRESULT GetUploadResourceTypeAndAuthentication(uint32_t* pType,
                                                   os::BSTR* pAuthentication) override;
    HRESULT SetUploadResourceTypeAndAuthentication(uint32_t type,
                                                   const char16_t* authentication) override;

    // Takes every value source answers; the remote task id and the upload pair
    // only when source answers them (their flag is cleared otherwise).
    // Interface thread.
    void CopyFrom(IVipPeerInfo* source);
    // The same object, or the same held peer id, resource type, IP and TCP port.
    // Interface thread.
    bool IsSamePeer(const CVipPeerInfo& other) const;
    // A peer id is held and equals id (16 bytes). Interface thread.
    bool HasPeerId(const uint8_t* id) const;

protected:
    CVipPeerInfo() = default;
    virtual ~CVipPeerInfo();
    CVipPeerInfo(const CVipPeerInfo&) = delete;
    CVipPeerInfo& operator=(const CVipPeerInfo&) = delete;

    static constexpr uint32_t kRemoteTaskIdSet = 0x1;
    static constexpr uint32_t kUploadSet = 0x2;

private:
    template <class T>
    HRESULT GetNumber(T value, T* pValue);
    template <class T>
    HRESULT SetNumber(T value, T* field);
    void WipeAuthentication();

protected:
    // The fields, read by the peer resource that hands them to the engine.
    bool m_hasPeerId = false;
    std::array<uint8_t, kPeerIdSize> m_peerId{};
    std::u16string m_ip;
    uint16_t m_tcpPort = 0;
    uint16_t m_udpPort = 0;
    uint32_t m_ability = 0;
    uint32_t m_resourceOrigin = 0;
    uint32_t m_resourceType = 0;
    uint32_t m_resourceLevel = 0;
    uint32_t m_resourcePriority = 0;
    uint32_t m_uploadResourceType = 0;
    uint64_t m_remoteTaskId = 0;
    std::u16string m_authentication;
    uint32_t m_flags = 0;
    os::ThreadChecker m_thread;  // the interface thread
};

}  // namespace ZkTorvane
