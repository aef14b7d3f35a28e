/*
 * Runs a command's job on a thread of its own: Execute creates the stop event and then starts the
 * thread, whose body runs the job and posts the outcome through the processor.
 */
#include "foundation/command/ThreadCommand.h"

#include "foundation/command/CommandProcessorBase.h"
#include "platform/VerifyFailure.h"

namespace ZkTorvane {

CThreadCommand::CThreadCommand() : m_thread(this, 1) {}

CThreadCommand::~CThreadCommand() {
    // The stop goes first because Close waits without limit, and the event goes last because the
    // thread may read it until it ends.
    RequestStop();
    m_thread.Close();
    CleanupRun();
}

HRESULT CThreadCommand::Execute() {
    if (!PrepareRun()) return E_FAIL;
    if (!m_thread.Start()) return E_FAIL;
    return S_OK;
}

HRESULT CThreadCommand::OnResult(HRESULT result) {
    OnCompleted(result);
    return result;
}

void CThreadCommand::RequestStop() {
    if (m_stopEvent) {
        m_stopEvent->Set();
    } else {
        // Before Execute there is no event to set; PrepareRun passes this flag on as the new
        // event's initial state.
        m_stopRequestedEarly = true;
    }
}

bool CThreadCommand::PrepareRun() {
    m_stopEvent = std::make_unique<os::Event>(true, m_stopRequestedEarly);
    return m_stopEvent != nullptr;
}

void CThreadCommand::CleanupRun() { m_stopEvent.reset(); }

uint32_t CThreadCommand::ThreadMain(uint32_t*, uint32_t parameter) {
    if (parameter > 1) return 1;
    // A failed check inside the job fails this command only (reported as failed).
    const HRESULT result = os::GuardVerify([this] { return Run(); }, E_UNEXPECTED);
    CCommandProcessorBase* processor = GetProcessor();
    if (result == E_UNEXPECTED) {
        processor->PostError(this);
    } else {
        processor->PostResult(this, result);
    }
    return 0;
}

}  // namespace ZkTorvane
