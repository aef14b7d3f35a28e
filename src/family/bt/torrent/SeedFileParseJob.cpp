/*
 * Carries one parse across two threads. Run calls the engine on the job thread and leaves its
 * record in m_record; OnCompleted, on the interface thread, turns the record into a
 * CBtSeedFileInfo, gives it to the parser and calls the waiters. Callers can join until the parser
 * is told of the completion.
 */
#include "family/bt/torrent/SeedFileParseJob.h"

#include <cassert>
#include <utility>

#include "family/bt/torrent/BtSeedFileInfo.h"
#include "family/bt/torrent/BtSeedFileParser.h"

namespace ZkTorvane {
namespace {

os::ComPtr<ISeedFileParseCallback> AsParseCallback(os::IUnknown* callback) {
    os::ComPtr<ISeedFileParseCallback> typed;
    if (callback &&
        FAILED(callback->QueryInterface(ISeedFileParseCallback::kIid, typed.PutVoid()))) {
        typed = nullptr;
    }
    return typed;
}

}  // namespace

CSeedFileParseJob::CSeedFileParseJob(CBtSeedFileParser* parser, std::u16string path)
    : m_parser(parser), m_path(std::move(path)) {}

CSeedFileParseJob::~CSeedFileParseJob() {
    ZK_ASSERT_THREAD(m_thread);
    // The thread uses m_path and m_record, so it must have ended before the members are destroyed.
    StopAndWait();
    // A job deleted without its completion (a shut-down) must not stay joinable.
    m_parser->OnParseJobGone(this);
}

HRESULT CSeedFileParseJob::SetCallback(os::IUnknown* callback, os::IUnknown*, uint32_t cookie) {
    ZK_ASSERT_THREAD(m_thread);
    // Drops earlier waiters, so the submitter's callback becomes the first, the one GetCallback
    // reports.
    m_waiters.clear();
    Join(callback, cookie);
    return S_OK;
}

void CSeedFileParseJob::Join(os::IUnknown* callback, uint32_t cookie) {
    ZK_ASSERT_THREAD(m_thread);
    os::ComPtr<ISeedFileParseCallback> typed = AsParseCallback(callback);
    if (typed) m_waiters.push_back({std::move(typed), cookie});
}

HRESULT CSeedFileParseJob::GetCallback(os::IUnknown** ppCallback, os::IUnknown** ppSource,
                                       uint32_t* pCookie) {
    ZK_ASSERT_THREAD(m_thread);
    const Waiter* first = m_waiters.empty() ? nullptr : &m_waiters.front();
    if (ppCallback) {
        os::ComPtr<os::IUnknown> callback(first ? static_cast<os::IUnknown*>(first->callback.Get())
                                                : nullptr);
        *ppCallback = callback.Detach();
    }
    if (ppSource) {
        os::ComPtr<os::IUnknown> source(static_cast<IBtSeedFileParser*>(m_parser.Get()));
        *ppSource = source.Detach();
    }
    if (pCookie) *pCookie = first ? first->cookie : 0;
    return S_OK;
}

HRESULT CSeedFileParseJob::Run() {
    assert(!m_thread.CalledOnValidThread() && "the parse runs on its own thread");
    const int32_t result = CallEngine<&EngineFunctionTable::parse_seed_file_u>(
        m_path.data(), static_cast<uint32_t>(m_path.size()), m_record.Put());
    // TE_OK without a record counts as a failure, so a successful result always comes with a
    // record to convert.
    return result == TE_OK && m_record.Get() ? S_OK : E_FAIL;
}

void CSeedFileParseJob::OnCompleted(HRESULT result) {
    ZK_ASSERT_THREAD(m_thread);
    os::ComPtr<CBtSeedFileInfo> info;
    // A record that cannot be converted turns success into E_FAIL for the waiters too.
    if (SUCCEEDED(result) && FAILED(CBtSeedFileInfo::CreateFromRecord(m_record.Get(), &info)))
        result = E_FAIL;
    m_record.Reset();
    // The parser gets the result before the callbacks run, so a callback can already call
    // GetResult.
    m_parser->OnParseCompleted(this, std::move(info));
    // Taken out first: a callback may start another parse or drop the parser.
    std::vector<Waiter> waiters = std::move(m_waiters);
    // A moved-from vector has no guaranteed content, so it is emptied explicitly.
    m_waiters.clear();
    for (const Waiter& waiter : waiters)
        waiter.callback->Complete(m_parser.Get(), result, waiter.cookie);
}

}  // namespace ZkTorvane
