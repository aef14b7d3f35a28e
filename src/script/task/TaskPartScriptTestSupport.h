// Doubles of the parts of a task the binding's task room wraps: an extra with
// its six side interfaces, which keeps what it is told (user data, socket
// information, flags) and logs "Name args"; and a channel information with its
// detail. Interface thread.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "foundation/KernelResults.h"
#include "platform/com/Guid.h"
#include "platform/com/Variant.h"
#include "platform/text/BstrOut.h"
#include "platform/text/Text.h"
#include "script/TaskScriptTestSupport.h"
#include "task/TaskTestSupport.h"
#include "task/channel/TaskChannelInfoInterfaces.h"
#include "task/extra/AccelerationSupportedCallback.h"

namespace ZkTorvane::testing {

class CScriptChannelDetail : public ITaskChannelDetail {
public:
    using Interfaces = os::InterfaceMap<ITaskChannelDetail>;
    HRESULT GetResourceType(uint32_t* p) override { return *p = 4, S_OK; }
    HRESULT GetDownloadSize(uint64_t* p) override { return *p = 1ull << 63, S_OK; }
    HRESULT GetDownloadSpeed(uint32_t* p) override { return *p = 0xFFFFFFFFu, S_OK; }

protected:
    ~CScriptChannelDetail() = default;
};

// Two blocks; the P2S counters fail.
class CScriptChannelInfo : public ITaskChannelInfo, public ITaskChannelInfo2 {
public:
    using Interfaces = os::InterfaceMap<ITaskChannelInfo, ITaskChannelInfo2>;
    HRESULT GetTask(ITask**) override { return E_FAIL; }
    HRESULT GetBlockCount(uint32_t* p) override { return *p = 2, S_OK; }
    HRESULT GetBlockItem(uint32_t index, uint64_t* pBegin, uint64_t* pEnd,
                         uint32_t* pChannel) override {
        if (index >= 2) return kIndexOutOfRange;
        *pBegin = index * 100;
        *pEnd = index == 1 ? UINT64_MAX : 100;
        *pChannel = index + 1;
        return S_OK;
    }
    HRESULT GetOriginChannelDownloadSize(uint64_t* p) override { return *p = UINT64_MAX, S_OK; }
    HRESULT GetCommonP2pChannelDownloadSize(uint64_t* p) override { return *p = 1, S_OK; }
    HRESULT GetCommonP2sChannelDownloadSize(uint64_t* p) override { return *p = 2, S_OK; }
    HRESULT GetOfflineChannelDownloadSize(uint64_t* p) override { return *p = 3, S_OK; }
    HRESULT GetVipChannelDownloadSize(uint64_t* p) override { return *p = 4, S_OK; }
    HRESULT GetCommonP2sChannelServerInfo(uint32_t*, uint32_t*) override { return E_FAIL; }
    HRESULT GetCommonP2pChannelPeerInfo(uint32_t* p1, uint32_t* p2, uint32_t* p3, uint32_t* p4,
                                        uint32_t* p5) override {
        *p1 = 1, *p2 = 2, *p3 = 3, *p4 = 4, *p5 = 5;
        return S_OK;
    }
    HRESULT GetOriginChannelDownloadSpeed(uint32_t* p) override { return *p = 10, S_OK; }
    HRESULT GetCommonP2pChannelDownloadSpeed(uint32_t* p) override { return *p = 11, S_OK; }
    HRESULT GetCommonP2sChannelDownloadSpeed(uint32_t* p) override { return *p = 12, S_OK; }
    HRESULT GetOfflineChannelDownloadSpeed(uint32_t* p) override { return *p = 13, S_OK; }
    HRESULT GetVipChannelDownloadSpeed(uint32_t* p) override { return *p = 14, S_OK; }
    HRESULT TrackChannel(uint32_t, ITaskChannelDetail** pp) override {
        if (!pp || *pp) return E_INVALIDARG;
        *pp = os::ComObject<CScriptChannelDetail>::Create().Detach();
        return S_OK;
    }

protected:
    ~CScriptChannelInfo() = default;
};

// An extra that keeps user data by "{GUID}/name", socket information, the
// additional flag and a file list, and tells its acceleration callback at once.
class CScriptTaskExtra : public CDoubleExtra<> {
public:
    HRESULT SetProxy(uint32_t mask, IProxyInfo* proxy) override {
        return Log("SetProxy " + std::to_string(mask) + (proxy ? " proxy" : " null"));
    }
    HRESULT RequestAccelerationSupportedAsync(os::IUnknown* callback, uint32_t cookie) override {
        os::ComPtr<IAccelerationSupportedCallback> sink;
        if (callback && SUCCEEDED(callback->QueryInterface(IAccelerationSupportedCallback::kIid,
                                                           sink.PutVoid())))
            (void)sink->Complete(static_cast<ITaskExtra*>(this), S_OK, cookie);
        return S_OK;
    }
    HRESULT RequestPlayDispatchSupportedAsync(os::IUnknown* sink, uint32_t cookie) override {
        callback = os::ComPtr<os::IUnknown>(sink);
        return Log("RequestPlayDispatchSupportedAsync " + CallbackText(sink, cookie));
    }
    HRESULT SetConsumedVipSize(uint64_t size) override {
        return Log("SetConsumedVipSize " + std::to_string(size));
    }
    HRESULT GetChannelInfo(ITaskChannelInfo** pp) override {
        if (!pp || *pp) return E_INVALIDARG;
        *pp = os::ComPtr<ITaskChannelInfo>(channel.Get()).Detach();
        return S_OK;
    }

    HRESULT SetSocketConnectInfo(const te_socket_connect_record* record, const uint8_t* bytes,
                                 uint32_t size) override {
        hasRecord = record != nullptr;
        if (record) this->record = *record;
        block.assign(bytes, bytes + (bytes ? size : 0));
        return Log("SetSocketConnectInfo " + std::to_string(record ? record->bytes[0] : -1) + " " +
                   std::to_string(size));
    }
    HRESULT GetSocketConnectInfo(te_socket_connect_record* pRecord, uint8_t** ppBlock,
                                 uint32_t* pSize) override {
        if (!hasRecord) return S_FALSE;
        *pRecord = record;
        *ppBlock = new uint8_t[block.size() + 1];
        std::copy(block.begin(), block.end(), *ppBlock);
        *pSize = static_cast<uint32_t>(block.size());
        ++blocksOut;
        return S_OK;
    }
    HRESULT ReleaseSocketConnectInfo(uint8_t* bytes) override {
        if (bytes) --blocksOut;
        delete[] bytes;
        return S_OK;
    }
    HRESULT SetAdditionalFlag(uint32_t flag, bool on) override {
        return Log("SetAdditionalFlag " + std::to_string(flag) + " " + std::to_string(on));
    }
    HRESULT GetDownloadFileList(os::BSTR** ppFiles, uint32_t* pCount) override {
        *ppFiles = new os::BSTR[files.size() + 1];
        for (size_t i = 0; i < files.size(); ++i) (*ppFiles)[i] = os::SysAllocString(files[i]);
        *pCount = static_cast<uint32_t>(files.size());
        ++listsOut;
        return S_OK;
    }
    HRESULT ReleaseDownloadFileList(os::BSTR* list, uint32_t count) override {
        for (uint32_t i = 0; i < count; ++i) os::SysFreeString(list[i]);
        delete[] list;
        --listsOut;
        return S_OK;
    }
    HRESULT GetCdnSaveModeInfo(uint32_t* pMode, uint32_t* pValue) override {
        *pMode = 1;
        *pValue = 77;
        return S_OK;
    }
    // VT_EMPTY erases; every other type is kept as given.
    HRESULT SetUserData(const os::GUID* owner, os::BSTR key, const os::VARIANT* value) override {
        const std::string at = os::GuidToString(*owner) + "/" + os::ToUtf8(os::BstrToString(key));
        (void)Log("SetUserData " + at + " vt " + std::to_string(value->vt));
        if (value->vt == os::VT_EMPTY) {
            data.erase(at);
            return S_OK;
        }
        return os::VariantCopy(data[at].get(), value);
    }
    HRESULT GetUserData(const os::GUID* owner, os::BSTR key, os::VARIANT* pValue) override {
        const auto found =
            data.find(os::GuidToString(*owner) + "/" + os::ToUtf8(os::BstrToString(key)));
        if (found == data.end()) return E_FAIL;
        return os::VariantCopy(pValue, found->second.get());
    }

    CallLog log;
    os::ComPtr<os::IUnknown> callback;  // of the last request kept
    os::ComPtr<CScriptChannelInfo> channel = os::ComObject<CScriptChannelInfo>::Create();
    bool hasRecord = false;
    te_socket_connect_record record{};
    std::vector<uint8_t> block;
    int blocksOut = 0;
    std::vector<std::u16string> files;
    int listsOut = 0;
    std::map<std::string, os::ScopedVariant> data;

protected:
    ~CScriptTaskExtra() = default;

private:
    HRESULT Log(std::string entry) {
        log.push_back(std::move(entry));
        return S_OK;
    }
};

}  // namespace ZkTorvane::testing
