// Test fixtures that call the binding's methods from outside the script: doubles
// of the task manager, a task basic, a task (P2SP) and its status detail,
// extra, channel information and file operator with what they hand out, each
// counted while alive; the classes a script state has registered, read back
// from its registry; and CScriptSurface, which finds an object of every class
// it can reach and calls every method with the bad values of kBadValues,
// checking what each call leaves behind. A class that no method of a reached
// object hands out gets the calls with a wrong argument 1 only: a double that
// answers the getter brings it in. No test framework, so the fuzz targets use
// it too. Interface thread.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include <lua.hpp>

#include "family/p2sp/P2spTaskInterfaces.h"
#include "foundation/KernelResults.h"
#include "kernel/TaskMgrInterfaces.h"
#include "platform/com/Com.h"
#include "platform/text/Bstr.h"
#include "platform/text/BstrOut.h"
#include "script/FamilyCallTestSupport.h"
#include "script/ScriptRegistration.h"
#include "script/runtime/ScriptObject.h"
#include "script/taskmgr/TaskMgrScriptHolder.h"
#include "script/taskmgr/TaskMgrScriptMethods.h"
#include "script/torvane/TorvaneScriptHolder.h"
#include "task/TaskInternalsTestSupport.h"
#include "task/channel/TaskChannelInfoInterfaces.h"
#include "task/extra/AccelerationSupportedCallback.h"
#include "task/extra/DispatchStrategySupportRequest.h"
#include "task/extra/FailureDetailRequest.h"
#include "task/fileop/CdnResourceCountRequest.h"
#include "task/fileop/PlayUrlRequest.h"
#include "task/fileop/VipResourceInfoListRequest.h"
#include "task/fileop/VipResourceInfoStatusRequest.h"
#include "task/model/Task.h"
#include "task/model/TaskBasicInterfaces.h"
#include "task/model/TaskFileOperatorInterfaces.h"
#include "task/model/TaskStatusDetail.h"
#include "task/request/TaskRequestInterfaces.h"
#include "task/vip/VipPeerInfo.h"
#include "task/vip/VipServerInfo.h"
#include "zk_lua_runtime.h"

namespace ZkTorvane::testing {

// The doubles alive now; every double counts itself.
inline int g_liveDoubles = 0;

// Private base of the doubles in this header. Each constructed double adds one and its destruction
// takes one off, so a nonzero g_liveDoubles after all references are gone means a leaked
// reference. Copying is deleted because a copy would run no counted constructor and yet be counted
// down when destroyed. The counter is a plain int, so doubles must be made and released on one
// thread.
struct CLiveDouble {
    CLiveDouble() { ++g_liveDoubles; }
    CLiveDouble(const CLiveDouble&) = delete;
    CLiveDouble& operator=(const CLiveDouble&) = delete;
    ~CLiveDouble() { --g_liveDoubles; }
};

// Hands out a new double of type T through an out pointer of interface I.
template <class T, class I>
HRESULT GiveNew(I** pp) {
    // Checked before the object is made, so a null out pointer costs no allocation and leaves the
    // live count as it was. On both failure paths *pp keeps what the caller put there.
    if (!pp) return E_INVALIDARG;
    // The ComPtr holds the new object's reference until Detach gives it to the caller. From then
    // on the double lives until the caller releases it, which is how a getter of the binding that
    // forgets a Release shows up in g_liveDoubles.
    os::ComPtr<T> object = os::ComObject<T>::Create();
    if (!object) return E_OUTOFMEMORY;
    *pp = static_cast<I*>(object.Detach());
    return S_OK;
}

// Makes no null check of its own, unlike the number getters below: p goes to CopyToBstrOut as it
// is.
inline HRESULT GiveText(os::BSTR* p, const char16_t* text) { return os::CopyToBstrOut(text, p); }

// Declared ahead because tasks and their parts hand out one another. The two GetTask bodies that
// create a CDoubleTask stand after that class, where the type is complete.
class CDoubleTask;

// Answers with values at the edges of the unsigned ranges. 2^63 is one more than INT64_MAX, and
// 2^31 one more than INT32_MAX, so a conversion through a signed integer turns them negative.
// UINT64_MAX has no exact double: as a Lua number it rounds to 2^64.
class CDoubleStatusDetail : public ITaskStatusDetail, CLiveDouble {
public:
    using Interfaces = os::InterfaceMap<ITaskStatusDetail>;
    HRESULT GetTask(ITask** pp) override;
    HRESULT GetReceiveSize(uint64_t* p) override { return Give(p, 1ull << 63); }
    HRESULT GetSendSize(uint64_t* p) override { return Give(p, UINT64_MAX); }
    HRESULT GetTotalReceiveValidSize(uint64_t* p) override { return Give(p, 0); }
    HRESULT GetTotalSendSize(uint64_t* p) override { return Give(p, 1); }
    HRESULT GetDownloadSpeed(uint32_t* p) override { return Give(p, UINT32_MAX); }
    HRESULT GetUploadSpeed(uint32_t* p) override { return Give(p, 1u << 31); }
    HRESULT GetResourceSize(uint64_t* p) override { return Give(p, 4096); }
    // S_FALSE is a success code that means "no". A caller that tests with SUCCEEDED alone would
    // read it as "yes", so the Is methods of the doubles use it often.
    HRESULT IsFileCreated() override { return S_FALSE; }
    HRESULT GetDownloadingPeriod(uint64_t* p) override { return Give(p, 7); }
    HRESULT GetRemainderPeriod(uint64_t* p) override { return Give(p, 0); }
    HRESULT GetTotalResourceCount(uint32_t* p) override { return Give(p, 3); }

protected:
    // Protected, so code that holds a double can't delete it directly or put one on the stack;
    // releasing the last reference is what ends it. The other doubles follow the same rule.
    ~CDoubleStatusDetail() = default;

private:
    // type_identity_t keeps value out of template deduction, so T comes from p alone. Without it
    // Give(p, 7) with a uint64_t* would deduce both uint64_t and int and not compile.
    template <class T>
    static HRESULT Give(T* p, std::type_identity_t<T> value) {
        if (!p) return E_INVALIDARG;
        *p = value;
        return S_OK;
    }
};

// The answers mix S_OK, S_FALSE, E_FAIL and E_NOTIMPL, so a script's calls meet a plain yes, a
// plain no and failures. Nothing is stored: a setter's value is dropped and the matching Is method
// keeps its fixed answer.
class CDoubleTaskBasic : public ITaskBasic, public ITaskBasic2, public ITaskBasic3, CLiveDouble {
public:
    using Interfaces = os::InterfaceMap<ITaskBasic, ITaskBasic2, ITaskBasic3>;
    // Makes a new task instead of keeping a pointer to the one this basic came from. That avoids a
    // reference cycle, but a test can't compare identities: the basic of the task returned here is
    // yet another object.
    HRESULT GetTask(ITask** pp) override;
    // A negative id, to show whether the sign survives the way to the script. The comma expression
    // writes *p first and then yields S_OK; a null p gets E_INVALIDARG and no write.
    HRESULT GetId(int64_t* p) override { return p ? (*p = -1, S_OK) : E_INVALIDARG; }
    HRESULT GetType(uint32_t* p) override { return p ? (*p = kTaskTypeP2sp, S_OK) : E_INVALIDARG; }
    HRESULT GetStatus(uint32_t* p) override { return p ? (*p = TS_Started, S_OK) : E_INVALIDARG; }
    HRESULT IsInRecycle() override { return S_FALSE; }
    HRESULT GetCategory(os::IUnknown**) override { return E_FAIL; }
    HRESULT SetUserRead(bool) override { return S_OK; }
    HRESULT IsUserRead() override { return S_OK; }
    HRESULT SetPlayable(bool) override { return S_OK; }
    HRESULT IsPlayable() override { return S_FALSE; }
    HRESULT SetBackground(bool) override { return S_FALSE; }
    HRESULT IsBackground() override { return S_FALSE; }
    // Forwards to StartAsync2 so that both ways of starting complete through the same callback
    // code; the flag passed as false is ignored there.
    HRESULT StartAsync(os::IUnknown* callback, uint32_t cookie) override {
        return StartAsync2(false, callback, cookie);
    }
    HRESULT StopAsync(os::IUnknown* callback, uint32_t cookie) override {
        // The cast names the ITaskBasic face to report as the sender, since this class has three
        // interface bases and the callback needs one of them. The result is S_OK whatever the
        // callback does.
        CompleteNow<ITaskStopCallback>(callback, static_cast<ITaskBasic*>(this), cookie);
        return S_OK;
    }
    HRESULT RemoveToRecycle() override { return E_FAIL; }
    HRESULT RecoverFromRecycle() override { return S_OK; }
    HRESULT LoadAsync(uint32_t, os::IUnknown*, uint32_t) override { return E_NOTIMPL; }
    HRESULT IsDestroyed() override { return S_FALSE; }
    HRESULT AddDataFileReference() override { return S_OK; }
    HRESULT ReleaseDataFile() override { return S_FALSE; }
    void ResetForRedownload() override {}
    HRESULT StartBindTaskAsync(int32_t, int32_t, int32_t, os::IUnknown*, uint32_t) override {
        return E_NOTIMPL;
    }
    HRESULT ReDownloadAsync(bool, os::IUnknown*, uint32_t) override { return E_FAIL; }
    HRESULT StartAsync2(bool, os::IUnknown* callback, uint32_t cookie) override {
        CompleteNow<ITaskStartCallback>(callback, static_cast<ITaskBasic*>(this), cookie);
        return S_OK;
    }

protected:
    ~CDoubleTaskBasic() = default;
};

// A P2SP task: answers ITask and IP2spTask, each object it hands out a new double;
// its internal operations are stubs.
class CDoubleTask : public CTaskInternalStubs, public IP2spTask, CLiveDouble {
public:
    using Interfaces = os::InterfaceMap<ITask, IP2spTask>;

    HRESULT GetBasic(ITaskBasic** pp) override { return GiveNew<CDoubleTaskBasic>(pp); }
    HRESULT GetExtra(ITaskExtra** pp) override;
    HRESULT GetStatusDetail(ITaskStatusDetail** pp) override {
        return GiveNew<CDoubleStatusDetail>(pp);
    }
    HRESULT Commit() override { return S_OK; }
    HRESULT IsCommited() override { return S_FALSE; }
    // Text results go through GiveText, which allocates a BSTR for the caller; the setter beside
    // it ignores what it is given, so this answer stays the same after SetSavePath.
    HRESULT GetSavePath(os::BSTR* p) override { return GiveText(p, u"/save/"); }
    HRESULT SetSavePath(os::BSTR) override { return S_OK; }
    // Success with a null BSTR, which by BSTR convention stands for an empty string. The binding
    // must be able to turn it into a Lua value without reading through the pointer.
    HRESULT GetName(os::BSTR* p) override { return p ? (*p = nullptr, S_OK) : E_INVALIDARG; }
    HRESULT SetDescription(os::BSTR) override { return S_OK; }
    // The last letter lies outside ASCII: one UTF-16 unit here, two bytes once converted to UTF-8.
    // A conversion that copies units as bytes would show.
    HRESULT GetDescription(os::BSTR* p) override { return GiveText(p, u"caf\u00e9"); }
    HRESULT SetCacheLockLevel(uint32_t) override { return S_FALSE; }
    HRESULT GetCacheLockLevel(uint32_t* p) override { return p ? (*p = 2, S_OK) : E_INVALIDARG; }
    HRESULT IsContinuable() override { return S_OK; }
    HRESULT GetCreationTime(uint64_t* p) override { return p ? (*p = 1, S_OK) : E_INVALIDARG; }
    HRESULT GetCompletionTime(uint64_t* p) override { return p ? (*p = 0, S_OK) : E_INVALIDARG; }
    // The highest 64-bit value as a time, next to a creation time of 1 and a completion time of 0,
    // so the three getters cover both ends of the range.
    HRESULT GetRemovingToRecycleTime(uint64_t* p) override {
        return p ? (*p = UINT64_MAX, S_OK) : E_INVALIDARG;
    }
    HRESULT SetFileSafetyFlag(uint32_t) override { return S_OK; }
    HRESULT GetFileSafetyFlag(uint32_t* p) override { return p ? (*p = 0, S_OK) : E_INVALIDARG; }
    HRESULT Rename(os::BSTR) override { return E_FAIL; }

    HRESULT IsPreDownload() override { return S_FALSE; }
    HRESULT StartPreDownload() override { return E_FAIL; }
    HRESULT ConfirmPreDownload(const char16_t*, const char16_t*, const char16_t*, bool) override {
        return E_FAIL;
    }
    HRESULT GetUrl(os::BSTR* p) override { return GiveText(p, u"http://a/b.bin"); }
    HRESULT GetReferenceUrl(os::BSTR* p) override { return GiveText(p, u""); }
    HRESULT ChangeUrl(const char16_t*, const char16_t*) override { return S_OK; }
    // Writes 20 bytes of 0xAB, so the caller's buffer must hold at least 20. GetGcid fails without
    // touching its buffer, which lets a test meet both a filled and an unfilled one.
    HRESULT GetCid(uint8_t* p) override { return p ? (std::memset(p, 0xAB, 20), S_OK) : E_FAIL; }
    HRESULT GetGcid(uint8_t*) override { return E_FAIL; }
    HRESULT SetFileNameFixed(bool) override { return S_OK; }
    HRESULT IsFileNameFixed() override { return S_FALSE; }
    HRESULT SetFileName(const char16_t*, bool, bool) override { return S_OK; }

protected:
    ~CDoubleTask() = default;
};

// Defined only now because GiveNew creates a CDoubleTask and converts it to ITask, and both need
// the full class.
inline HRESULT CDoubleStatusDetail::GetTask(ITask** pp) { return GiveNew<CDoubleTask, ITask>(pp); }
inline HRESULT CDoubleTaskBasic::GetTask(ITask** pp) { return GiveNew<CDoubleTask, ITask>(pp); }

// The parts of a task: an extra answering its six side interfaces, its channel
// information and detail, and a file operator with the VIP records and
// details it hands out. Each object they hand out is a new double.

class CDoubleChannelDetail : public ITaskChannelDetail, CLiveDouble {
public:
    using Interfaces = os::InterfaceMap<ITaskChannelDetail>;
    HRESULT GetResourceType(uint32_t* p) override { return p ? (*p = 4, S_OK) : E_INVALIDARG; }
    HRESULT GetDownloadSize(uint64_t* p) override {
        return p ? (*p = UINT64_MAX, S_OK) : E_INVALIDARG;
    }
    HRESULT GetDownloadSpeed(uint32_t* p) override {
        return p ? (*p = 1u << 31, S_OK) : E_INVALIDARG;
    }

protected:
    ~CDoubleChannelDetail() = default;
};

// All sizes come from Size and all speeds from Speed, so the getters of one kind can't be told
// apart by value. What differs is the error for a null pointer: E_POINTER from those two,
// E_INVALIDARG from GetBlockCount.
class CDoubleChannelInfo : public ITaskChannelInfo, public ITaskChannelInfo2, CLiveDouble {
public:
    using Interfaces = os::InterfaceMap<ITaskChannelInfo, ITaskChannelInfo2>;
    HRESULT GetTask(ITask** pp) override { return GiveNew<CDoubleTask, ITask>(pp); }
    HRESULT GetBlockCount(uint32_t* p) override { return p ? (*p = 1, S_OK) : E_INVALIDARG; }
    // Agrees with GetBlockCount, which answers 1: index 0 is the sole block. The three out
    // pointers are not checked, so the caller must pass valid ones.
    HRESULT GetBlockItem(uint32_t index, uint64_t* pBegin, uint64_t* pEnd,
                         uint32_t* pChannel) override {
        // Tested before anything is written, so for index 1 and above the out values keep what the
        // caller had. Index 0 gives the widest block there is, from 0 to UINT64_MAX.
        if (index >= 1) return kIndexOutOfRange;
        *pBegin = 0, *pEnd = UINT64_MAX, *pChannel = 4;
        return S_OK;
    }
    HRESULT GetOriginChannelDownloadSize(uint64_t* p) override { return Size(p); }
    HRESULT GetCommonP2pChannelDownloadSize(uint64_t* p) override { return Size(p); }
    HRESULT GetCommonP2sChannelDownloadSize(uint64_t* p) override { return Size(p); }
    HRESULT GetOfflineChannelDownloadSize(uint64_t* p) override { return Size(p); }
    HRESULT GetVipChannelDownloadSize(uint64_t* p) override { return Size(p); }
    // Writes both numbers or neither: if one pointer is null the other target stays untouched and
    // the answer is E_POINTER.
    HRESULT GetCommonP2sChannelServerInfo(uint32_t* a, uint32_t* b) override {
        return a && b ? (*a = 1, *b = 2, S_OK) : E_POINTER;
    }
    HRESULT GetCommonP2pChannelPeerInfo(uint32_t*, uint32_t*, uint32_t*, uint32_t*,
                                        uint32_t*) override {
        return E_FAIL;
    }
    HRESULT GetOriginChannelDownloadSpeed(uint32_t* p) override { return Speed(p); }
    HRESULT GetCommonP2pChannelDownloadSpeed(uint32_t* p) override { return Speed(p); }
    HRESULT GetCommonP2sChannelDownloadSpeed(uint32_t* p) override { return Speed(p); }
    HRESULT GetOfflineChannelDownloadSpeed(uint32_t* p) override { return Speed(p); }
    HRESULT GetVipChannelDownloadSpeed(uint32_t* p) override { return Speed(p); }
    // Ignores the channel number, so a detail comes back for whatever number the script passes.
    HRESULT TrackChannel(uint32_t, ITaskChannelDetail** pp) override {
        return GiveNew<CDoubleChannelDetail, ITaskChannelDetail>(pp);
    }

protected:
    ~CDoubleChannelInfo() = default;

private:
    // 2^63 is a power of two and so exact as a Lua number, yet too large for a signed 64-bit
    // integer: a getter that goes through int64_t would answer a negative size.
    static HRESULT Size(uint64_t* p) { return p ? (*p = 1ull << 63, S_OK) : E_POINTER; }
    static HRESULT Speed(uint32_t* p) { return p ? (*p = UINT32_MAX, S_OK) : E_POINTER; }
};

// Completes every request at once, hands out socket information with a
// block, two file names and one text value.
class CDoubleTaskExtra : public CDoubleExtra<>, CLiveDouble {
public:
    HRESULT GetTask(ITask** pp) override { return GiveNew<CDoubleTask, ITask>(pp); }
    HRESULT GetDuplicatedSourceTask(ITaskBasic** pp) override {
        return GiveNew<CDoubleTaskBasic>(pp);
    }
    HRESULT SetProxy(uint32_t, IProxyInfo*) override { return S_OK; }
    HRESULT GetProxy(uint32_t, IProxyInfo**) override { return E_FAIL; }
    // The three requests differ in name only. They all run Complete, which calls the callback
    // before the request returns, so the binding must have its callback state ready before it
    // makes the request.
    HRESULT RequestPlayDispatchSupportedAsync(os::IUnknown* callback, uint32_t cookie) override {
        return Complete<IEngineRequestCallback>(callback, cookie);
    }
    HRESULT RequestFailureErrorCodeAsync(os::IUnknown* callback, uint32_t cookie) override {
        return Complete<IEngineRequestCallback>(callback, cookie);
    }
    HRESULT RequestAccelerationSupportedAsync(os::IUnknown* callback, uint32_t cookie) override {
        return Complete<IEngineRequestCallback>(callback, cookie);
    }
    HRESULT GetChannelInfo(ITaskChannelInfo** pp) override {
        return GiveNew<CDoubleChannelInfo, ITaskChannelInfo>(pp);
    }
    HRESULT SetSocketConnectInfo(const te_socket_connect_record*, const uint8_t*,
                                 uint32_t) override {
        return S_OK;
    }
    // Hands out a block of two bytes, 7 and 8, made with new[]. It belongs to the caller until it
    // goes back through ReleaseSocketConnectInfo, whose delete[] matches that allocation.
    HRESULT GetSocketConnectInfo(te_socket_connect_record* pRecord, uint8_t** ppBlock,
                                 uint32_t* pSize) override {
        // *ppBlock must be null on entry. This refuses a caller that forgot to initialise its
        // pointer or still holds an earlier block, which the assignment below would otherwise
        // overwrite and leak.
        if (!pRecord || !ppBlock || *ppBlock || !pSize) return E_INVALIDARG;
        *pRecord = {};
        *ppBlock = new uint8_t[2]{7, 8};
        *pSize = 2;
        return S_OK;
    }
    HRESULT ReleaseSocketConnectInfo(uint8_t* block) override {
        // The block must be the one GetSocketConnectInfo gave, returned once. A null block is
        // fine, since delete[] does nothing with it.
        delete[] block;
        return S_OK;
    }
    // Gives the caller an array from new[] holding two separately allocated strings, "a.bin" and
    // "b.bin". Both levels are freed by ReleaseDownloadFileList, so the caller passes back the
    // same array and count. Neither out pointer is checked.
    HRESULT GetDownloadFileList(os::BSTR** ppFiles, uint32_t* pCount) override {
        *ppFiles = new os::BSTR[2]{os::SysAllocString(u"a.bin"), os::SysAllocString(u"b.bin")};
        *pCount = 2;
        return S_OK;
    }
    HRESULT ReleaseDownloadFileList(os::BSTR* files, uint32_t count) override {
        // The strings go first, as the array that holds their pointers is deleted right after. A
        // count below the one handed out would leak the remaining strings, one above it would read
        // past the array.
        for (uint32_t i = 0; i < count; ++i) os::SysFreeString(files[i]);
        delete[] files;
        return S_OK;
    }
    HRESULT SetUserData(const os::GUID*, os::BSTR, const os::VARIANT*) override { return S_OK; }
    // Fills the variant without clearing it first, so the caller must pass one that owns nothing.
    // Afterwards the caller owns the string and frees it by clearing the variant. The GUID and the
    // name are ignored: each lookup finds "x".
    HRESULT GetUserData(const os::GUID*, os::BSTR, os::VARIANT* pValue) override {
        pValue->vt = os::VT_BSTR;
        pValue->bstrVal = os::SysAllocString(u"x");
        return S_OK;
    }

protected:
    ~CDoubleTaskExtra() = default;

private:
    template <class Callback>
    HRESULT Complete(os::IUnknown* callback, uint32_t cookie) {
        // Each sink answers its own callback id only: ask for them all.
        for (const os::IID* iid :
             {&IPlayDispatchSupportedCallback::kIid, &IFailureErrorCodeCallback::kIid,
              &IAccelerationSupportedCallback::kIid}) {
            // A new pointer for each id, so that a sink found in one round is released before the
            // next. One Callback type receives all three interfaces, so each of them must have it
            // as its base at the same address.
            os::ComPtr<Callback> sink;
            // Completes the sink for each id it answers, so a sink that answered two of them would
            // be called twice. A null callback skips the loop body's work, and the last test
            // covers a QueryInterface that reports success but gives no pointer. The ComPtr keeps
            // the sink alive during its own Complete.
            if (callback && SUCCEEDED(callback->QueryInterface(*iid, sink.PutVoid())) && sink)
                (void)sink->Complete(static_cast<ITaskExtra*>(this), S_OK, cookie);
        }
        // S_OK also when no sink was found, so a callback that answers none of the ids passes
        // silently.
        return S_OK;
    }
};

// Adds the live count to the real CVipServerInfo and overrides nothing else. What a script sets on
// it is handled by the production class, unlike in the doubles with fixed answers.
// CDoubleVipPeerInfo does the same for peers.
class CDoubleVipServerInfo : public CVipServerInfo, CLiveDouble {
protected:
    ~CDoubleVipServerInfo() override = default;
};
class CDoubleVipPeerInfo : public CVipPeerInfo, CLiveDouble {
protected:
    ~CDoubleVipPeerInfo() override = default;
};

class CDoubleVipResourceInfo : public IVipResourceInfo, CLiveDouble {
public:
    using Interfaces = os::InterfaceMap<IVipResourceInfo>;
    // Text with a fixed address of the local machine; the port beside it is 65535, the highest a
    // uint16_t holds, so a conversion through a signed 16-bit value would give -1.
    HRESULT GetIp(os::BSTR* p) override { return GiveText(p, u"127.0.0.1"); }
    HRESULT GetPort(uint16_t* p) override { return p ? (*p = 65535, S_OK) : E_INVALIDARG; }

protected:
    ~CDoubleVipResourceInfo() = default;
};

class CDoubleVipResourceInfoList : public IVipResourceInfoList, CLiveDouble {
public:
    using Interfaces = os::InterfaceMap<IVipResourceInfoList>;
    // Two items, so the index the surface's filler reads ("1") finds one.
    HRESULT GetCount(uint32_t* p) override { return p ? (*p = 2, S_OK) : E_INVALIDARG; }
    HRESULT GetItem(uint32_t index, IVipResourceInfo** pp) override {
        // The bound repeats the 2 of GetCount and must change with it. Indexes 0 and 1 give a new
        // item each time; 2 and above fail before pp is looked at.
        if (index >= 2) return kIndexOutOfRange;
        return GiveNew<CDoubleVipResourceInfo, IVipResourceInfo>(pp);
    }

protected:
    ~CDoubleVipResourceInfoList() = default;
};

// Four-byte answers all come from Number and are UINT32_MAX, which would turn into -1 if the
// binding read them as signed. GetRedirectResourceId fails, so one text getter succeeds and one
// does not.
class CDoubleResourceStatusDetail : public IResourceStatusDetail, CLiveDouble {
public:
    using Interfaces = os::InterfaceMap<IResourceStatusDetail>;
    HRESULT GetResourceType(uint32_t* p) override { return Number(p); }
    HRESULT GetStatus(uint32_t* p) override { return Number(p); }
    HRESULT GetResourceId(os::BSTR* p) override { return GiveText(p, u"id"); }
    HRESULT GetReceiveSize(uint64_t* p) override {
        return p ? (*p = UINT64_MAX, S_OK) : E_INVALIDARG;
    }
    HRESULT GetConnectionCount(uint32_t* p) override { return Number(p); }
    HRESULT GetRedirectResourceId(os::BSTR*) override { return E_FAIL; }
    HRESULT GetErrorCode(uint32_t* p) override { return Number(p); }
    HRESULT GetTickTime(uint32_t* p) override { return Number(p); }

protected:
    ~CDoubleResourceStatusDetail() = default;

private:
    static HRESULT Number(uint32_t* p) { return p ? (*p = UINT32_MAX, S_OK) : E_INVALIDARG; }
};

// Answers six interfaces and keeps no state: adding, removing, enabling or tracking something
// changes no later answer. Its requests call back through CompleteNow with one of its interface
// faces, and the getters that go with them work on their own, with no request needed before.
class CDoubleFileOperator : public ITaskFileOperator,
                            public ITaskFileOperator2,
                            public ITaskFileOperator3,
                            public ITaskFileOperator4,
                            public ITaskFileOperator5,
                            public ITaskFileOperator6,
                            CLiveDouble {
public:
    using Interfaces = os::InterfaceMap<ITaskFileOperator, ITaskFileOperator2, ITaskFileOperator3,
                                        ITaskFileOperator4, ITaskFileOperator5, ITaskFileOperator6>;

    HRESULT RequestPlayUrlAsync(os::IUnknown* callback, uint32_t cookie) override {
        CompleteNow<IPlayUrlCallback>(callback, static_cast<ITaskFileOperator*>(this), cookie);
        return S_OK;
    }
    HRESULT GetPlayUrl(os::BSTR* p) override { return GiveText(p, u"http://127.0.0.1:1/p"); }
    HRESULT AddServerResource(const char16_t*, const char16_t*, const char16_t*) override {
        return S_OK;
    }
    HRESULT RequestVipResourceInfoStatusAsync(bool, os::IUnknown* callback,
                                              uint32_t cookie) override {
        CompleteNow<IVipResourceInfoStatusCallback>(callback, static_cast<ITaskFileOperator*>(this),
                                                    cookie);
        return S_OK;
    }
    // Fails although the matching request above completes, so a script that reads the status after
    // its callback meets an error instead of a number.
    HRESULT GetVipResourceInfoStatus(uint32_t*) override { return E_FAIL; }
    HRESULT RequestVipResourceInfoListAsync(os::IUnknown* callback, uint32_t cookie) override {
        CompleteNow<IVipResourceInfoListCallback>(callback, static_cast<ITaskFileOperator*>(this),
                                                  cookie);
        return S_OK;
    }
    // Entry to the record doubles: the list made here gives out items, so the classes of both are
    // reached from a file operator by calls alone.
    HRESULT GetVipResourceInfoList(IVipResourceInfoList** pp) override {
        return GiveNew<CDoubleVipResourceInfoList, IVipResourceInfoList>(pp);
    }
    HRESULT EnableVipResource(bool) override { return S_OK; }
    HRESULT IsVipResourceEnabled() override { return S_FALSE; }
    // Doesn't store the records; Given checks just that the array the binding built has no gap.
    // The remove methods below skip even that and answer S_OK to whatever they get.
    HRESULT AddOffLineServerResource(IVipServerInfo* const* infos, uint32_t count, bool) override {
        return Given(infos, count);
    }
    HRESULT RemoveOfflineServerResource(IVipServerInfo* const*, uint32_t) override { return S_OK; }
    HRESULT AddOfflinePeerResource(IVipPeerInfo* const* infos, uint32_t count, bool) override {
        return Given(infos, count);
    }
    HRESULT RemoveOfflinePeerResource(const uint8_t*, uint32_t) override { return S_OK; }
    HRESULT AddVipServerResource(IVipServerInfo* const* infos, uint32_t count, bool) override {
        return Given(infos, count);
    }
    HRESULT RemoveVipServerResource(IVipServerInfo* const*, uint32_t) override { return S_OK; }
    // The object made here is what a script later passes back to AddVipServerResource or
    // AddOffLineServerResource, so those methods can be called with a real argument of the right
    // class.
    HRESULT CreateVipServerInfoSetting(IVipServerInfoSetting** pp) override {
        return GiveNew<CDoubleVipServerInfo, IVipServerInfoSetting>(pp);
    }
    HRESULT CreateVipPeerInfoSetting(IVipPeerInfoSetting** pp) override {
        return GiveNew<CDoubleVipPeerInfo, IVipPeerInfoSetting>(pp);
    }
    HRESULT GetTaskExtra(ITaskExtra** pp) override {
        return GiveNew<CDoubleTaskExtra, ITaskExtra>(pp);
    }
    // A negative index from a signed getter: read as unsigned it would reach the script as
    // 4294967295.
    HRESULT GetFileIndex(int32_t* p) override { return p ? (*p = -1, S_OK) : E_INVALIDARG; }
    HRESULT TrackRemoteTaskStatus(bool) override { return S_OK; }
    HRESULT IsRemoteTaskStatusTracked() override { return S_OK; }
    HRESULT GetRemoteTaskStatus(uint32_t*) override { return E_FAIL; }
    HRESULT RequestCdnResourceCountAsync(uint32_t, os::IUnknown* callback,
                                         uint32_t cookie) override {
        // This callback gets the ITaskFileOperator3 face as its sender, while the three requests
        // above pass ITaskFileOperator. The casts are not interchangeable, as each base has its
        // own address inside the object.
        CompleteNow<ICdnResourceCountCallback>(callback, static_cast<ITaskFileOperator3*>(this),
                                               cookie);
        return S_OK;
    }
    HRESULT GetCdnResourceCount(uint32_t, uint32_t* p) override {
        return p ? (*p = 3, S_OK) : E_INVALIDARG;
    }
    HRESULT AddCdnResource(uint32_t) override { return E_FAIL; }
    HRESULT RemoveCdnResoure(uint32_t) override { return S_FALSE; }
    HRESULT IsCdnResourceEnabled(uint32_t) override { return S_FALSE; }
    HRESULT GetResourceDownloadSize(uint32_t, uint64_t* p) override {
        return p ? (*p = UINT64_MAX, S_OK) : E_INVALIDARG;
    }
    HRESULT SetDownloadVideoFileTime(int32_t) override { return S_OK; }
    HRESULT GetHeadFirstStatus(uint32_t* p) override { return p ? (*p = 2, S_OK) : E_INVALIDARG; }
    HRESULT GetLogicFileIndex(uint32_t* p) override { return p ? (*p = 0, S_OK) : E_INVALIDARG; }
    HRESULT TrackResourceStatusDetail(uint32_t, bool) override { return S_OK; }
    HRESULT GetResourceCount(uint32_t, uint32_t* p) override {
        return p ? (*p = 2, S_OK) : E_INVALIDARG;
    }
    // Ignores the resource type, as GetResourceCount does, so both agree on two entries, index 0
    // and 1, for whatever type is asked. The bound must follow that count.
    HRESULT GetResourceStatusDetail(uint32_t, uint32_t index, IResourceStatusDetail** pp) override {
        if (index >= 2) return kIndexOutOfRange;
        return GiveNew<CDoubleResourceStatusDetail, IResourceStatusDetail>(pp);
    }
    HRESULT SetTaskVerificationInfo(ITaskVerificationInfo*) override { return E_NOTIMPL; }
    HRESULT CreateTaskVerificationInfo(ITaskVerificationInfoSetting**) override {
        return E_NOTIMPL;
    }
    HRESULT SetDownloadPosition(uint64_t) override { return S_OK; }

protected:
    ~CDoubleFileOperator() = default;

private:
    // A list the binding built: no element null.
    template <class I>
    static HRESULT Given(I* const* infos, uint32_t count) {
        // With a count of 0 the loop doesn't run, so a null array is accepted as an empty list.
        // With a count of 2, a null array or a null second element gives E_INVALIDARG.
        for (uint32_t i = 0; i < count; ++i)
            if (!infos || !infos[i]) return E_INVALIDARG;
        return S_OK;
    }
};

// Has to wait for the complete CDoubleTaskExtra, whose own GetTask in turn needs CDoubleTask
// complete; hence the order of the classes and this body outside its class.
inline HRESULT CDoubleTask::GetExtra(ITaskExtra** pp) {
    return GiveNew<CDoubleTaskExtra, ITaskExtra>(pp);
}

// Takes no listener, creates P2SP tasks, finds every id.
class CDoubleTaskMgr : public ITaskMgr, public ITaskMgr2, CLiveDouble {
public:
    using Interfaces = os::InterfaceMap<ITaskMgr, ITaskMgr2>;
    // Refuses a null sink but takes no reference to a valid one and never raises an event. A
    // listener added through the binding is therefore not called by this double, and DetachEvent
    // accepts a sink that was never attached.
    HRESULT AttachEvent(os::IUnknown* sink) override { return sink ? S_OK : E_INVALIDARG; }
    HRESULT DetachEvent(os::IUnknown* sink) override { return sink ? S_OK : E_INVALIDARG; }
    HRESULT CreateP2spTask(const char16_t* url, const char16_t* referenceUrl,
                           const char16_t* folder, const char16_t* name,
                           const char16_t* description, IP2spTask** pp) override {
        // Forwards to the Ex form, so the rule for the url is kept in one place; the two extra
        // numbers are passed as 0 and ignored there.
        return CreateP2spTaskEx(url, referenceUrl, folder, name, description, 0, 0, pp);
    }
    // Takes a null or empty url, unlike CreateP2spTask, so a task comes back whatever text the
    // script gave.
    HRESULT CreatePreDownloadP2spTask(const char16_t*, const char16_t*, IP2spTask** pp) override {
        return GiveNew<CDoubleTask, IP2spTask>(pp);
    }
    HRESULT CreateImportedP2spTask(IP2spTaskImporterResult*, IP2spTask**) override {
        return E_NOTIMPL;
    }
    // Ignores the seed file, the file selection and the texts, and takes its double from the
    // family support header, as CreateEmuleTask does.
    HRESULT CreateBtTask(const char16_t*, IBtSeedFileInfo*, const char16_t*, const char16_t*,
                         const uint32_t*, uint32_t, const char16_t* const*, uint32_t,
                         IBtTask** pp) override {
        return GiveNewFamilyDouble<CDoubleBtTask>(pp);
    }
    HRESULT CreateImportedBtTask(IBtTaskImporterResult*, IBtSeedFileInfo*, const uint32_t*,
                                 uint32_t, const char16_t* const*, uint32_t, IBtTask**) override {
        return E_NOTIMPL;
    }
    HRESULT CreateEmuleTask(const char16_t*, const char16_t*, const char16_t*, const char16_t*,
                            const char16_t*, IEmuleTask** pp) override {
        return GiveNewFamilyDouble<CDoubleEmuleTask>(pp);
    }
    HRESULT CreateImportedEmuleTask(IEmuleTaskImporterResult*, IEmuleTask**) override {
        return E_NOTIMPL;
    }
    // Needs a source task, though nothing is copied from it: the result is an ordinary new
    // CDoubleTask.
    HRESULT CreateDuplicatedTask(ITask* task, ITask** pp) override {
        return task ? GiveNew<CDoubleTask, ITask>(pp) : E_INVALIDARG;
    }
    // Accepts the request and drops the callback, as the load and find methods do. A script
    // callback given to one of them is thus never run by this double, and its reference must still
    // be released.
    HRESULT DestroyTaskAsync(ITaskBasic*, uint32_t, os::IUnknown*, uint32_t) override {
        return S_OK;
    }
    HRESULT LoadInitiallyAsync(os::IUnknown*, uint32_t) override { return S_OK; }
    HRESULT LoadTaskAsync(ITaskBasic**, uint32_t, uint32_t, os::IUnknown*, uint32_t) override {
        return S_OK;
    }
    HRESULT EnumTask(int32_t, IEnumTask**) override { return E_NOTIMPL; }
    HRESULT FindTaskAsync(uint32_t, const char16_t*, uint32_t, os::IUnknown*, uint32_t) override {
        return S_OK;
    }
    HRESULT GetTaskFromId(uint64_t, ITaskBasic** pp) override {
        return GiveNew<CDoubleTaskBasic>(pp);
    }
    HRESULT GetInstanceCounts(uint32_t* pTasks, uint32_t* pExtras) override {
        // Both pointers are checked before either is written, so a failed call leaves both numbers
        // alone. The answers are the two ends of the 32-bit range.
        if (!pTasks || !pExtras) return E_INVALIDARG;
        *pTasks = UINT32_MAX;
        *pExtras = 0;
        return S_OK;
    }
    HRESULT DestroyTaskAsync(ITaskBasic**, uint32_t, uint32_t, os::IUnknown*, uint32_t) override {
        return S_OK;
    }
    HRESULT FindTaskAsync(uint32_t, const char16_t* const*, uint32_t, uint32_t, os::IUnknown*,
                          uint32_t) override {
        return S_OK;
    }
    HRESULT CreateP2spTaskEx(const char16_t* url, const char16_t*, const char16_t*, const char16_t*,
                             const char16_t*, uint32_t, uint32_t, IP2spTask** pp) override {
        // The one condition on creating a P2SP task here: a null or empty url gives E_INVALIDARG
        // and no task is made. A bad argument that the binding turned into empty text is therefore
        // answered with a failure.
        if (!url || !*url) return E_INVALIDARG;
        return GiveNew<CDoubleTask, IP2spTask>(pp);
    }
    HRESULT CreatePreDownloadP2spTaskEx(const char16_t*, const char16_t*, uint32_t, uint32_t,
                                        IP2spTask** pp) override {
        return GiveNew<CDoubleTask, IP2spTask>(pp);
    }

protected:
    ~CDoubleTaskMgr() = default;
};

// A class as a script state holds it: its name, its parent's and its own methods.
struct ScriptClass {
    std::string name;
    // Empty when the class table names no parent. MethodsOf looks it up as a key of the class map,
    // so an empty or unregistered name ends the walk up.
    std::string parent;
    // Without the inherited ones; MethodsOf adds those. The order is that of a Lua table walk and
    // not to be relied on.
    std::vector<std::pair<std::string, lua_CFunction>> methods;
};

// Every class registered in L, by name (the class of the global object among them).
inline std::map<std::string, ScriptClass> RegisteredScriptClasses(lua_State* L) {
    std::map<std::string, ScriptClass> classes;
    // Kept so that the stack can be put back at the end to exactly what the caller had.
    const int top = lua_gettop(L);
    lua_pushnil(L);
    while (lua_next(L, LUA_REGISTRYINDEX)) {
        // The key is tested with lua_type and not lua_isstring, which is true for numbers too:
        // lua_tostring on a number key would change it in place and confuse lua_next. The registry
        // also holds references under integer keys, and those are skipped here.
        if (lua_type(L, -2) == LUA_TSTRING && lua_istable(L, -1)) {
            // Each push moves the class table one slot down, hence the indexes -1, -2, -3.
            // Afterwards the class name is at -3, the parent at -2 and the method table at -1.
            lua_getfield(L, -1, ZKLRT_CLASS_FIELD);
            lua_getfield(L, -2, ZKLRT_PARENT_FIELD);
            lua_getfield(L, -3, "__zk_methods");
            // A registry table counts as a class only with both a class name and a method table,
            // which filters out the other tables that libraries keep there. A missing parent is
            // allowed.
            if (lua_isstring(L, -3) && lua_istable(L, -1)) {
                // Keyed by the name inside the table, not by the registry key, because that name
                // is what ClassOf later reads from an object's metatable.
                ScriptClass& c = classes[lua_tostring(L, -3)];
                c.name = lua_tostring(L, -3);
                if (lua_isstring(L, -2)) c.parent = lua_tostring(L, -2);
                lua_pushnil(L);
                while (lua_next(L, -2)) {
                    // Leaves out entries that are not C functions, since the surface calls each
                    // method through its lua_CFunction.
                    if (lua_type(L, -2) == LUA_TSTRING && lua_iscfunction(L, -1))
                        c.methods.emplace_back(lua_tostring(L, -2), lua_tocfunction(L, -1));
                    // Drops the value and leaves the key, from which lua_next finds the next
                    // entry.
                    lua_pop(L, 1);
                }
            }
            lua_pop(L, 3);
        }
        lua_pop(L, 1);
    }
    lua_settop(L, top);
    return classes;
}

// A value the surface passes as an argument: its name and how it is pushed. The
// fillers are what a method accepts most often: "1" reads as text and as a number.
struct BadValue {
    // Goes into the description of a failed call, so it must tell the value apart from the others
    // without printing it.
    const char* name;
    // Must leave exactly one value on the stack: CallOnStack counts the arguments by the stack
    // height, so a push of none or two would shift those after it.
    void (*push)(lua_State* L);
};

// Compiles and runs a small chunk whose result is the function. It accepts any arguments and
// returns nothing, so it can stand in for whatever callback a method wants.
inline void PushEmptyFunction(lua_State* L) {
    (void)luaL_loadstring(L, "return function(...) end");
    lua_call(L, 0, 1);
}

// The order matters: PushSelf takes the foreign userdata by its index, 5, so new values belong
// after it. Each bad string contains "secret", the word CheckErrorText searches for, and a new
// string value must contain it too. The numbers sit just past a limit: 2^31 is the first that does
// not fit int32_t, 2^63 int64_t and 2^64 uint64_t.
inline const BadValue kBadValues[] = {
    {"nil", [](lua_State* L) { lua_pushnil(L); }},
    {"table without functions",
     [](lua_State* L) {
         // The table does have a "Complete" entry, but it is the number 1. A binding that checks
         // just that the field exists would take it for a callback and try to call it.
         lua_newtable(L);
         lua_pushinteger(L, 1);
         lua_setfield(L, -2, "Complete");
     }},
    {"empty table", [](lua_State* L) { lua_newtable(L); }},
    {"boolean", [](lua_State* L) { lua_pushboolean(L, 1); }},
    {"function", PushEmptyFunction},
    {"foreign userdata", [](lua_State* L) { *static_cast<void**>(lua_newuserdata(L, 8)) = L; }},
    {"2^31", [](lua_State* L) { lua_pushnumber(L, 2147483648.0); }},
    {"2^63", [](lua_State* L) { lua_pushnumber(L, 9223372036854775808.0); }},
    {"2^64", [](lua_State* L) { lua_pushnumber(L, 18446744073709551616.0); }},
    {"-2^64", [](lua_State* L) { lua_pushnumber(L, -18446744073709551616.0); }},
    {"NaN", [](lua_State* L) { lua_pushnumber(L, std::numeric_limits<double>::quiet_NaN()); }},
    {"+inf", [](lua_State* L) { lua_pushnumber(L, HUGE_VAL); }},
    {"-inf", [](lua_State* L) { lua_pushnumber(L, -HUGE_VAL); }},
    {"bad UTF-8", [](lua_State* L) { lua_pushstring(L, "secret\xff\xfe"); }},
    {"NUL", [](lua_State* L) { lua_pushlstring(L, "secret\0tail", 11); }},
    {"stale cookie", [](lua_State* L) { lua_pushnumber(L, 16777216.0); }},
    {"object of another class",
     [](lua_State* L) { lua_getfield(L, LUA_GLOBALSINDEX, kTorvaneScriptObjectName); }},
    {"port 65536", [](lua_State* L) { lua_pushnumber(L, 65536.0); }},
    {"-1", [](lua_State* L) { lua_pushnumber(L, -1.0); }},
    {"15 bytes", [](lua_State* L) { lua_pushliteral(L, "secret789012345"); }},
    {"list with a hole",
     [](lua_State* L) {
         // Sets entries 1 and 3 and leaves 2 nil. Lua may report the length of such a table as 1
         // or 3, so a binding that loops up to the length must cope with a nil element.
         lua_newtable(L);
         lua_pushliteral(L, "secret");
         lua_rawseti(L, -2, 1);
         lua_pushliteral(L, "secret");
         lua_rawseti(L, -2, 3);
     }},
    // A table whose every read through "__index" answers "secret".
    {"table with __index",
     [](lua_State* L) {
         // The table itself is empty; the metatable's function answers each missing key. Code that
         // reads fields with lua_getfield sees text everywhere, while raw reads see nothing.
         lua_newtable(L);
         (void)luaL_loadstring(L, "return {__index = function() return 'secret' end}");
         lua_call(L, 0, 1);
         lua_setmetatable(L, -2);
     }},
};
// Discover gives the same filler to all positions of a call. The first passes as text and, through
// Lua's own conversion, as a number; the second as a callback.
inline const BadValue kFillers[] = {
    {"\"1\"", [](lua_State* L) { lua_pushliteral(L, "1"); }},
    {"function", PushEmptyFunction},
};

// The arguments after argument 1 that a call passes.
using ScriptArgs = std::vector<const BadValue*>;

// What argument 1 of a call is.
// ForgedObject is a userdata of no size whose metatable names the class, as a
// script makes one with newproxy.
enum class ScriptSelf { Object, None, Nil, Number, OtherClass, ForeignUserdata, ForgedObject };

// A script state with the binding registered, the global object over holder,
// the TaskMgr object over holder's TaskMgr holder and, when holder has one, the
// CategoryMgr object over its CategoryMgr holder as its first objects, and one
// object of every class found from them. Each call runs protected and must end
// in an error or a return; Fail hears every rule a call broke.
class CScriptSurface {
public:
    // REQUIRES: holder->taskMgr set; L outlives the surface.
    CScriptSurface(lua_State* L, CTorvaneScriptHolder* holder,
                   std::function<void(const std::string&)> fail)
        : m_L(L), m_fail(std::move(fail)) {
        (void)RegisterScriptEnvironment(L);
        // A copy taken once, after registration. A class registered in L later is unknown to the
        // surface, and its methods are not called.
        m_classes = RegisteredScriptClasses(L);
        // The pool is a Lua table from class name to one object of that class. The registry
        // reference keeps the table, and so its objects, from being collected while the surface
        // uses them.
        lua_newtable(L);
        m_pool = luaL_ref(L, LUA_REGISTRYINDEX);
        (void)ZKLRT_PushZKObject(L, kTorvaneScriptClassName, holder);
        // Takes the pushed value off the stack again. The global object and the TaskMgr object go
        // in first, since PushSelf uses them as the object of another class.
        Keep();
        (void)ZKLRT_PushZKObject(L, kTaskMgrScriptClassName, holder->taskMgr.get());
        Keep();
        // The download helpers, which only a kernel hands out.
        Seed(kP2spDownloadHelperScriptClassName,
             static_cast<IP2spDownloadHelper*>(os::ComObject<CDoubleP2spHelper>::Create().Get()));
        // The ComPtr that Create returns lives until the end of this statement. Afterwards the
        // double lives on the references that the script object holds, so it goes away when that
        // object is collected.
        Seed(kBtDownloadHelperScriptClassName, os::ComObject<CDoubleBtHelper>::Create().Get());
        Seed(kEmuleDownloadHelperScriptClassName,
             os::ComObject<CDoubleEmuleHelper>::Create().Get());
        // One object of each family class, since only the first object of a
        // parent class is kept and casts from it: the common extra's double
        // first, so that the TaskExtra object is that one.
        SeedFace<ITaskExtra>(kTaskExtraScriptClassName, os::ComObject<CDoubleTaskExtra>::Create());
        // The class name is that of the derived family, but the pointer is passed as the common
        // ITask face, the form in which PushHolderAsScriptObject takes it. The extras and details
        // below are passed as their common faces in the same way.
        SeedFace<ITask>(kBtTaskScriptClassName, os::ComObject<CDoubleBtTask>::Create());
        SeedFace<ITask>(kEmuleTaskScriptClassName, os::ComObject<CDoubleEmuleTask>::Create());
        SeedFace<ITaskExtra>(kBtTaskExtraScriptClassName, os::ComObject<CDoubleBtExtra>::Create());
        SeedFace<ITaskExtra>(kEmuleTaskExtraScriptClassName,
                             os::ComObject<CDoubleEmuleExtra>::Create());
        SeedFace<ITaskExtra>(kP2spTaskExtraScriptClassName,
                             os::ComObject<CDoubleP2spExtra>::Create());
        SeedFace<ITaskStatusDetail>(kBtTaskStatusDetailScriptClassName,
                                    os::ComObject<CDoubleBtDetail>::Create());
        SeedFace<ITaskStatusDetail>(kEmuleTaskStatusDetailScriptClassName,
                                    os::ComObject<CDoubleEmuleDetail>::Create());
        // No class the two hand out gives a file operator: one comes as a seed.
        os::ComPtr<ITaskFileOperator> op;
        // If the double can't be made nothing is pushed, so Keep must stay inside this block:
        // outside it would pop a value that isn't there.
        if (SUCCEEDED(GiveNew<CDoubleFileOperator, ITaskFileOperator>(op.Put()))) {
            (void)PushInterfaceAsScriptObject(L, kTaskFileOperatorScriptClassName, op.Get());
            Keep();
        }
        // Ends the constructor for a holder without a CategoryMgr, so a seed that does not depend
        // on it has to stand above this line.
        if (!holder->categoryMgr) return;
        (void)ZKLRT_PushZKObject(L, kCategoryMgrScriptClassName, holder->categoryMgr.get());
        Keep();
    }
    CScriptSurface(const CScriptSurface&) = delete;
    CScriptSurface& operator=(const CScriptSurface&) = delete;
    // Drops the pool table, but its objects are finalised only when L collects garbage or closes.
    // A check of g_liveDoubles has to wait for that.
    ~CScriptSurface() { luaL_unref(m_L, LUA_REGISTRYINDEX, m_pool); }

    const std::map<std::string, ScriptClass>& Classes() const { return m_classes; }
    // Stack neutral: pushes the pool entry, tests it and pops it. A class that has not been
    // reached gives nil and so false.
    bool HasObject(const std::string& className) {
        PushObject(className);
        const bool has = !lua_isnil(m_L, -1);
        lua_pop(m_L, 1);
        return has;
    }
    // The methods a value of the class answers: its own, then its ancestors'.
    std::vector<std::pair<std::string, lua_CFunction>> MethodsOf(const std::string& className) {
        std::vector<std::pair<std::string, lua_CFunction>> methods;
        // Names already met, starting from the class itself. An ancestor's method of the same name
        // is skipped, so the entry in the result is the one nearest to the class, as a lookup from
        // an object would find it.
        std::set<std::string> seen;
        for (auto c = m_classes.find(className); c != m_classes.end() && methods.size() < 4096;
             c = m_classes.find(c->second.parent))
            for (const auto& m : c->second.methods)
                if (seen.insert(m.first).second) methods.push_back(m);
        return methods;
    }

    // Keeps the value on top of the stack (popped) as its class's object: an
    // object only an object argument makes (ProxyVerifier from a ProxyInfo).
    void KeepObject() { Keep(); }

    // Calls every method of every class with an object, each argument position
    // given a filler, so the objects methods hand out are found; until no new
    // class turns up.
    void Discover() {
        // Only during discovery are results put in the pool; later calls with bad values leave it
        // unchanged, so they all run on the same objects.
        m_harvest = true;
        // Repeats until a whole pass adds nothing. With 15 objects before a pass and 18 after it,
        // another pass follows, since the 3 new ones may hand out more; with 18 before and after,
        // it ends. Keep takes one object a class, so the pool can't grow past the number of
        // classes.
        for (size_t known = 0; known != PoolSize();) {
            known = PoolSize();
            for (const auto& [name, c] : m_classes) {
                // Asked anew for each class and pass: an object found earlier in this pass already
                // lets its class be called in the same pass if its name comes later in the map.
                if (!HasObject(name)) continue;
                // Each method is called 18 times a pass: two fillers, each with 0 to 8 copies as
                // the arguments after the object. The right number of arguments needn't be known,
                // as calls with too few or too many end in an error or a return like the rest.
                for (const auto& method : MethodsOf(name))
                    for (const BadValue& filler : kFillers)
                        for (size_t count = 0; count <= 8; ++count)
                            Call(name, method, ScriptSelf::Object, ScriptArgs(count, &filler));
            }
        }
        m_harvest = false;
    }

    // Calls the method of a value of className; false when it raised an error.
    bool Call(const std::string& className, const std::pair<std::string, lua_CFunction>& method,
              ScriptSelf self, const ScriptArgs& args) {
        const int top = lua_gettop(m_L);
        // None means a call with no arguments at all, so args is ignored too. Otherwise its first
        // value would take the place of argument 1.
        if (self != ScriptSelf::None) {
            PushSelf(className, self);
            for (const BadValue* value : args) value->push(m_L);
        }
        return CallOnStack(className, method, top,
                           className + ":" + method.first + Describe(self, args));
    }
    // Calls the method with the values above top as its arguments, which it pops.
    bool CallOnStack(const std::string& className,
                     const std::pair<std::string, lua_CFunction>& method, int top,
                     const std::string& where) {
        lua_State* L = m_L;
        // All that lies above top counts as an argument, so a caller must record top before it
        // pushes argument 1 and leave nothing else there.
        const int argCount = lua_gettop(L) - top;
        // The call runs on copies and the originals stay below for the checks. With top 2 and
        // three arguments, the originals are at 3 to 5, the function at 6 and its copies at 7 to
        // 9. The call consumes 6 to 9, so its results, or its error message, start at 6, which is
        // top + argCount + 1.
        lua_pushcfunction(L, method.second);
        for (int i = 1; i <= argCount; ++i) lua_pushvalue(L, top + i);
        const int status = lua_pcall(L, argCount, LUA_MULTRET, 0);
        if (status != 0) {
            CheckErrorText(L, top, argCount, where);
        } else {
            // The order counts. The results are checked while all are still valid, then harvested,
            // and only then are script-deleted objects deleted, because the deletion spares the
            // one that harvesting has just put in the pool. The detach comes last and relies on
            // the results still being in place.
            CheckResults(L, top, argCount, where);
            if (m_harvest) HarvestResults(top + argCount + 1);
            DeleteScriptDeleted(top + argCount + 1, true);
            DetachAttached(className, method.first, top + argCount + 1, where);
        }
        // Drops arguments and results, or the error message, so both outcomes leave the stack as
        // it was before the arguments.
        lua_settop(L, top);
        return status == 0;
    }
    // Pushes argument 1 of a call on a value of className.
    void PushSelf(const std::string& className, ScriptSelf self) {
        lua_State* L = m_L;
        switch (self) {
            case ScriptSelf::Object:
                // Pushes nil when the pool has no object of the class, so the call then equals
                // ScriptSelf::Nil. Callers that need a real object ask HasObject first.
                PushObject(className);
                return;
            case ScriptSelf::None:
                return;
            case ScriptSelf::Nil:
                lua_pushnil(L);
                return;
            case ScriptSelf::Number:
                lua_pushinteger(L, 1);
                return;
            case ScriptSelf::ForeignUserdata:
                // Index 5 of the table is "foreign userdata": a block without a metatable, so it
                // carries no class name at all.
                kBadValues[5].push(L);
                return;
            case ScriptSelf::ForgedObject:
                // The metatable names the right class, but the block has zero bytes. A binding
                // that trusts the name alone would read an object pointer from memory that isn't
                // there; the call must end in an error instead.
                lua_newuserdata(L, 0);
                lua_createtable(L, 0, 1);
                lua_pushstring(L, className.c_str());
                lua_setfield(L, -2, ZKLRT_CLASS_FIELD);
                lua_setmetatable(L, -2);
                return;
            case ScriptSelf::OtherClass:
                // The global object, or the TaskMgr object for the global class.
                PushObject(className == kTorvaneScriptClassName ? kTaskMgrScriptClassName
                                                                : kTorvaneScriptClassName);
                return;
        }
    }

    // The cookie rules of each Attach/Detach pair: a listener attached to event 0
    // detaches once; its cookie, and one never handed out, then answer nothing.
    void CheckCookies(const std::string& className) {
        // The methods are called on the pool's object, so use this for a class that has one.
        // Inherited pairs are covered as well, because MethodsOf includes the ancestors.
        for (const auto& method : MethodsOf(className)) {
            if (method.first.rfind("Attach", 0) != 0) continue;
            // Skips the six letters of "Attach" and puts "Detach" before the rest, so "AttachX" is
            // paired with "DetachX". A method without such a partner is passed over.
            const auto detach = FindMethod(className, "Detach" + method.first.substr(6));
            if (!detach.second) continue;
            const std::string where = className + ":" + method.first;
            lua_State* L = m_L;
            const int top = lua_gettop(L);
            // Runs before the attach, so that an answer to a made-up cookie can't come from the
            // listener added below.
            DetachCount(className, detach, 0x7F000001, 0, where + " cookie never handed out");
            lua_pushcfunction(L, method.second);
            PushObject(className);
            lua_pushinteger(L, 0);
            PushEmptyFunction(L);
            // Success is exactly two results, a 0 and the cookie. The tests run in this order
            // because the results may be read only if the call raised no error and left two of
            // them.
            if (lua_pcall(L, 3, LUA_MULTRET, 0) != 0 || lua_gettop(L) != top + 2 ||
                lua_tointeger(L, top + 1) != 0) {
                lua_settop(L, top);
                Fail(where + ": no listener attached to event 0");
                continue;
            }
            // Read before the stack is reset, which removes it. The same cookie is then used
            // twice: the first detach must answer one value, the second none, since the listener
            // is gone.
            const lua_Integer cookie = lua_tointeger(L, top + 2);
            lua_settop(L, top);
            DetachCount(className, detach, cookie, 1, where + " first detach");
            DetachCount(className, detach, cookie, 0, where + " stale cookie");
        }
    }

    // Drops every object found, so that their collection can be checked.
    void DropObjects() {
        // The kept downloader has to be deleted by an explicit call before the pool lets go of it;
        // afterwards it could no longer be found. If there is none, the nil pushed here is
        // skipped.
        PushObject(kBtMagnetDownloaderScriptClassName);
        DeleteScriptDeleted(lua_gettop(m_L), false);
        lua_pop(m_L, 1);
        // Puts an empty table under the same reference, so m_pool stays valid for the destructor
        // and HasObject answers false for all classes. The objects are now garbage, but the caller
        // still has to run a collection before counting doubles.
        lua_newtable(m_L);
        lua_rawseti(m_L, LUA_REGISTRYINDEX, m_pool);
    }

private:
    void Fail(const std::string& text) { m_fail(text); }

    // Walks the table because its keys are class names: Lua's length operator counts integer keys
    // only and would give 0.
    size_t PoolSize() {
        size_t count = 0;
        lua_rawgeti(m_L, LUA_REGISTRYINDEX, m_pool);
        lua_pushnil(m_L);
        while (lua_next(m_L, -2)) {
            ++count;
            lua_pop(m_L, 1);
        }
        lua_pop(m_L, 1);
        return count;
    }
    static std::string ClassOf(lua_State* L, int index) {
        // lua_getmetatable pushes nothing when there is no metatable, so this early return leaves
        // the stack balanced. An empty name means "not an object of the binding" to the callers.
        if (!lua_isuserdata(L, index) || !lua_getmetatable(L, index)) return {};
        lua_getfield(L, -1, ZKLRT_CLASS_FIELD);
        // Copied into a std::string before the pop, as Lua owns the characters and may free them
        // once the value is off the stack.
        std::string name = lua_isstring(L, -1) ? lua_tostring(L, -1) : "";
        lua_pop(L, 2);
        return name;
    }
    // Keeps object, in the plain form, as the class's object.
    void Seed(const char* className, os::IUnknown* object) {
        (void)PushInterfaceAsScriptObject(m_L, className, object);
        Keep();
    }
    // Keeps object's face I, in the holder form, as the class's object.
    template <class I, class T>
    void SeedFace(const char* className, const os::ComPtr<T>& object) {
        (void)PushHolderAsScriptObject(m_L, className, static_cast<I*>(object.Get()));
        Keep();
    }
    // Deletes the values at first and above that the script must delete
    // itself (magnet downloaders), but the one kept; every one with keep false.
    void DeleteScriptDeleted(int first, bool keep) {
        // Looked up by name at each use. If the class isn't registered the function is null and
        // there is nothing to delete.
        const auto deleteSelf = FindMethod(kBtMagnetDownloaderScriptClassName, "DeleteSelf");
        if (!deleteSelf.second) return;
        for (int r = first; r <= lua_gettop(m_L); ++r) {
            if (ClassOf(m_L, r) != kBtMagnetDownloaderScriptClassName) continue;
            PushObject(kBtMagnetDownloaderScriptClassName);
            // Compares identity, not class, so that a further downloader is deleted while the
            // pool's own one, which later calls still need, is left alone.
            const bool kept = keep && lua_rawequal(m_L, -1, r);
            lua_pop(m_L, 1);
            if (kept) continue;
            lua_pushcfunction(m_L, deleteSelf.second);
            lua_pushvalue(m_L, r);
            // Asks for no results, so there is something to pop only after an error. The error
            // itself is ignored, as this is clean-up and not one of the checked calls.
            if (lua_pcall(m_L, 1, 0, 0) != 0) lua_pop(m_L, 1);
        }
    }
    // Keeps the value on top (popped) as its class's object unless one is kept.
    void Keep() {
        const std::string name = ClassOf(m_L, -1);
        // The first object of a class wins, which is why the constructor's order of seeds decides
        // which double a class is tested with. A value without a class name is just dropped.
        if (!name.empty() && !HasObject(name)) {
            lua_rawgeti(m_L, LUA_REGISTRYINDEX, m_pool);
            // Moves the pool below the value, the order lua_setfield needs: it pops the value and
            // leaves the pool table on top.
            lua_insert(m_L, -2);
            lua_setfield(m_L, -2, name.c_str());
        }
        // Pops one value on either path: the pool table if the object was stored, the object
        // itself if not. The caller thus always loses exactly the value it pushed.
        lua_settop(m_L, lua_gettop(m_L) - 1);
    }
    void PushObject(const std::string& className) {
        lua_rawgeti(m_L, LUA_REGISTRYINDEX, m_pool);
        lua_getfield(m_L, -1, className.c_str());
        // Takes the pool table out from under the result, so one value is added to the stack, an
        // object or nil.
        lua_remove(m_L, -2);
    }
    static std::string Describe(ScriptSelf self, const ScriptArgs& args) {
        // Indexed by the enum's number, so the texts must stay in the order of ScriptSelf and a
        // new enumerator needs a text here.
        static const char* const kSelf[] = {
            "object", "none", "nil", "number", "other class", "foreign userdata", "forged object"};
        std::string text = std::string("(") + kSelf[static_cast<int>(self)];
        for (const BadValue* value : args) text += std::string(", ") + value->name;
        return text + ")";
    }
    // An error names no value: neither the text of a bad string (each holds
    // "secret") nor a finite number beyond 32 bits a call was given.
    void CheckErrorText(lua_State* L, int top, int argCount, const std::string& where) {
        // Null when the error is neither a string nor a number; it then counts as empty text,
        // which shows nothing.
        const char* message = lua_tostring(L, -1);
        const std::string text = message ? message : "";
        bool shows = text.find("secret") != std::string::npos;
        for (int i = top + 1; i <= top + argCount && !shows; ++i) {
            // Tests the type and not lua_isnumber, which would also accept the text "1". Other
            // types become 0 and are skipped by the next line.
            const double value = lua_type(L, i) == LUA_TNUMBER ? lua_tonumber(L, i) : 0;
            // Smaller numbers are let through because an error may contain them for another
            // reason, such as the position of the argument. Of the bad values this leaves 2^31,
            // 2^63, 2^64 and -2^64 to look for.
            if (!std::isfinite(value) || std::fabs(value) < 2147483648.0) continue;
            // lua_tostring turns a number into a string in place, so it works on a copy. It gives
            // the text Lua itself would print: 2147483648 for 2^31, but 9.2233720368548e+18 for
            // 2^63.
            lua_pushvalue(L, i);
            shows = text.find(lua_tostring(L, -1)) != std::string::npos;
            lua_pop(L, 1);
        }
        if (shows) Fail(where + ": the error shows a value: " + text);
    }
    // A method answers what it pushed: none of its results is one of its arguments.
    void CheckResults(lua_State* L, int top, int argCount, const std::string& where) {
        for (int r = top + argCount + 1; r <= lua_gettop(L); ++r) {
            for (int a = top + 1; a <= top + argCount; ++a) {
                const int type = lua_type(L, a);
                // Only tables, functions and userdata are compared, since they have an identity.
                // Equal numbers, strings, booleans or nils may well be a proper answer, such as
                // S_OK next to an argument of 0.
                if ((type == LUA_TTABLE || type == LUA_TFUNCTION || type == LUA_TUSERDATA) &&
                    lua_rawequal(L, r, a))
                    Fail(where + ": result " + std::to_string(r - top - argCount) +
                         " is argument " + std::to_string(a - top));
            }
        }
    }
    void HarvestResults(int first) {
        for (int r = first; r <= lua_gettop(m_L); ++r) {
            if (ClassOf(m_L, r).empty()) continue;
            // Keep pops what it is given, so it gets a copy. The results must stay where they are
            // for the steps that follow in CallOnStack.
            lua_pushvalue(m_L, r);
            Keep();
        }
    }
    std::pair<std::string, lua_CFunction> FindMethod(const std::string& className,
                                                     const std::string& name) {
        for (const auto& method : MethodsOf(className))
            if (method.first == name) return method;
        // An empty pair, whose function is null; callers test second before they use it.
        return {};
    }
    // An Attach that answered (S_OK, cookie) is undone with its Detach.
    void DetachAttached(const std::string& className, const std::string& method, int first,
                        const std::string& where) {
        // The same shape as in CheckCookies: exactly two results, the first 0. An Attach that
        // failed or answered otherwise added no listener, so there is nothing to undo.
        if (method.rfind("Attach", 0) != 0 || lua_gettop(m_L) != first + 1 ||
            lua_tointeger(m_L, first) != 0)
            return;
        // The Detach goes to the pool's object of the class, so the Attach must have been called
        // on that object too. Without this step the listeners from thousands of calls would pile
        // up and keep their callbacks alive.
        const auto detach = FindMethod(className, "Detach" + method.substr(6));
        if (detach.second)
            DetachCount(className, detach, lua_tointeger(m_L, first + 1), 1, where + " detach");
    }
    // Detach(cookie) must answer S_OK alone (values 1) or nothing (values 0).
    void DetachCount(const std::string& className,
                     const std::pair<std::string, lua_CFunction>& detach, lua_Integer cookie,
                     int values, const std::string& where) {
        lua_State* L = m_L;
        const int top = lua_gettop(L);
        lua_pushcfunction(L, detach.second);
        PushObject(className);
        lua_pushinteger(L, cookie);
        const int status = lua_pcall(L, 2, LUA_MULTRET, 0);
        // After an error this counts the message as one value, so status has to be looked at
        // first, both in the test and in the text of the failure.
        const int got = lua_gettop(L) - top;
        if (status != 0 || got != values || (values == 1 && lua_tointeger(L, -1) != 0))
            Fail(where + ": " + detach.first + " answered " +
                 (status != 0 ? "an error" : std::to_string(got) + " values"));
        lua_settop(L, top);
    }

    // Not owned; the destructor still uses it to drop the pool.
    lua_State* m_L;
    std::function<void(const std::string&)> m_fail;
    std::map<std::string, ScriptClass> m_classes;
    // The registry reference of the pool table. It stays the same from the constructor to the
    // destructor, even when DropObjects swaps the table behind it.
    int m_pool = LUA_NOREF;
    bool m_harvest = false;
};

}  // namespace ZkTorvane::testing
