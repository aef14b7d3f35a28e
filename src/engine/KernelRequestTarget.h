// What the kernel object takes from its engine requests: each request stores its
// answer here before it calls its caller back. The kernel implements it; the
// requests hold it with a reference. Interface thread.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/com/Com.h"
#include "transfer_engine.h"

namespace ZkTorvane {

// One protected-process flow entry, read from the engine's 524-byte record.
struct CProcessProtectFlowEntry {
    std::u16string name;
    uint32_t value = 0;
};

// The local peer's properties, read from the engine's 30-byte record.
struct CLocalPeerInfo {
    std::array<uint8_t, 16> peerId{};
    uint32_t ipv4 = 0;  // network byte order
    uint16_t firstPort = 0;
    uint16_t secondPort = 0;
    uint32_t value = 0;
    // One byte each in the record.
    uint32_t firstFlag = 0;
    uint32_t secondFlag = 0;
};

struct IKernelRequestTarget : os::IUnknown {
    static constexpr os::IID kIid = os::MakeGuid("5C0B7E21-94D3-4B8A-8E6F-2A71C9D0B4E3");

    // The engine's upload / download byte counters.
    virtual void UpdateUploadDataBytes(uint64_t bytes) = 0;
    virtual void UpdateDownloadDataBytes(uint64_t bytes) = 0;
    // The two default listen ports, in answer order.
    virtual void SetDefaultListenPorts(uint16_t first, uint16_t second) = 0;
    // The three score-and-level words, in answer order.
    virtual void SetScoreAndLevel(uint32_t a, uint32_t b, uint32_t c) = 0;
    // Replaces the protected-process flow list.
    virtual void StoreProcessProtectFlowInfo(std::vector<CProcessProtectFlowEntry> entries) = 0;
    // Replaces the process-protect record list (seven words each, unchanged).
    virtual void StoreProcessProtectRecords(std::vector<te_protect_record> records) = 0;
    // The three words of the firewall speed-limit status.
    virtual void Set3rdSpeedLimitStatus(uint32_t a, uint32_t b, uint32_t c) = 0;
    // The local peer's properties.
    virtual void SetLocalPeerInfo(const CLocalPeerInfo& info) = 0;

protected:
    ~IKernelRequestTarget() = default;
};

}  // namespace ZkTorvane
