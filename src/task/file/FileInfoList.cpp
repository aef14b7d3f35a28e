/*
 * Keeps an ordered list of file descriptions and builds one from engine records. The builder walks
 * the records once with two counters: the offset grows by every record's size, skipped or not,
 * while the list index grows only for files that are kept. The list is handed over at the very
 * end, so a failure midway leaves the caller's pointer null.
 */
#include "task/file/FileInfoList.h"

#include <algorithm>
#include <new>
#include <string_view>

#include "platform/text/Text.h"
#include "task/file/FileInfo.h"

namespace ZkTorvane {
namespace {

constexpr uint32_t kRecordTextCapacity = 1024;

// Clamps before the view is made, so a claimed length of 5000 reads 1024 characters.
std::u16string_view RecordText(const te_char* text, uint32_t length) {
    return {text, std::min(length, kRecordTextCapacity)};
}

// Files a torrent carries that are no content of its own.
bool IsSkippedName(std::u16string_view name) {
    // The text has 17 characters but 16 are compared, so "_____PADDING_FILx" is skipped as well.
    constexpr std::u16string_view kPadding = u"_____padding_file";
    constexpr size_t kPaddingPrefix = 16;
    if (name.size() >= kPaddingPrefix &&
        os::EqualsIgnoreCaseAscii(name.substr(0, kPaddingPrefix),
                                  kPadding.substr(0, kPaddingPrefix))) {
        return true;
    }
    return os::EqualsIgnoreCaseAscii(name, u"thumbs.db");
}

}  // namespace

os::ComPtr<CFileInfoList> CFileInfoList::Create() { return os::ComObject<CFileInfoList>::Create(); }

HRESULT CFileInfoList::GetCount(uint32_t* pCount) {
    ZK_ASSERT_THREAD(m_thread);
    if (!pCount) return E_INVALIDARG;
    *pCount = static_cast<uint32_t>(m_items.size());
    return S_OK;
}

HRESULT CFileInfoList::GetItem(uint32_t index, IFileInfo** ppInfo) {
    ZK_ASSERT_THREAD(m_thread);
    // An occupied pointer is refused because overwriting it would lose the reference it holds.
    if (!ppInfo || *ppInfo || index >= m_items.size()) return E_INVALIDARG;
    // The copy takes a reference of its own and Detach passes it to the caller, who must release
    // it.
    os::ComPtr<IFileInfo> item = m_items[index];
    *ppInfo = item.Detach();
    return S_OK;
}

bool CFileInfoList::Append(os::ComPtr<IFileInfo> info) {
    ZK_ASSERT_THREAD(m_thread);
    try {
        // A failed push_back leaves the list as it was.
        m_items.push_back(std::move(info));
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

HRESULT BuildFileInfoList(const te_file_record* records, uint32_t count, IFileInfoList** ppList) {
    // Refuses when exactly one of records and count is absent; null with 0 goes on and yields an
    // empty list.
    if ((records == nullptr) != (count == 0) || !ppList || *ppList) return E_INVALIDARG;
    os::ComPtr<CFileInfoList> list = CFileInfoList::Create();
    if (!list) return E_FAIL;
    uint64_t offset = 0;
    uint32_t appended = 0;
    for (uint32_t i = 0; i < count; ++i) {
        const te_file_record& record = records[i];
        const uint64_t size = record.size;
        const std::u16string_view name = RecordText(record.name, record.name_length);
        if (!IsSkippedName(name)) {
            os::ComPtr<CFileInfo> info = CFileInfo::Create(
                size, offset, std::u16string(RecordText(record.path, record.path_length)),
                std::u16string(name), i, appended);
            if (!info || !list->Append(os::ComPtr<IFileInfo>(info.Get()))) return E_FAIL;
            ++appended;
        }
        // Sizes come from the torrent: a sum beyond 64 bits describes no real list.
        if (size > UINT64_MAX - offset) return E_FAIL;
        // Also reached for skipped records: sizes 10, 20 and 40 give the fourth record offset 70,
        // even if the first and third were left out.
        offset += size;
    }
    *ppList = list.Detach();
    return S_OK;
}

}  // namespace ZkTorvane
