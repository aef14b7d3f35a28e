// The completion callbacks of the task families' requests and side objects,
// which the script binding implements as callback sinks. Each is called on the
// interface thread with the operation's source and the caller's cookie. Those
// of the IEngineRequestCallback shape complete through their first operation;
// the three with a status or progress operation first complete through their
// second, Complete.
#pragma once

#include <cstdint>

#include "engine/EngineRequest.h"
#include "platform/com/Com.h"

namespace ZkTorvane {

struct IMagnetDownloadCallback : os::IUnknown {
    static constexpr os::IID kIid = os::MakeGuid("8778428A-697A-4246-9E21-CADE46575EF7");
    virtual HRESULT StatusChanged(os::IUnknown* downloader, uint32_t cookie) = 0;
    virtual HRESULT Complete(os::IUnknown* downloader, HRESULT result, uint32_t cookie) = 0;

protected:
    ~IMagnetDownloadCallback() = default;
};

// The importers' callbacks: Progress (source, cookie) on each change, then
// Complete (source, result, cookie).
#define ZK_PROGRESS_CALLBACK(Name, iid)                                                        \
    struct Name : os::IUnknown {                                                               \
        static constexpr os::IID kIid = os::MakeGuid(iid);                                     \
        virtual HRESULT Progress(os::IUnknown* importer, uint32_t cookie) = 0;                 \
        virtual HRESULT Complete(os::IUnknown* importer, HRESULT result, uint32_t cookie) = 0; \
                                                                                               \
    protected:                                                                                 \
        ~Name() = default;                                                                     \
    };
ZK_PROGRESS_CALLBACK(IBtTaskImportCallback, "B28A90B2-1373-47E2-B52C-10ADA50F6190")
ZK_PROGRESS_CALLBACK(IEmuleTaskImportCallback, "59EA1D43-A664-412E-82A4-FDCBFCAC7C0B")
#undef ZK_PROGRESS_CALLBACK

// The callbacks of the plain shape: Complete (source, result, cookie) only.
#define ZK_COMPLETION_CALLBACK(Name, iid)                  \
    struct Name : IEngineRequestCallback {                 \
        static constexpr os::IID kIid = os::MakeGuid(iid); \
                                                           \
    protected:                                             \
        ~Name() = default;                                 \
    };
ZK_COMPLETION_CALLBACK(IBtTaskImportResultCallback, "793EA31E-557B-404A-A914-5110E67B4E72")
ZK_COMPLETION_CALLBACK(IEmuleTaskImportResultCallback, "09ED31B7-06EA-410B-9511-740E42B77D08")
ZK_COMPLETION_CALLBACK(IP2spTaskImportResultCallback, "80A95EA8-B870-4C4D-BDC7-5E470E455D9B")
ZK_COMPLETION_CALLBACK(IImportUserCreditCallback, "BB087208-E98B-4637-B131-BEF0FA9BBE03")
ZK_COMPLETION_CALLBACK(IPartHashCheckCallback, "87709791-7BD3-4CF1-B7CA-388CE501FB30")
ZK_COMPLETION_CALLBACK(ISwitchP2spSubTaskCallback, "8B2F8D0F-04C9-4D1B-B0BB-535899F0BCFE")
ZK_COMPLETION_CALLBACK(IReceiveOriginResourceSizeCallback, "C63F111A-86AF-41E3-B8CB-F91C419CA9B0")
#undef ZK_COMPLETION_CALLBACK

}  // namespace ZkTorvane
