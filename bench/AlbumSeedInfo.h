// A torrent's information as the parser hands it out, for the benchmarks that
// build BitTorrent tasks: an album of n files, file i of 1000 + i bytes named
// "track i.flac" in folder "disc i/20". Header-only.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "family/bt/torrent/BtSeedFileInterfaces.h"
#include "platform/com/Com.h"
#include "task/file/FileInfo.h"
#include "task/file/FileInfoList.h"

namespace zk::bench {

class AlbumSeedInfo : public ZkTorvane::IBtSeedFileInfo {
public:
    using Interfaces = os::InterfaceMap<ZkTorvane::IBtSeedFileInfo>;
    explicit AlbumSeedInfo(uint32_t files) {
        m_list = ZkTorvane::CFileInfoList::Create();
        uint64_t offset = 0;
        for (uint32_t i = 0; i < files; ++i) {
            const uint64_t size = 1000 + i;
            auto info = ZkTorvane::CFileInfo::Create(size, offset, u"disc " + Number(i / 20),
                                                     u"track " + Number(i) + u".flac", i, i);
            if (!info || !m_list->Append(os::ComPtr<ZkTorvane::IFileInfo>(info.Get())))
                std::abort();
            offset += size;
        }
    }
    HRESULT GetInfoId(uint8_t* pId) override {
        std::memset(pId, 0xAB, 20);
        return S_OK;
    }
    HRESULT GetTitle(os::BSTR*) override { return E_NOTIMPL; }
    HRESULT GetFileList(ZkTorvane::IFileInfoList** ppList) override {
        *ppList = os::ComPtr<ZkTorvane::IFileInfoList>(m_list.Get()).Detach();
        return S_OK;
    }
    HRESULT GetTrackerCount(uint32_t* pCount) override {
        *pCount = 0;
        return S_OK;
    }
    HRESULT GetTrackerUrl(uint32_t, os::BSTR*) override { return E_INVALIDARG; }
    static std::u16string Number(uint32_t n) {
        const std::string text = std::to_string(n);
        return std::u16string(text.begin(), text.end());
    }

protected:
    ~AlbumSeedInfo() = default;

private:
    os::ComPtr<ZkTorvane::CFileInfoList> m_list;
};

}  // namespace zk::bench
