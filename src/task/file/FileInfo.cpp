/*
 * Builds a file description and hands out its fields through out parameters. Text and 32-bit
 * getters share one helper each, which keeps the thread check and the out-pointer rule in one
 * place, while the 64-bit size does the same by itself. The fields are const and the getters
 * belong to one thread, so no lock is needed.
 */
#include "task/file/FileInfo.h"

#include "platform/text/BstrOut.h"

namespace ZkTorvane {

os::ComPtr<CFileInfo> CFileInfo::Create(uint64_t size, uint64_t offset, std::u16string path,
                                        std::u16string name, uint32_t primitiveIndex,
                                        uint32_t index) {
    return os::ComObject<CFileInfo>::Create(size, offset, std::move(path), std::move(name),
                                            primitiveIndex, index);
}

CFileInfo::CFileInfo(uint64_t size, uint64_t offset, std::u16string path, std::u16string name,
                     uint32_t primitiveIndex, uint32_t index)
    : m_size(size),
      m_offset(offset),
      m_path(std::move(path)),
      m_name(std::move(name)),
      m_primitiveIndex(primitiveIndex),
      m_index(index) {}

// The caller gets its own copy and must free it; the stored text is never exposed.
HRESULT CFileInfo::GetText(const std::u16string& text, os::BSTR* pText) {
    ZK_ASSERT_THREAD(m_thread);
    return os::CopyToBstrOut(text, pText);
}

HRESULT CFileInfo::GetValue(uint32_t value, uint32_t* pValue) {
    ZK_ASSERT_THREAD(m_thread);
    if (!pValue) return E_INVALIDARG;
    *pValue = value;
    return S_OK;
}

HRESULT CFileInfo::GetPath(os::BSTR* pText) { return GetText(m_path, pText); }
HRESULT CFileInfo::GetName(os::BSTR* pText) { return GetText(m_name, pText); }
// An object made without an index answers 0xFFFFFFFF with S_OK, so callers must compare the value.
HRESULT CFileInfo::GetIndex(uint32_t* pIndex) { return GetValue(m_index, pIndex); }
HRESULT CFileInfo::GetPrimitiveIndex(uint32_t* pIndex) {
    return GetValue(m_primitiveIndex, pIndex);
}

HRESULT CFileInfo::GetSize(uint64_t* pSize) {
    ZK_ASSERT_THREAD(m_thread);
    if (!pSize) return E_INVALIDARG;
    *pSize = m_size;
    return S_OK;
}

}  // namespace ZkTorvane
