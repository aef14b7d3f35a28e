// CBtSeedFileInfo: what a torrent parse yields (info hash, title, file list,
// tracker URLs), built once from the engine's seed-file record and immutable
// after. Interface thread; the last reference ends it.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "family/bt/torrent/BtSeedFileInterfaces.h"
#include "platform/sync/ThreadChecker.h"
#include "transfer_engine.h"

namespace ZkTorvane {

class CBtSeedFileInfo : public IBtSeedFileInfo {
public:
    using Interfaces = os::InterfaceMap<IBtSeedFileInfo>;

    // The most trackers a record is read with, as many as the engine hands out.
    // The record carries no length to check its arrays against; its offsets are
    // 32 bits, so an array that would end past 4 GiB is no array of the block.
    static constexpr uint32_t kMaxTrackerCount = 1024;

    // A new info from the record, whose arrays follow it in the same block at their
    // byte offsets. The record is outside data: more trackers than the cap, more
    // files than a torrent may have (TE_MAX_TORRENT_FILES, which also bounds the
    // memory of the file list), arrays
    // that would start inside the header, at offset 0 with a count or end past
    // 32-bit offsets, and file lists that cannot be built are E_FAIL; titles and
    // URLs are cut to their fields. E_INVALIDARG for null arguments. Interface
    // thread.
    [[nodiscard]] static HRESULT CreateFromRecord(const te_seed_file_info* record,
                                                  os::ComPtr<CBtSeedFileInfo>* pInfo);

    HRESULT GetInfoId(uint8_t* pId) override;
    HRESULT GetTitle(os::BSTR* pText) override;
    HRESULT GetFileList(IFileInfoList** ppList) override;
    HRESULT GetTrackerCount(uint32_t* pCount) override;
    HRESULT GetTrackerUrl(uint32_t index, os::BSTR* pText) override;

protected:
    CBtSeedFileInfo() = default;
    virtual ~CBtSeedFileInfo() = default;
    CBtSeedFileInfo(const CBtSeedFileInfo&) = delete;
    CBtSeedFileInfo& operator=(const CBtSeedFileInfo&) = delete;

private:
    std::array<uint8_t, 20> m_infoId{};
    std::u16string m_title;
    os::ComPtr<IFileInfoList> m_fileList;
    std::vector<std::u16string> m_trackerUrls;
    os::ThreadChecker m_thread;  // the interface thread
};

}  // namespace ZkTorvane
