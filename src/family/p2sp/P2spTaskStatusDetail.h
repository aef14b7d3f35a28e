// CP2spTaskStatusDetail: the P2SP task's status detail, the common figures of
// CTaskStatusDetailT with the origin-resource and id flags (family word 5) and
// the four resource counts (counters 1 to 4). The task makes it on demand and
// is its owner. Interface thread; the last reference ends it.
#pragma once

#include <cstdint>

#include "family/p2sp/P2spTaskStatusDetailInterfaces.h"
#include "task/status/TaskStatusDetailT.h"

namespace ZkTorvane {

// Flag bits, and the P2SP change-mask bits of each field.
constexpr uint32_t kP2spDetailOriginUsed = 0x1;
constexpr uint32_t kP2spDetailOriginSupportsRange = 0x2;
constexpr uint32_t kP2spDetailCidReceived = 0x4;
constexpr uint32_t kP2spDetailGcidReceived = 0x8;
constexpr uint32_t kP2spMaskOriginUsed = 0x1;
constexpr uint32_t kP2spMaskOriginSupportsRange = 0x2;
constexpr uint32_t kP2spMaskUsingResources = 0x4;
constexpr uint32_t kP2spMaskAdditionalResources = 0x8;
constexpr uint32_t kP2spMaskTotalResources = 0x10;
constexpr uint32_t kP2spMaskServerResources = 0x20;
constexpr uint32_t kP2spMaskCidReceived = 0x40;
constexpr uint32_t kP2spMaskGcidReceived = 0x80;

// Bits of the common status-detail mask the refresh sets.
constexpr uint32_t kCommonMaskReceiveSize = 0x1;
constexpr uint32_t kCommonMaskSendSize = 0x2;
constexpr uint32_t kCommonMaskValidReceiveSize = 0x4;
constexpr uint32_t kCommonMaskTotalSendSize = 0x8;
constexpr uint32_t kCommonMaskDownloadSpeed = 0x10;
constexpr uint32_t kCommonMaskUploadSpeed = 0x20;
constexpr uint32_t kCommonMaskResourceSize = 0x40;
constexpr uint32_t kCommonMaskFileCreated = 0x80;
constexpr uint32_t kCommonMaskDownloadingPeriod = 0x200;
constexpr uint32_t kCommonMaskRemainingPeriod = 0x400;

class CP2spTaskStatusDetail : public CTaskStatusDetailT<IP2spTaskStatusDetail> {
public:
    // A new detail with one reference: E_OUTOFMEMORY when it cannot be made.
    [[nodiscard]] static HRESULT Create(os::ComPtr<CP2spTaskStatusDetail>* ppDetail);

    // IP2spTaskStatusDetail. Interface thread.
    HRESULT IsOriginResourceUsed() override {
        return IsFamilyFlagSet(kFlagWord, kP2spDetailOriginUsed);
    }
    HRESULT IsOriginResourceSupportRange() override {
        return IsFamilyFlagSet(kFlagWord, kP2spDetailOriginSupportsRange);
    }
    HRESULT GetUsingResourceCount(uint32_t* pCount) override { return ReadFamilyWord(0, pCount); }
    HRESULT GetAdditionalResourceCount(uint32_t* pCount) override {
        return ReadFamilyWord(1, pCount);
    }
    HRESULT GetTotalResourceCount(uint32_t* pCount) override { return ReadFamilyWord(2, pCount); }
    HRESULT GetServerResourceCount(uint32_t* pCount) override { return ReadFamilyWord(3, pCount); }
    HRESULT IsCidReceived() override { return IsFamilyFlagSet(kFlagWord, kP2spDetailCidReceived); }
    HRESULT IsGcidReceived() override {
        return IsFamilyFlagSet(kFlagWord, kP2spDetailGcidReceived);
    }

    // Set-if-changed: 1 when the flag (a kP2spDetail... bit) changed. Interface thread.
    int SetFlag(uint32_t flag, bool on) { return SetFamilyFlag(kFlagWord, flag, on); }

protected:
    CP2spTaskStatusDetail() = default;
    ~CP2spTaskStatusDetail() = default;

private:
    static constexpr uint32_t kFlagWord = 5;
};

}  // namespace ZkTorvane
