/*
 * Copies an engine link record into an object that owns its data, so the getters never touch the
 * record again.
 */
#include "family/emule/Ed2kUrlInfo.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "platform/text/BstrOut.h"

namespace ZkTorvane {

HRESULT CEd2kUrlInfo::CreateFromRecord(const te_ed2k_url_record& record, IEd2kUrlInfo** ppInfo) {
    // A non-null *ppInfo is refused because overwriting it would lose the reference it holds.
    if (!ppInfo || *ppInfo) return E_INVALIDARG;
    os::ComPtr<CEd2kUrlInfo> info = os::ComObject<CEd2kUrlInfo>::Create();
    if (!info) return E_FAIL;
    // The record is packed: copy its fields out rather than point into them.
    te_char name[std::size(te_ed2k_url_record{}.file_name)];
    std::memcpy(name,
                reinterpret_cast<const uint8_t*>(&record) + offsetof(te_ed2k_url_record, file_name),
                sizeof name);
    // With no NUL in the field, find returns its end and the whole field becomes the name.
    info->m_fileName.assign(name, std::find(std::begin(name), std::end(name), u'\0'));
    // Reads from the start of the record, so the size must stay its first field.
    std::memcpy(&info->m_fileSize, &record, sizeof info->m_fileSize);
    std::memcpy(info->m_fileHash.data(), record.file_hash, info->m_fileHash.size());
    *ppInfo = info.Detach();
    return S_OK;
}

HRESULT CEd2kUrlInfo::GetFileName(os::BSTR* pText) {
    ZK_ASSERT_THREAD(m_thread);
    return os::CopyToBstrOut(m_fileName, pText);
}

HRESULT CEd2kUrlInfo::GetFileSize(uint64_t* pSize) {
    ZK_ASSERT_THREAD(m_thread);
    if (!pSize) return E_INVALIDARG;
    *pSize = m_fileSize;
    return S_OK;
}

HRESULT CEd2kUrlInfo::GetFileHash(uint8_t* pHash) {
    ZK_ASSERT_THREAD(m_thread);
    if (!pHash) return E_INVALIDARG;
    // The caller's buffer must hold 16 bytes; no length is passed to check it.
    std::memcpy(pHash, m_fileHash.data(), m_fileHash.size());
    return S_OK;
}

}  // namespace ZkTorvane
