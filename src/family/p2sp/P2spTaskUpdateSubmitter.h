// CP2spTaskUpdateSubmitter: the P2SP column writes as task storage commands,
// one per write, submitted to the command executor (a queued command of the
// same task absorbs it). The task manager owns it beside the executor.
// Interface thread.
#pragma once

#include "family/p2sp/P2spTaskServices.h"
#include "platform/sync/ThreadChecker.h"

namespace ZkTorvane {

class CCommandProcessor;

class CP2spTaskUpdateSubmitter final : public IP2spTaskUpdateSink {
public:
    explicit CP2spTaskUpdateSubmitter(CCommandProcessor* executor) : m_executor(executor) {}
    CP2spTaskUpdateSubmitter(const CP2spTaskUpdateSubmitter&) = delete;
    CP2spTaskUpdateSubmitter& operator=(const CP2spTaskUpdateSubmitter&) = delete;

    // IP2spTaskUpdateSink: S_OK when the command was accepted or absorbed, else
    // the builder's or the executor's failure (nothing queued). Interface thread.
    HRESULT UpdateUrl(int64_t task, const char16_t* url, const char16_t* referenceUrl,
                      uint32_t urlCodePage, uint32_t referenceCodePage) override;
    HRESULT UpdateOriginResourceRetry(int64_t task, uint32_t times, uint32_t interval) override;
    HRESULT UpdateResourceUsageStrategy(int64_t task, uint32_t value) override;
    HRESULT UpdateResourceReportStrategy(int64_t task, uint32_t value) override;
    HRESULT UpdateResourceQueryCid(int64_t task, const uint8_t* cid, uint64_t size) override;
    HRESULT UpdateOriginResourceThreadCount(int64_t task, uint32_t count) override;
    HRESULT UpdateDownloadSpeedLimit(int64_t task, uint32_t limit) override;
    HRESULT UpdateCookie(int64_t task, const char16_t* cookie) override;
    HRESULT UpdateHttpRequestHeader(int64_t task, std::u16string_view header) override;
    HRESULT UpdateNamingType(int64_t task, uint32_t type) override;
    HRESULT UpdateFileNameFixed(int64_t task, bool fixed) override;
    HRESULT UpdateOriginResourceSupportRange(int64_t task, bool supported) override;
    HRESULT UpdateReceiveOriginResourceSize(int64_t task, uint64_t size) override;

private:
    // Builds a command of class Command (kind 0) with build(command) and submits it.
    template <class Command, class Build>
    HRESULT Submit(Build build);

    CCommandProcessor* m_executor;
    [[no_unique_address]] os::ThreadChecker m_thread;
};

}  // namespace ZkTorvane
