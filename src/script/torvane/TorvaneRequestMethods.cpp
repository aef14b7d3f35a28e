/*
 * Starts the kernel's asynchronous requests from script, with a sink standing in for the script's
 * handler when the kernel reports back. Each entry point pairs a sink type with a kernel interface
 * and one of its operations, reads what precedes the handler, and leaves the handler and cookie to
 * CallKernelAsync, which is given the handler's position and a lambda that makes the call. The
 * sink travels as a plain IUnknown, so the compiler does not check that its type suits the
 * operation it is paired with.
 */
#include <string>

#include "script/torvane/KernelRequestCallSink.h"
#include "script/torvane/TorvaneMethodShapes.h"
#include "script/torvane/TorvaneOwnMethods.h"

namespace ZkTorvane::torvane_methods {

namespace {

// A request whose only arguments are the handler (2) and the cookie (3).
template <class Sink, class I, auto Method>
int Request(lua_State* L) {
    CTorvaneScriptHolder* holder = CheckTorvaneHolder(L);
    if (!holder) return 1;
    return CallKernelAsync<Sink, I>(L, holder, 2, [](I* face, os::IUnknown* sink, uint32_t cookie) {
        // Method is a template constant, so the lambda captures nothing and each pairing gets its
        // own plain function.
        return (face->*Method)(sink, cookie);
    });
}

// The data-byte requests: (flag, handler, cookie); the flag's low byte
// reaches the kernel.
template <class Sink, class I, auto Method>
int DataBytesRequest(lua_State* L) {
    CTorvaneScriptHolder* holder = CheckTorvaneHolder(L);
    if (!holder) return 1;
    // The cast keeps the value modulo 256: 1 stays 1, 257 also becomes 1, and 256 becomes 0.
    const auto flag = static_cast<uint8_t>(CheckScriptInt32(L, 2));
    // The flag takes position 2, which moves the handler to 3 and the cookie to 4.
    return CallKernelAsync<Sink, I>(L, holder, 3,
                                    [flag](I* face, os::IUnknown* sink, uint32_t cookie) {
                                        return (face->*Method)(flag, sink, cookie);
                                    });
}

using CDefaultListenPortSink = CKernelRequestCallSink<IDefaultListenPortCallback>;
using CScoreAndLevelSink = CKernelRequestCallSink<IScoreAndLevelCallback>;
using CUploadDataBytesSink = CKernelRequestCallSink<IUploadDataBytesCallback>;
using CDownloadDataBytesSink = CKernelRequestCallSink<IDownloadDataBytesCallback>;
using CSetDcdnQuotaSink = CKernelRequestCallSink<ISetDcdnQuotaCallback>;

}  // namespace

int RequestDefaultListenPortAsync(lua_State* L) {
    return Request<CDefaultListenPortSink, ITorvane, &ITorvane::RequestDefaultListenPortAsync>(L);
}

int RequestCommonP2pChannelCreditAsync(lua_State* L) {
    return Request<CScoreAndLevelSink, ITorvane, &ITorvane::RequestCommonP2pChannelCreditAsync>(L);
}

int RequestUploadDataBytesAsync(lua_State* L) {
    return DataBytesRequest<CUploadDataBytesSink, ITorvane2,
                            &ITorvane2::RequestUploadDataBytesAsync>(L);
}

int RequestDownloadDataBytesAsync(lua_State* L) {
    return DataBytesRequest<CDownloadDataBytesSink, ITorvane3,
                            &ITorvane3::RequestDownloadDataBytesAsync>(L);
}

// SetDcdnQuotaAsync(text[, quota[, value]], handler, cookie): quota and value 0
// when absent; the handler at 5 and the cookie at 6 in any case.
int SetDcdnQuotaAsync(lua_State* L) {
    CTorvaneScriptHolder* holder = CheckTorvaneHolder(L);
    if (!holder) return 1;
    const std::u16string text = CheckScriptString(L, 2);
    // Positions are fixed, so a script that leaves out the quota passes nil in its place. Only
    // none and nil give 0; false goes on to the integer check.
    const uint64_t quota = lua_type(L, 3) > LUA_TNIL ? CheckScriptInt64(L, 3) : 0;
    const uint32_t value = OptScriptInt32(L, 4, 0);
    return CallKernelAsync<CSetDcdnQuotaSink, ITorvane11>(
        L, holder, 5, [&](ITorvane11* face, os::IUnknown* sink, uint32_t cookie) {
            // The lambda refers to this function's locals, text among them, so it may only run
            // before the function returns.
            return face->SetDcdnQuotaAsync(text.c_str(), quota, value, sink, cookie);
        });
}

int RequestProcessProtectStatusAsync(lua_State* L) {
    return Request<CKernelStatusRequestCallSink, ITorvane11,
                   &ITorvane11::RequestProcessProtectStatusAsync>(L);
}

int RequestProcessProtectRecordAsync(lua_State* L) {
    return Request<CKernelStatusRequestCallSink, ITorvane11,
                   &ITorvane11::RequestProcessProtectRecordAsync>(L);
}

int Request3rdSpeedLimitStatusAsync(lua_State* L) {
    return Request<CKernelStatusRequestCallSink, ITorvane12,
                   &ITorvane12::Request3rdSpeedLimitStatusAsync>(L);
}

int RequestLocalPeerInfoAsync(lua_State* L) {
    return Request<CKernelStatusRequestCallSink, ITorvane12,
                   &ITorvane12::RequestLocalPeerInfoAsync>(L);
}

}  // namespace ZkTorvane::torvane_methods
