// CEd2kUrlInfo: the immutable result of an eD2k link parse, read from the engine's
// link record. Interface thread; the last reference ends it.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "family/emule/EmuleDownloadHelperInterfaces.h"
#include "platform/sync/ThreadChecker.h"
#include "transfer_engine.h"

namespace ZkTorvane {

class CEd2kUrlInfo : public IEd2kUrlInfo {
public:
    using Interfaces = os::InterfaceMap<IEd2kUrlInfo>;

    // A new info with the record's size, hash and name, in *ppInfo with one
    // reference. The record is outside data: the name ends at its first NUL or at
    // the end of its field. E_INVALIDARG for null arguments or *ppInfo not null;
    // E_FAIL when the object cannot be made. Interface thread.
    [[nodiscard]] static HRESULT CreateFromRecord(const te_ed2k_url_record& record,
                                                  IEd2kUrlInfo** ppInfo);

    HRESULT GetFileName(os::BSTR* pText) override;
    HRESULT GetFileSize(uint64_t* pSize) override;
    HRESULT GetFileHash(uint8_t* pHash) override;

protected:
    CEd2kUrlInfo() = default;
    virtual ~CEd2kUrlInfo() = default;
    CEd2kUrlInfo(const CEd2kUrlInfo&) = delete;
    CEd2kUrlInfo& operator=(const CEd2kUrlInfo&) = delete;

private:
    std::u16string m_fileName;
    uint64_t m_fileSize = 0;
    std::array<uint8_t, 16> m_fileHash{};
    os::ThreadChecker m_thread;  // the interface thread
};

}  // namespace ZkTorvane
