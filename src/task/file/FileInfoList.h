// CFileInfoList: an ordered list of file descriptions, and BuildFileInfoList, which
// makes one from a torrent's engine file records. Interface thread; the last
// reference ends it.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/sync/ThreadChecker.h"
#include "task/file/FileInfoInterfaces.h"
#include "transfer_engine.h"

namespace ZkTorvane {

class CFileInfoList : public IFileInfoList {
public:
    using Interfaces = os::InterfaceMap<IFileInfoList>;

    // Null when the object cannot be made. Interface thread.
    static os::ComPtr<CFileInfoList> Create();

    HRESULT GetCount(uint32_t* pCount) override;
    HRESULT GetItem(uint32_t index, IFileInfo** ppInfo) override;
    // Appends an item; false when memory is short. Interface thread.
    bool Append(os::ComPtr<IFileInfo> info);

protected:
    CFileInfoList() = default;
    virtual ~CFileInfoList() = default;
    CFileInfoList(const CFileInfoList&) = delete;
    CFileInfoList& operator=(const CFileInfoList&) = delete;

private:
    std::vector<os::ComPtr<IFileInfo>> m_items;
    os::ThreadChecker m_thread;  // the interface thread
};

// A list of the records' files in order, without padding files (names beginning
// with "_____padding_fil", any case) and "Thumbs.db" (any case). Each item has the
// record's size, path and name (lengths from outside: cut to 1024 characters), the
// sum of the sizes of all records before it as its offset, the record's position as
// its primitive index and its place in the list as its index. E_INVALIDARG unless
// records and count are both given or both absent and ppList is non-null and points
// to null; E_FAIL when an object cannot be made or the sizes add up beyond 64 bits.
// Interface thread.
[[nodiscard]] HRESULT BuildFileInfoList(const te_file_record* records, uint32_t count,
                                        IFileInfoList** ppList);

}  // namespace ZkTorvane
