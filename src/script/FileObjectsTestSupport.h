// Counted doubles of the objects the global object's factories hand out: the
// proxy (both faces), the proxy verifier, the batch callback tracker, the
// batch file operator, the file-existence checker and the storage
// transaction. Each asynchronous method reports to its callback at once, as a
// fast kernel would, and keeps nothing. No test framework, so the fuzz
// targets may use them too. Interface thread.
#pragma once

#include <cstdint>

#include "engine/KernelAsyncRequests.h"
#include "foundation/links/ProxyInfoInterfaces.h"
#include "kernel/BatchCallbackTrackerInterfaces.h"
#include "kernel/ProxyVerifierInterfaces.h"
#include "kernel/batch/BatchFileAsyncOperatorInterfaces.h"
#include "script/ScriptCallTestSupport.h"
#include "script/runtime/ScriptClassNames.h"
#include "script/runtime/ScriptObject.h"
#include "storage/StorageTransaction.h"
#include "task/file/FileExistenceCheckerInterfaces.h"

namespace ZkTorvane::testing {

// Implements the kernel-side interfaces with fixed answers and, through KeepFileObjects at the
// end, places the resulting objects on a script surface. Several answers sit at the edge of their
// type, such as port 65535 or a size of UINT64_MAX. The asynchronous methods call back before they
// return, so a caller must have its own state ready before it starts one. Only the storage
// transaction declares a data member; setters elsewhere check their argument at most and drop it.
class CDoubleProxy : public IProxyInfoSetting, CLiveDouble {
public:
    using Interfaces = os::InterfaceMap<IProxyInfoSetting, IProxyInfo>;
    // The comma expression stores the value first and then yields S_OK, so a null pointer is the
    // one failing case and nothing is written for it.
    HRESULT GetProxyType(uint32_t* p) override { return p ? (*p = 2, S_OK) : E_INVALIDARG; }
    HRESULT GetServer(os::BSTR* p) override { return GiveText(p, u"127.0.0.1"); }
    // 65535 is the largest uint16_t, so a conversion through a signed 16-bit type would show up as
    // -1.
    HRESULT GetPort(uint16_t* p) override { return p ? (*p = 65535, S_OK) : E_INVALIDARG; }
    HRESULT GetUser(os::BSTR* p) override { return GiveText(p, u""); }
    HRESULT GetPassword(os::BSTR* p) override { return GiveText(p, u"secret"); }
    HRESULT SetProxyType(uint32_t) override { return S_OK; }
    HRESULT SetServer(const char16_t* text) override { return text ? S_OK : E_INVALIDARG; }
    // The value is not kept: after SetPort(80), GetPort still gives 65535.
    HRESULT SetPort(uint16_t) override { return S_OK; }
    HRESULT SetUser(const char16_t* text) override { return text ? S_OK : E_INVALIDARG; }
    HRESULT SetPassword(const char16_t* text) override { return text ? S_OK : E_INVALIDARG; }

protected:
    // Protected, so outside code cannot delete a double through this type or put one on the stack;
    // KeepFileObjects makes them through os::ComObject.
    ~CDoubleProxy() = default;
};

class CDoubleProxyVerifier : public IProxyVerifier, CLiveDouble {
public:
    using Interfaces = os::InterfaceMap<IProxyVerifier>;
    // The cookie goes back to the callback, which lets the caller match the completion to its
    // request.
    HRESULT VerifyAsync(os::IUnknown* callback, uint32_t cookie) override {
        CompleteNow<IVerifyProxyCallback>(callback, this, cookie);
        return S_OK;
    }
    HRESULT Cancel() override { return S_OK; }

protected:
    ~CDoubleProxyVerifier() = default;
};

// Every item it registers counts as called.
class CDoubleBatchTracker : public IBatchCallbackTracker, CLiveDouble {
public:
    using Interfaces = os::InterfaceMap<IBatchCallbackTracker>;
    HRESULT TrackAsync(os::IUnknown* callback, uint32_t cookie) override {
        os::ComPtr<IBatchCallbackTrackerCallback> sink;
        // A null callback, or one without the tracker's callback interface, is skipped silently
        // and the method still returns S_OK. Otherwise ItemCalled arrives before Complete, both
        // with the caller's cookie.
        if (callback && SUCCEEDED(callback->QueryInterface(IBatchCallbackTrackerCallback::kIid,
                                                           sink.PutVoid()))) {
            (void)sink->ItemCalled(this, cookie, 1);
            (void)sink->Complete(this, S_OK, cookie);
        }
        return S_OK;
    }
    HRESULT RegisterItem(os::IUnknown*, uint32_t* pCookie) override {
        // Each registration gives cookie 1, so two items share it. Being nonzero, it passes the
        // checks in UnregisterItem and SetItemCalled.
        return pCookie ? (*pCookie = 1, S_OK) : E_INVALIDARG;
    }
    // Only zero is refused; a cookie that was not handed out, such as 5, succeeds, and so does a
    // repeated call.
    HRESULT UnregisterItem(uint32_t cookie) override { return cookie ? S_OK : E_INVALIDARG; }
    HRESULT UnregisterAllItem() override { return S_OK; }
    // The output is left untouched, so a caller must test the result before reading it.
    HRESULT FindItem(os::IUnknown*, uint32_t*) override { return E_FAIL; }
    HRESULT FindItems(os::IUnknown*, uint32_t**, uint32_t*) override { return E_INVALIDARG; }
    HRESULT FreeItemArray(uint32_t*) override { return E_INVALIDARG; }
    HRESULT SetItemCalled(uint32_t cookie, os::IUnknown*, uint32_t, uint32_t) override {
        return cookie ? S_OK : E_INVALIDARG;
    }
    // Each output is optional here, unlike in RegisterItem. Success comes with a null object, so
    // callers must check the pointer as well as the result.
    HRESULT GetItemCalledInfo(uint32_t, os::IUnknown** ppResult, uint32_t* pFirst,
                              uint32_t* pSecond) override {
        if (ppResult) *ppResult = nullptr;
        if (pFirst) *pFirst = UINT32_MAX;
        if (pSecond) *pSecond = 0;
        return S_OK;
    }

protected:
    ~CDoubleBatchTracker() = default;
};

class CDoubleBatchOperator : public IBatchFileAsyncOperator, CLiveDouble {
public:
    using Interfaces = os::InterfaceMap<IBatchFileAsyncOperator>;
    HRESULT AddFile(const char16_t* source, const char16_t* destination, uint64_t) override {
        return source && destination ? S_OK : E_INVALIDARG;
    }
    HRESULT RemoveFile(const char16_t* source, const char16_t* destination) override {
        // S_FALSE passes SUCCEEDED, so a caller has to compare the code itself to tell it from
        // S_OK.
        return source && destination ? S_FALSE : E_INVALIDARG;
    }
    HRESULT DoOperationAsync(os::IUnknown* callback, uint32_t cookie) override {
        os::ComPtr<IBatchFileAsyncOperatorCallback> sink;
        // One run delivers a change, an error and then a completion with S_OK, so a sink must
        // accept an error report followed by a successful end.
        if (callback && SUCCEEDED(callback->QueryInterface(IBatchFileAsyncOperatorCallback::kIid,
                                                           sink.PutVoid()))) {
            (void)sink->Changed(this, cookie);
            (void)sink->ErrorOccured(this, cookie);
            (void)sink->Complete(this, S_OK, cookie);
        }
        return S_OK;
    }
    HRESULT Stop() override { return S_OK; }
    HRESULT SetControl(uint32_t) override { return S_OK; }
    HRESULT GetTotalFileSize(uint64_t* p) override {
        // UINT64_MAX has no exact double: converted to one, it rounds up to 2^64.
        return p ? (*p = UINT64_MAX, S_OK) : E_INVALIDARG;
    }
    HRESULT GetCompleteFileSize(uint64_t* p) override { return p ? (*p = 0, S_OK) : E_INVALIDARG; }
    HRESULT GetFileStatus(const char16_t*, const char16_t*, uint64_t, uint32_t* p) override {
        // The status is written even though the call fails, so 2 arrives together with E_FAIL;
        // only a null pointer gives E_INVALIDARG.
        return p ? (*p = 2, E_FAIL) : E_INVALIDARG;
    }
    HRESULT GetErrorInfo(uint32_t* pError, os::BSTR* pSource, os::BSTR* pDestination,
                         uint64_t* pTag) override {
        // All four pointers are tested before the first write, so a refused call leaves no output
        // half filled.
        if (!pError || !pSource || !pDestination || !pTag) return E_INVALIDARG;
        *pError = 2;
        *pTag = UINT64_MAX;
        (void)GiveText(pSource, u"/from/a");
        return GiveText(pDestination, u"/to/a");
    }

protected:
    ~CDoubleBatchOperator() = default;
};

class CDoubleFileExistenceChecker : public IFileExistenceChecker, CLiveDouble {
public:
    using Interfaces = os::InterfaceMap<IFileExistenceChecker>;
    HRESULT CheckAsync(os::IUnknown* callback, uint32_t cookie) override {
        CompleteNow<IFileExistenceCheckCallback>(callback, this, cookie);
        return S_OK;
    }
    HRESULT Cancel() override { return S_FALSE; }
    // Stays E_PENDING even after CheckAsync has reported, and the list pointer is not written.
    HRESULT GetExistingFileList(IFileInfoList**) override { return E_PENDING; }

protected:
    ~CDoubleFileExistenceChecker() = default;
};

// A two-state machine: Begin opens, Commit or Rollback closes, and a call in the wrong state
// returns E_FAIL without changing it. For example, Begin, Begin, Commit, Rollback gives S_OK,
// E_FAIL, S_OK, E_FAIL.
class CDoubleStorageTransaction : public IStorageTransaction, CLiveDouble {
public:
    using Interfaces = os::InterfaceMap<IStorageTransaction>;
    HRESULT Begin() override { return m_begun ? E_FAIL : (m_begun = true, S_OK); }
    // Both answers are success codes, so the state must be read by comparing with S_OK, not with
    // SUCCEEDED.
    HRESULT IsBegun() override { return m_begun ? S_OK : S_FALSE; }
    HRESULT Commit() override { return m_begun ? (m_begun = false, S_OK) : E_FAIL; }
    // No data is held that could be undone, so closing the transaction is the same step for both.
    HRESULT Rollback() override { return Commit(); }

protected:
    ~CDoubleStorageTransaction() = default;

private:
    bool m_begun = false;
};

// Keeps one double of each of these classes as the surface's object of the
// class (ProxyInfo and ProxyInfoSetting each over a proxy double): a state
// whose global object has no kernel, or whose kernel needs an object argument
// to make one (ProxyVerifier), still reaches every method of them.
inline void KeepFileObjects(lua_State* L, CScriptSurface* surface) {
    // The generic parameter accepts a pointer to any of the double classes; taken by value, it
    // stays alive until the push and the keep or pop are done.
    const auto keep = [&](const char* className, auto made) {
        if (PushInterfaceAsScriptObject(L, className, made.Get()))
            surface->KeepObject();
        else
            lua_pop(L, 1);
    };
    keep(kProxyInfoScriptClassName, os::ComObject<CDoubleProxy>::Create());
    // A second, separate proxy object: the same class serves both script names because its
    // interface map lists both faces.
    keep(kProxyInfoSettingScriptClassName, os::ComObject<CDoubleProxy>::Create());
    keep(kProxyVerifierScriptClassName, os::ComObject<CDoubleProxyVerifier>::Create());
    keep(kBatchCallbackTrackerScriptClassName, os::ComObject<CDoubleBatchTracker>::Create());
    keep(kBatchFileAsyncOperatorScriptClassName, os::ComObject<CDoubleBatchOperator>::Create());
    keep(kFileExistenceCheckerScriptClassName,
         os::ComObject<CDoubleFileExistenceChecker>::Create());
    keep(kStorageTransactionScriptClassName, os::ComObject<CDoubleStorageTransaction>::Create());
}

}  // namespace ZkTorvane::testing
