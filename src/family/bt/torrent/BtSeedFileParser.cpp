/*
 * Starts torrent parses and keeps the first good result. ParseAsync tries three ways in order:
 * answer from the held result, join the running job, or submit a new one. The job reports back
 * through OnParseCompleted and, from its destructor, OnParseJobGone; both clear m_runningJob,
 * which owns nothing.
 */
#include "family/bt/torrent/BtSeedFileParser.h"

#include <memory>
#include <utility>

#include "family/bt/BtDownloadHelper.h"
#include "family/bt/torrent/SeedFileParseJob.h"
#include "foundation/command/CommandProcessor.h"
#include "platform/text/Text.h"

namespace ZkTorvane {

HRESULT CBtSeedFileParser::Create(const char16_t* path, CBtDownloadHelper* helper,
                                  IBtSeedFileParser** ppParser) {
    if (!path || !helper || !ppParser || *ppParser) return E_INVALIDARG;
    os::ComPtr<CBtSeedFileParser> parser =
        os::ComObject<CBtSeedFileParser>::Create(std::u16string(os::TextView(path)), helper);
    if (!parser) return E_OUTOFMEMORY;
    *ppParser = parser.Detach();
    return S_OK;
}

CBtSeedFileParser::CBtSeedFileParser(std::u16string path, CBtDownloadHelper* helper)
    : m_path(std::move(path)), m_helper(helper) {}

CBtSeedFileParser::~CBtSeedFileParser() { ZK_ASSERT_THREAD(m_thread); }

HRESULT CBtSeedFileParser::ParseAsync(os::IUnknown* callback, uint32_t cookie) {
    ZK_ASSERT_THREAD(m_thread);
    if (m_result) {
        os::ComPtr<ISeedFileParseCallback> typed;
        if (callback &&
            SUCCEEDED(callback->QueryInterface(ISeedFileParseCallback::kIid, typed.PutVoid()))) {
            // Runs inside ParseAsync, so the caller hears the callback before it sees S_FALSE.
            typed->Complete(this, S_OK, cookie);
        }
        return S_FALSE;
    }
    // A second parse of the same file would race the first for the result.
    if (m_runningJob) {
        m_runningJob->Join(callback, cookie);
        return S_OK;
    }
    // Looked up for each new job, so an owner set on the helper after Create takes effect.
    IDownloadHelperOwner* owner = m_helper->GetOwner();
    CCommandProcessor* executor = owner ? owner->GetCommandExecutor() : nullptr;
    if (!executor) return E_FAIL;
    auto job =
        std::unique_ptr<CSeedFileParseJob>(new (std::nothrow) CSeedFileParseJob(this, m_path));
    if (!job) return E_FAIL;
    HRESULT hr = job->SetCallback(callback, static_cast<IBtSeedFileParser*>(this), cookie);
    if (FAILED(hr)) return hr;
    // Set before the submission: a refused job is deleted inside it and clears this.
    m_runningJob = job.get();
    return executor->Submit(std::move(job));
}

HRESULT CBtSeedFileParser::GetResult(IBtSeedFileInfo** ppInfo) {
    ZK_ASSERT_THREAD(m_thread);
    if (!ppInfo || *ppInfo) return E_INVALIDARG;
    if (!m_result) return E_FAIL;
    os::ComPtr<IBtSeedFileInfo> result(m_result.Get());
    *ppInfo = result.Detach();
    return S_OK;
}

void CBtSeedFileParser::OnParseCompleted(CSeedFileParseJob* job,
                                         os::ComPtr<CBtSeedFileInfo> result) {
    ZK_ASSERT_THREAD(m_thread);
    // Cleared before any waiter is called, so a parse started from a callback does not join the
    // finished job.
    OnParseJobGone(job);
    // A failed job brings null and leaves m_result empty, so the next ParseAsync starts a new job.
    if (result && !m_result) m_result = std::move(result);
}

void CBtSeedFileParser::OnParseJobGone(CSeedFileParseJob* job) {
    ZK_ASSERT_THREAD(m_thread);
    // A completed job comes here twice, at its completion and at its deletion. A callback may have
    // started another job in between, and the comparison keeps that one's pointer.
    if (m_runningJob == job) m_runningJob = nullptr;
}

}  // namespace ZkTorvane
