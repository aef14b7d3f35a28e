// Doubles of the parts of a task the binding's task room wraps: an extra with
// its six side interfaces, which keeps what it is told (user data, socket
// information, flags) and logs "Name args"; a channel information with its
// detail; and a file operator over the task core's VIP records, which logs
// the sources it is given and keeps the callbacks of its requests.
// Interface thread.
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
#include "task/model/TaskFileOperatorInterfaces.h"
#include "task/vip/VipPeerInfo.h"
#include "task/vip/VipResourceInfo.h"
#include "task/vip/VipServerInfo.h"

namespace ZkTorvane::testing {

// Fixed answers at the edges of their types: read as signed, the speed 0xFFFFFFFF would show as
// -1, and the size 2^63 is one more than a signed 64-bit value can hold.
class CScriptChannelDetail : public ITaskChannelDetail {
public:
    using Interfaces = os::InterfaceMap<ITaskChannelDetail>;
    // The comma expression stores the value and then yields S_OK. The one-line getters written
    // this way do not test the pointer, so callers must pass a real one.
    HRESULT GetResourceType(uint32_t* p) override { return *p = 4, S_OK; }
    HRESULT GetDownloadSize(uint64_t* p) override { return *p = 1ull << 63, S_OK; }
    HRESULT GetDownloadSpeed(uint32_t* p) override { return *p = 0xFFFFFFFFu, S_OK; }

protected:
    // Protected, so that a double is not deleted directly; it is made through os::ComObject and
    // lives by its reference count.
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
        // Block 0 runs from 0 to 100 on channel 1, block 1 from 100 to UINT64_MAX on channel 2.
        // From index 2 on, the outputs are left untouched.
        if (index >= 2) return kIndexOutOfRange;
        *pBegin = index * 100;
        *pEnd = index == 1 ? UINT64_MAX : 100;
        *pChannel = index + 1;
        return S_OK;
    }
    // The five sizes differ from one another, so a binding that calls the wrong getter shows up in
    // its result. The speeds 10 to 14 below serve the same end.
    HRESULT GetOriginChannelDownloadSize(uint64_t* p) override { return *p = UINT64_MAX, S_OK; }
    HRESULT GetCommonP2pChannelDownloadSize(uint64_t* p) override { return *p = 1, S_OK; }
    HRESULT GetCommonP2sChannelDownloadSize(uint64_t* p) override { return *p = 2, S_OK; }
    HRESULT GetOfflineChannelDownloadSize(uint64_t* p) override { return *p = 3, S_OK; }
    HRESULT GetVipChannelDownloadSize(uint64_t* p) override { return *p = 4, S_OK; }
    // Fails without writing its outputs, so a caller that reads them regardless sees its own
    // initial values.
    HRESULT GetCommonP2sChannelServerInfo(uint32_t*, uint32_t*) override { return E_FAIL; }
    // Five different values in order, so swapped outputs show.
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
        // A pointer that already holds an object is refused as well, since overwriting it would
        // lose that reference; callers must clear it first. On success Detach hands the new
        // object's reference to the caller.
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
    // Notes whether a proxy was given but takes no reference to it.
    HRESULT SetProxy(uint32_t mask, IProxyInfo* proxy) override {
        return Log("SetProxy " + std::to_string(mask) + (proxy ? " proxy" : " null"));
    }
    HRESULT RequestAccelerationSupportedAsync(os::IUnknown* callback, uint32_t cookie) override {
        os::ComPtr<IAccelerationSupportedCallback> sink;
        // The callback runs inside the request, so its completion reaches the caller before the
        // request returns. A null callback, or one without this interface, is passed over and the
        // request still succeeds.
        if (callback && SUCCEEDED(callback->QueryInterface(IAccelerationSupportedCallback::kIid,
                                                           sink.PutVoid())))
            (void)sink->Complete(static_cast<ITaskExtra*>(this), S_OK, cookie);
        return S_OK;
    }
    HRESULT RequestPlayDispatchSupportedAsync(os::IUnknown* sink, uint32_t cookie) override {
        // Replaces the callback kept before, so a test can complete the last request but not an
        // earlier one.
        callback = os::ComPtr<os::IUnknown>(sink);
        return Log("RequestPlayDispatchSupportedAsync " + CallbackText(sink, cookie));
    }
    HRESULT SetConsumedVipSize(uint64_t size) override {
        return Log("SetConsumedVipSize " + std::to_string(size));
    }
    HRESULT GetChannelInfo(ITaskChannelInfo** pp) override {
        // The temporary ComPtr takes a reference of its own and Detach passes it to the caller,
        // while channel keeps its own. Repeated calls return the same object.
        if (!pp || *pp) return E_INVALIDARG;
        *pp = os::ComPtr<ITaskChannelInfo>(channel.Get()).Detach();
        return S_OK;
    }

    HRESULT SetSocketConnectInfo(const te_socket_connect_record* record, const uint8_t* bytes,
                                 uint32_t size) override {
        // Decides what GetSocketConnectInfo answers later: after a null record it reports that
        // there is none, even if bytes were given.
        hasRecord = record != nullptr;
        // The parameter hides the member of the same name, hence this->.
        if (record) this->record = *record;
        // Null bytes give an empty block whatever size says: with size 8 the range is still empty,
        // while the log shows the 8 as given.
        block.assign(bytes, bytes + (bytes ? size : 0));
        // Logs the first byte of the record, or -1 for none, which no byte value can be mistaken
        // for.
        return Log("SetSocketConnectInfo " + std::to_string(record ? record->bytes[0] : -1) + " " +
                   std::to_string(size));
    }
    HRESULT GetSocketConnectInfo(te_socket_connect_record* pRecord, uint8_t** ppBlock,
                                 uint32_t* pSize) override {
        // S_FALSE is a success code, so callers must compare with S_OK before they read the
        // outputs, which stay unset here.
        if (!hasRecord) return S_FALSE;
        *pRecord = record;
        *ppBlock = new uint8_t[block.size() + 1];
        // The array is one byte longer than the size reported, and that last byte is not filled.
        // The caller owns the array until it passes it to ReleaseSocketConnectInfo.
        std::copy(block.begin(), block.end(), *ppBlock);
        *pSize = static_cast<uint32_t>(block.size());
        ++blocksOut;
        return S_OK;
    }
    HRESULT ReleaseSocketConnectInfo(uint8_t* bytes) override {
        // Null is accepted and not counted, so blocksOut returns to 0 exactly when the blocks
        // handed out have come back.
        if (bytes) --blocksOut;
        delete[] bytes;
        return S_OK;
    }
    HRESULT SetAdditionalFlag(uint32_t flag, bool on) override {
        return Log("SetAdditionalFlag " + std::to_string(flag) + " " + std::to_string(on));
    }
    HRESULT GetDownloadFileList(os::BSTR** ppFiles, uint32_t* pCount) override {
        *ppFiles = new os::BSTR[files.size() + 1];
        // Each name is a BSTR of its own, so the list has two levels to free: the strings and the
        // array around them.
        for (size_t i = 0; i < files.size(); ++i) (*ppFiles)[i] = os::SysAllocString(files[i]);
        *pCount = static_cast<uint32_t>(files.size());
        ++listsOut;
        return S_OK;
    }
    HRESULT ReleaseDownloadFileList(os::BSTR* list, uint32_t count) override {
        // The strings go first, because list[i] cannot be read once the array is deleted. The
        // count must be the one GetDownloadFileList gave: a smaller one leaves strings behind, a
        // larger one reads past the end.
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
        // Owner and name together make the key, so the same name under two owners is kept as two
        // values.
        const std::string at = os::GuidToString(*owner) + "/" + os::ToUtf8(os::BstrToString(key));
        (void)Log("SetUserData " + at + " vt " + std::to_string(value->vt));
        // The log entry is written before this test, so an erasure is logged too. Erasing a key
        // that was not set also succeeds.
        if (value->vt == os::VT_EMPTY) {
            data.erase(at);
            return S_OK;
        }
        // data[at] creates an empty variant for a new key. The copy is independent of the caller's
        // value, which may be cleared afterwards.
        return os::VariantCopy(data[at].get(), value);
    }
    HRESULT GetUserData(const os::GUID* owner, os::BSTR key, os::VARIANT* pValue) override {
        const auto found =
            data.find(os::GuidToString(*owner) + "/" + os::ToUtf8(os::BstrToString(key)));
        // Uses find and not [], so that asking for a missing key does not create it. pValue is
        // left untouched then.
        if (found == data.end()) return E_FAIL;
        // VariantCopy clears its destination first, so the caller must pass an initialised
        // variant.
        return os::VariantCopy(pValue, found->second.get());
    }

    CallLog log;
    os::ComPtr<os::IUnknown> callback;  // of the last request kept
    os::ComPtr<CScriptChannelInfo> channel = os::ComObject<CScriptChannelInfo>::Create();
    bool hasRecord = false;
    te_socket_connect_record record{};
    std::vector<uint8_t> block;
    // Blocks handed out and not yet released; a test can check for 0 to show that the binding
    // gives them back. listsOut does the same for file lists.
    int blocksOut = 0;
    std::vector<std::u16string> files;
    int listsOut = 0;
    std::map<std::string, os::ScopedVariant> data;

protected:
    ~CScriptTaskExtra() = default;

private:
    // Returns S_OK so that a method can log and answer in one statement.
    HRESULT Log(std::string entry) {
        log.push_back(std::move(entry));
        return S_OK;
    }
};

class CScriptResourceDetail : public IResourceStatusDetail {
public:
    using Interfaces = os::InterfaceMap<IResourceStatusDetail>;
    HRESULT GetResourceType(uint32_t* p) override { return *p = 8, S_OK; }
    HRESULT GetStatus(uint32_t* p) override { return *p = 2, S_OK; }
    HRESULT GetResourceId(os::BSTR* p) override { return os::CopyToBstrOut(u"peer-1", p); }
    HRESULT GetReceiveSize(uint64_t* p) override { return *p = UINT64_MAX, S_OK; }
    HRESULT GetConnectionCount(uint32_t* p) override { return *p = 3, S_OK; }
    // Leaves the output unset, so the empty text a script gets beside the error code comes from
    // the binding.
    HRESULT GetRedirectResourceId(os::BSTR*) override { return E_FAIL; }
    HRESULT GetErrorCode(uint32_t* p) override { return *p = 7, S_OK; }
    HRESULT GetTickTime(uint32_t* p) override { return *p = 9, S_OK; }

protected:
    ~CScriptResourceDetail() = default;
};

// The text of a server's URL, "" for none.
inline std::string UrlOf(IVipServerInfo* info) {
    // Starts as null and the code of GetUrl is ignored: after a failure the text comes out empty,
    // and SysFreeString accepts null.
    os::BSTR url = nullptr;
    (void)info->GetUrl(&url);
    std::string text = os::ToUtf8(os::BstrToString(url));
    os::SysFreeString(url);
    return text;
}

// The six interfaces are separate bases, so a pointer to the double must be cast to a chosen one
// before it can pass as IUnknown. The interface map lets the binding reach the others by
// QueryInterface.
class CScriptFileOperator : public ITaskFileOperator,
                            public ITaskFileOperator2,
                            public ITaskFileOperator3,
                            public ITaskFileOperator4,
                            public ITaskFileOperator5,
                            public ITaskFileOperator6 {
public:
    using Interfaces = os::InterfaceMap<ITaskFileOperator, ITaskFileOperator2, ITaskFileOperator3,
                                        ITaskFileOperator4, ITaskFileOperator5, ITaskFileOperator6>;

    // Does not complete by itself: the test takes the callback from callbacks and calls it when it
    // wants the answer.
    HRESULT RequestPlayUrlAsync(os::IUnknown* sink, uint32_t cookie) override {
        return Keep("RequestPlayUrlAsync", sink, cookie);
    }
    HRESULT GetPlayUrl(os::BSTR*) override { return E_FAIL; }
    // Logs the URL alone; the two other texts are not recorded.
    HRESULT AddServerResource(const char16_t* url, const char16_t*, const char16_t*) override {
        return Log("AddServerResource " + os::ToUtf8(url));
    }
    HRESULT RequestVipResourceInfoStatusAsync(bool resubmit, os::IUnknown* sink,
                                              uint32_t cookie) override {
        return Keep("RequestVipResourceInfoStatusAsync " + std::to_string(resubmit), sink, cookie);
    }
    HRESULT GetVipResourceInfoStatus(uint32_t* p) override { return *p = 1, S_OK; }
    HRESULT RequestVipResourceInfoListAsync(os::IUnknown* sink, uint32_t cookie) override {
        return Keep("RequestVipResourceInfoListAsync", sink, cookie);
    }
    HRESULT GetVipResourceInfoList(IVipResourceInfoList** pp) override {
        // One zeroed entry is enough for a list object of the real class.
        const te_vip_resource_entry entry{};
        return CVipResourceInfoList::BuildFromEntries(1, &entry, pp);
    }
    HRESULT EnableVipResource(bool) override { return S_OK; }
    // S_FALSE counts as success for SUCCEEDED, so this answer differs from S_OK by its value
    // alone, and the script gets it as 1.
    HRESULT IsVipResourceEnabled() override { return S_FALSE; }

    HRESULT AddOffLineServerResource(IVipServerInfo* const* infos, uint32_t count,
                                     bool replace) override {
        return LogServers("AddOffLineServerResource", infos, count, replace);
    }
    HRESULT RemoveOfflineServerResource(IVipServerInfo* const* infos, uint32_t count) override {
        // Passes false for the flag a removal does not have, which keeps " replace" out of the
        // entry.
        return LogServers("RemoveOfflineServerResource", infos, count, false);
    }
    // Logs the number of peers and the flag but not the peers, so a list of two with replace reads
    // "2 1".
    HRESULT AddOfflinePeerResource(IVipPeerInfo* const*, uint32_t count, bool replace) override {
        return Log("AddOfflinePeerResource " + std::to_string(count) + " " +
                   std::to_string(replace));
    }
    HRESULT RemoveOfflinePeerResource(const uint8_t* ids, uint32_t count) override {
        // Takes the ids as raw characters, 16 for each. A count of 0 reads nothing and leaves the
        // entry ending in a space.
        return Log("RemoveOfflinePeerResource " +
                   std::string(reinterpret_cast<const char*>(ids), count * 16));
    }
    HRESULT AddVipServerResource(IVipServerInfo* const* infos, uint32_t count,
                                 bool replace) override {
        return LogServers("AddVipServerResource", infos, count, replace);
    }
    HRESULT RemoveVipServerResource(IVipServerInfo* const* infos, uint32_t count) override {
        return LogServers("RemoveVipServerResource", infos, count, false);
    }
    // Makes a real VIP record instead of a double, so what a script sets on it can be read back
    // through UrlOf when it is added.
    HRESULT CreateVipServerInfoSetting(IVipServerInfoSetting** pp) override {
        *pp = CVipServerInfo::Create().Detach();
        return S_OK;
    }
    HRESULT CreateVipPeerInfoSetting(IVipPeerInfoSetting** pp) override {
        *pp = CVipPeerInfo::Create().Detach();
        return S_OK;
    }

    HRESULT GetTaskExtra(ITaskExtra** pp) override {
        // Fails until a test sets extra. The copy made after this test carries the reference the
        // caller gets, so the double keeps its own.
        if (!extra) return E_FAIL;
        *pp = os::ComPtr<ITaskExtra>(extra).Detach();
        return S_OK;
    }
    HRESULT GetFileIndex(int32_t* p) override { return *p = -1, S_OK; }
    HRESULT TrackRemoteTaskStatus(bool) override { return S_OK; }
    HRESULT IsRemoteTaskStatusTracked() override { return S_FALSE; }
    HRESULT GetRemoteTaskStatus(uint32_t*) override { return E_FAIL; }
    HRESULT RequestCdnResourceCountAsync(uint32_t maxCount, os::IUnknown* sink,
                                         uint32_t cookie) override {
        return Keep("RequestCdnResourceCountAsync " + std::to_string(maxCount), sink, cookie);
    }
    // Gives the kind back as the count, so a test can see that the argument arrived.
    HRESULT GetCdnResourceCount(uint32_t kind, uint32_t* p) override { return *p = kind, S_OK; }
    HRESULT AddCdnResource(uint32_t) override { return S_OK; }
    HRESULT RemoveCdnResoure(uint32_t) override { return S_FALSE; }
    HRESULT IsCdnResourceEnabled(uint32_t) override { return S_FALSE; }
    // 1 << 40 is 1099511627776, too large for 32 bits, so a binding that narrows the size shows.
    HRESULT GetResourceDownloadSize(uint32_t, uint64_t* p) override {
        return *p = 1ull << 40, S_OK;
    }

    HRESULT SetDownloadVideoFileTime(int32_t time) override {
        return Log("SetDownloadVideoFileTime " + std::to_string(time));
    }
    HRESULT GetHeadFirstStatus(uint32_t* p) override { return *p = 0, S_OK; }
    HRESULT GetLogicFileIndex(uint32_t* p) override { return *p = 0, S_OK; }

    HRESULT TrackResourceStatusDetail(uint32_t, bool) override { return S_OK; }
    HRESULT GetResourceCount(uint32_t, uint32_t* p) override { return *p = 1, S_OK; }
    HRESULT GetResourceStatusDetail(uint32_t, uint32_t index, IResourceStatusDetail** pp) override {
        // There is one detail, at index 0, made anew for each call, in keeping with the count of 1
        // from GetResourceCount.
        if (index >= 1) return kIndexOutOfRange;
        *pp = os::ComObject<CScriptResourceDetail>::Create().Detach();
        return S_OK;
    }
    HRESULT SetTaskVerificationInfo(ITaskVerificationInfo*) override { return E_NOTIMPL; }
    HRESULT CreateTaskVerificationInfo(ITaskVerificationInfoSetting**) override {
        return E_NOTIMPL;
    }

    HRESULT SetDownloadPosition(uint64_t position) override {
        return Log("SetDownloadPosition " + std::to_string(position));
    }

    CallLog log;
    // Requests without a handler add no entry, so an index here matches the order of the requests
    // just when each had one. The references last until the vector is cleared.
    std::vector<os::ComPtr<os::IUnknown>> callbacks;  // of the requests, in order
    os::ComPtr<ITaskExtra> extra;

protected:
    ~CScriptFileOperator() = default;

private:
    HRESULT Log(std::string entry) {
        log.push_back(std::move(entry));
        return S_OK;
    }
    HRESULT Keep(const std::string& entry, os::IUnknown* sink, uint32_t cookie) {
        // The log entry is written in either case; CallbackText tells there whether a callback
        // came with the request.
        if (sink) callbacks.emplace_back(sink);
        return Log(entry + " " + CallbackText(sink, cookie));
    }
    HRESULT LogServers(const std::string& entry, IVipServerInfo* const* infos, uint32_t count,
                       bool replace) {
        std::string line = entry;
        // Keeps the order and any repeats, so the entry shows the list exactly as the binding
        // passed it.
        for (uint32_t i = 0; i < count; ++i) line += " " + UrlOf(infos[i]);
        return Log(line + (replace ? " replace" : ""));
    }
};

}  // namespace ZkTorvane::testing
