/*
 * Turns each P2SP column write into one storage command and hands it to the command executor. The
 * public methods differ only in the command class and the builder call they give to the Submit
 * template, which checks the thread, makes the command, lets the call fill it and queues it. A
 * failure of either step goes back to the caller.
 */
#include "family/p2sp/P2spTaskUpdateSubmitter.h"

#include <memory>

#include "foundation/command/CommandProcessor.h"
#include "storage/task/TaskStorageCommand.h"

namespace ZkTorvane {

namespace {

// Keeps the bits for builder calls that take signed columns: 0xFFFFFFFF goes in as -1 and gives
// 0xFFFFFFFF again when cast back.
int32_t I32(uint32_t value) { return static_cast<int32_t>(value); }
// Sizes below 2^63 keep their value; larger ones turn negative.
int64_t I64(uint64_t value) { return static_cast<int64_t>(value); }

}  // namespace

// The template body can stay in this source file because it is private and the methods that
// instantiate it are all below.
template <class Command, class Build>
HRESULT CP2spTaskUpdateSubmitter::Submit(Build build) {
    ZK_ASSERT_THREAD(m_thread);
    if (!m_executor) return E_FAIL;
    auto command = std::make_unique<Command>(0);
    HRESULT hr = build(*command);
    // A command whose builder failed is destroyed here and never reaches the queue.
    if (FAILED(hr)) return hr;
    // Ownership moves to the executor, so the command must not be touched after this call.
    hr = m_executor->Submit(std::move(command));
    // E_PENDING: a queued command of the task took this one over.
    if (hr == E_PENDING) return S_OK;
    // Other success codes are folded into S_OK, so callers see S_OK or a failure.
    return FAILED(hr) ? hr : S_OK;
}

// The thread count is written by a property update; the others by task updates.
#define ZK_P2SP_UPDATE(Command, body) \
    return Submit<Command>([&](CTaskStorageCommand& c) { return c.body; })

// The macro's lambda captures these arguments by reference, which holds because Submit runs it
// before returning.
HRESULT CP2spTaskUpdateSubmitter::UpdateUrl(int64_t task, const char16_t* url,
                                            const char16_t* referenceUrl, uint32_t urlCodePage,
                                            uint32_t referenceCodePage) {
    ZK_P2SP_UPDATE(CTaskUpdateCommand,
                   UpdateTaskBaseUrl(task, url, referenceUrl, urlCodePage, referenceCodePage));
}
// Both values travel in one command, so the count and the interval are not written apart.
HRESULT CP2spTaskUpdateSubmitter::UpdateOriginResourceRetry(int64_t task, uint32_t times,
                                                            uint32_t interval) {
    ZK_P2SP_UPDATE(CTaskUpdateCommand,
                   UpdateP2spTaskOriginResourceRetryTimes(task, I32(times), I32(interval)));
}
HRESULT CP2spTaskUpdateSubmitter::UpdateResourceUsageStrategy(int64_t task, uint32_t value) {
    ZK_P2SP_UPDATE(CTaskUpdateCommand, UpdateP2spTaskResourceUsageStrategy(task, I32(value)));
}
HRESULT CP2spTaskUpdateSubmitter::UpdateResourceReportStrategy(int64_t task, uint32_t value) {
    ZK_P2SP_UPDATE(CTaskUpdateCommand, UpdateP2spTaskResourceReportStrategy(task, I32(value)));
}
HRESULT CP2spTaskUpdateSubmitter::UpdateResourceQueryCid(int64_t task, const uint8_t* cid,
                                                         uint64_t size) {
    ZK_P2SP_UPDATE(CTaskUpdateCommand, UpdateTaskBaseResourceQueryCid(task, cid, I64(size)));
}
HRESULT CP2spTaskUpdateSubmitter::UpdateOriginResourceThreadCount(int64_t task, uint32_t count) {
    ZK_P2SP_UPDATE(CTaskPropertyUpdateCommand,
                   UpdateP2spTaskOriginResourceThreadCount(task, I32(count)));
}
HRESULT CP2spTaskUpdateSubmitter::UpdateDownloadSpeedLimit(int64_t task, uint32_t limit) {
    ZK_P2SP_UPDATE(CTaskUpdateCommand, UpdateP2spTaskDownloadSpeedLimit(task, I32(limit)));
}
HRESULT CP2spTaskUpdateSubmitter::UpdateCookie(int64_t task, const char16_t* cookie) {
    ZK_P2SP_UPDATE(CTaskUpdateCommand, UpdateP2spTaskCookie(task, cookie));
}
HRESULT CP2spTaskUpdateSubmitter::UpdateHttpRequestHeader(int64_t task,
                                                          std::u16string_view header) {
    ZK_P2SP_UPDATE(CTaskUpdateCommand, UpdateP2spTaskHttpRequestHeader(task, header));
}
HRESULT CP2spTaskUpdateSubmitter::UpdateNamingType(int64_t task, uint32_t type) {
    ZK_P2SP_UPDATE(CTaskUpdateCommand, UpdateTaskBaseNamingType(task, I32(type)));
}
HRESULT CP2spTaskUpdateSubmitter::UpdateFileNameFixed(int64_t task, bool fixed) {
    ZK_P2SP_UPDATE(CTaskUpdateCommand, UpdateP2spTaskFileNameFixed(task, fixed ? 1 : 0));
}
HRESULT CP2spTaskUpdateSubmitter::UpdateOriginResourceSupportRange(int64_t task, bool supported) {
    ZK_P2SP_UPDATE(CTaskUpdateCommand,
                   UpdateP2spTaskOriginResourceSupportRange(task, supported ? 1 : 0));
}
HRESULT CP2spTaskUpdateSubmitter::UpdateReceiveOriginResourceSize(int64_t task, uint64_t size) {
    ZK_P2SP_UPDATE(CTaskUpdateCommand, UpdateP2spTaskReceiveOriginResourceSize(task, I64(size)));
}

#undef ZK_P2SP_UPDATE

}  // namespace ZkTorvane
