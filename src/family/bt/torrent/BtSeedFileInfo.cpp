/*
 * Turns the engine's flat seed-file record into an object with its own copies. CreateFromRecord
 * checks the counts and offsets before it reads an array, fills a new object, and hands it out
 * only when every step has worked. The getters then serve that object on the interface thread, so
 * the parse job can give the record back right after creation.
 */
#include "family/bt/torrent/BtSeedFileInfo.h"

#include <algorithm>
#include <cstring>

#include "platform/text/BstrOut.h"
#include "task/file/FileInfoList.h"

namespace ZkTorvane {
namespace {

constexpr uint32_t kTextField = 1024;  // characters of the title and of a tracker URL

// The array of count entries of entrySize bytes at offset; null when a count is
// given without a place for it that lies past the header and ends within the
// reach of 32-bit offsets.
const uint8_t* ArrayAt(const te_seed_file_info* record, uint32_t offset, uint32_t count,
                       size_t entrySize) {
    if (count == 0) return nullptr;
    if (offset < sizeof(te_seed_file_info)) return nullptr;
    // The sum is formed in 64 bits so that it cannot wrap. Offset 4294967040 with one 512-byte
    // entry gives 4294967552, above UINT32_MAX, and is refused; in 32 bits it would come out as
    // 256.
    if (uint64_t(offset) + uint64_t(count) * entrySize > UINT32_MAX) return nullptr;
    return reinterpret_cast<const uint8_t*>(record) + offset;
}

}  // namespace

HRESULT CBtSeedFileInfo::CreateFromRecord(const te_seed_file_info* record,
                                          os::ComPtr<CBtSeedFileInfo>* pInfo) {
    if (!record || !pInfo) return E_INVALIDARG;
    // Comes before the reserve and the loops below, so a count from the record cannot size them
    // beyond the caps.
    if (record->tracker_count > kMaxTrackerCount || record->file_count > TE_MAX_TORRENT_FILES)
        return E_FAIL;
    const uint8_t* files =
        ArrayAt(record, record->file_offset, record->file_count, sizeof(te_file_record));
    const uint8_t* trackers =
        ArrayAt(record, record->tracker_offset, record->tracker_count, sizeof(te_tracker_record));
    // ArrayAt gives null for an empty array as well as for a bad one; the count tells them apart.
    if ((record->file_count && !files) || (record->tracker_count && !trackers)) return E_FAIL;

    os::ComPtr<CBtSeedFileInfo> info = os::ComObject<CBtSeedFileInfo>::Create();
    if (!info) return E_FAIL;
    std::memcpy(info->m_infoId.data(), record->info_hash, info->m_infoId.size());
    info->m_trackerUrls.reserve(record->tracker_count);
    for (uint32_t i = 0; i < record->tracker_count; ++i) {
        te_tracker_record tracker;
        // Copied to a local because the offset comes from the record and need not be aligned for
        // the struct.
        std::memcpy(&tracker, trackers + size_t(i) * sizeof tracker, sizeof tracker);
        // A length of 5000 is cut to 1024, the size of the field.
        info->m_trackerUrls.emplace_back(tracker.url, std::min(tracker.length, kTextField));
    }
    HRESULT hr = BuildFileInfoList(reinterpret_cast<const te_file_record*>(files),
                                   record->file_count, info->m_fileList.Put());
    if (FAILED(hr)) return E_FAIL;
    te_char title[kTextField];
    std::memcpy(title,
                reinterpret_cast<const uint8_t*>(record) + offsetof(te_seed_file_info, title),
                sizeof title);
    info->m_title.assign(title, std::min(record->title_length, kTextField));
    *pInfo = std::move(info);
    return S_OK;
}

HRESULT CBtSeedFileInfo::GetInfoId(uint8_t* pId) {
    ZK_ASSERT_THREAD(m_thread);
    if (!pId) return E_INVALIDARG;
    std::memcpy(pId, m_infoId.data(), m_infoId.size());
    return S_OK;
}

HRESULT CBtSeedFileInfo::GetTitle(os::BSTR* pText) {
    ZK_ASSERT_THREAD(m_thread);
    return os::CopyToBstrOut(m_title, pText);
}

HRESULT CBtSeedFileInfo::GetFileList(IFileInfoList** ppList) {
    ZK_ASSERT_THREAD(m_thread);
    if (!ppList || *ppList) return E_INVALIDARG;
    if (!m_fileList) return E_FAIL;
    // The extra reference goes to the caller; m_fileList keeps its own.
    os::ComPtr<IFileInfoList> list = m_fileList;
    *ppList = list.Detach();
    return S_OK;
}

HRESULT CBtSeedFileInfo::GetTrackerCount(uint32_t* pCount) {
    ZK_ASSERT_THREAD(m_thread);
    if (!pCount) return E_INVALIDARG;
    *pCount = static_cast<uint32_t>(m_trackerUrls.size());
    return S_OK;
}

HRESULT CBtSeedFileInfo::GetTrackerUrl(uint32_t index, os::BSTR* pText) {
    ZK_ASSERT_THREAD(m_thread);
    if (index >= m_trackerUrls.size()) return E_INVALIDARG;
    return os::CopyToBstrOut(m_trackerUrls[index], pText);
}

}  // namespace ZkTorvane
