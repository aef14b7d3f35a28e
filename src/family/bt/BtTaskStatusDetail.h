// CBtTaskStatusDetail: the BitTorrent task's status detail: the common figures
// and, in the family words, the resources in use and in total, the connected
// seed and BitTorrent peers, the BitTorrent peers in total and the healthy
// grade. Interface thread; the last reference ends it.
#pragma once

#include <cstdint>

#include "family/bt/BtTaskStatusDetailInterfaces.h"
#include "task/status/TaskStatusDetailT.h"

namespace ZkTorvane {

class CBtTaskStatusDetail : public CTaskStatusDetailT<IBtTaskStatusDetail> {
public:
    // The refresh's BitTorrent change mask B.
    static constexpr uint32_t kUsingResources = 0x1;
    static constexpr uint32_t kTotalResources = 0x2;
    static constexpr uint32_t kConnectedSeeds = 0x4;
    static constexpr uint32_t kConnectedPeers = 0x8;
    static constexpr uint32_t kTotalPeers = 0x10;
    static constexpr uint32_t kHealthyGrade = 0x20;

    HRESULT GetUsingResourceCount(uint32_t* pCount) override { return ReadFamilyWord(0, pCount); }
    HRESULT GetTotalResourceCount(uint32_t* pCount) override { return ReadFamilyWord(1, pCount); }
    HRESULT GetConnectedSeedPeerCount(uint32_t* pCount) override {
        return ReadFamilyWord(2, pCount);
    }
    HRESULT GetConnectedBtPeerCount(uint32_t* pCount) override { return ReadFamilyWord(3, pCount); }
    HRESULT GetTotalBtPeerCount(uint32_t* pCount) override { return ReadFamilyWord(4, pCount); }
    HRESULT GetHealthyGrade(uint32_t* pGrade) override { return ReadFamilyWord(5, pGrade); }
    HRESULT GetP2spTransferingFile(uint32_t** ppIndexes, uint32_t* pCount) override;
    HRESULT ReleaseP2spTransferingFile(uint32_t* indexes) override;

    // The six family figures (in use, total, seeds, peers, peers in total,
    // grade); answers the B mask of those that changed. Interface thread.
    uint32_t SetBtFigures(const uint32_t (&figures)[6]);

protected:
    ~CBtTaskStatusDetail() = default;
};

}  // namespace ZkTorvane
