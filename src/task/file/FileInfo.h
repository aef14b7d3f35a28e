// CFileInfo: one described file, made by the file-existence checker and by
// BuildFileInfoList; immutable once made. Interface thread; the last reference
// ends it.
#pragma once

#include <cstdint>
#include <string>

#include "platform/sync/ThreadChecker.h"
#include "task/file/FileInfoInterfaces.h"

namespace ZkTorvane {

constexpr uint32_t kNoFileIndex = 0xFFFFFFFF;

class CFileInfo : public IFileInfo, public IFileInfoIndex {
public:
    using Interfaces = os::InterfaceMap<IFileInfo, IFileInfoIndex>;

    // Null when the object cannot be made. Interface thread.
    static os::ComPtr<CFileInfo> Create(uint64_t size, uint64_t offset, std::u16string path,
                                        std::u16string name, uint32_t primitiveIndex = kNoFileIndex,
                                        uint32_t index = kNoFileIndex);

    HRESULT GetPath(os::BSTR* pText) override;
    HRESULT GetName(os::BSTR* pText) override;
    HRESULT GetSize(uint64_t* pSize) override;
    HRESULT GetIndex(uint32_t* pIndex) override;
    HRESULT GetPrimitiveIndex(uint32_t* pIndex) override;
    // The sum of the sizes of the records before this one. Interface thread.
    uint64_t GetOffset() const { return m_offset; }

protected:
    CFileInfo(uint64_t size, uint64_t offset, std::u16string path, std::u16string name,
              uint32_t primitiveIndex, uint32_t index);
    virtual ~CFileInfo() = default;
    CFileInfo(const CFileInfo&) = delete;
    CFileInfo& operator=(const CFileInfo&) = delete;

private:
    HRESULT GetText(const std::u16string& text, os::BSTR* pText);
    HRESULT GetValue(uint32_t value, uint32_t* pValue);

    const uint64_t m_size;
    const uint64_t m_offset;
    const std::u16string m_path;
    const std::u16string m_name;
    const uint32_t m_primitiveIndex;
    const uint32_t m_index;
    os::ThreadChecker m_thread;  // the interface thread
};

}  // namespace ZkTorvane
