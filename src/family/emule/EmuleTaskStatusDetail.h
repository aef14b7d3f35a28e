// CEmuleTaskStatusDetail: the eD2k task's transfer figures for the scripts, the
// common status detail with the peer counts, the P2SP download speed and the
// CID/GCID-received flags in its family words. The eD2k refresh fills it.
// Interface thread; the last reference ends it.
#pragma once

#include <cstdint>

#include "family/emule/EmuleTaskStatusDetailInterfaces.h"
#include "task/status/TaskStatusDetailT.h"

namespace ZkTorvane {

// The eD2k change mask of StatusDetailChanged.
constexpr uint32_t kEmuleDetailTotalPeers = 0x1;
constexpr uint32_t kEmuleDetailConnectedPeers = 0x2;
constexpr uint32_t kEmuleDetailConnectedSeeds = 0x4;
constexpr uint32_t kEmuleDetailTransferringPeers = 0x8;
constexpr uint32_t kEmuleDetailP2spSpeed = 0x10;
constexpr uint32_t kEmuleDetailCidReceived = 0x40;
constexpr uint32_t kEmuleDetailGcidReceived = 0x80;

class CEmuleTaskStatusDetail : public CTaskStatusDetailT<IEmuleTaskStatusDetail> {
public:
    // Flag word (family word 5).
    static constexpr uint32_t kCidReceived = 0x1;
    static constexpr uint32_t kGcidReceived = 0x2;

    HRESULT GetTotalPeerCount(uint32_t* p) override { return ReadFamilyWord(kTotalPeers, p); }
    HRESULT GetConnectedPeerCount(uint32_t* p) override {
        return ReadFamilyWord(kConnectedPeers, p);
    }
    HRESULT GetConnectedSeedPeerCount(uint32_t* p) override {
        return ReadFamilyWord(kConnectedSeeds, p);
    }
    HRESULT GetTransferingPeerCount(uint32_t* p) override {
        return ReadFamilyWord(kTransferringPeers, p);
    }
    HRESULT GetP2spDownloadSpeed(uint32_t* p) override { return ReadFamilyWord(kP2spSpeed, p); }
    HRESULT IsCidReceived() override { return IsFamilyFlagSet(kFlags, kCidReceived); }
    HRESULT IsGcidReceived() override { return IsFamilyFlagSet(kFlags, kGcidReceived); }
    // The views sort and group by the total peer count.
    HRESULT GetTotalResourceCount(uint32_t* p) override { return GetTotalPeerCount(p); }

    // Set-if-changed: 1 when the value changed. Interface thread.
    int SetTotalPeerCount(uint32_t v) { return SetFamilyWord(kTotalPeers, v); }
    int SetConnectedPeerCount(uint32_t v) { return SetFamilyWord(kConnectedPeers, v); }
    int SetConnectedSeedPeerCount(uint32_t v) { return SetFamilyWord(kConnectedSeeds, v); }
    int SetTransferingPeerCount(uint32_t v) { return SetFamilyWord(kTransferringPeers, v); }
    int SetP2spDownloadSpeed(uint32_t v) { return SetFamilyWord(kP2spSpeed, v); }
    int SetCidReceived(bool on) { return SetFamilyFlag(kFlags, kCidReceived, on); }
    int SetGcidReceived(bool on) { return SetFamilyFlag(kFlags, kGcidReceived, on); }

private:
    static constexpr uint32_t kTotalPeers = 0;
    static constexpr uint32_t kConnectedPeers = 1;
    static constexpr uint32_t kConnectedSeeds = 2;
    static constexpr uint32_t kTransferringPeers = 3;
    static constexpr uint32_t kP2spSpeed = 4;
    static constexpr uint32_t kFlags = 5;
};

}  // namespace ZkTorvane
