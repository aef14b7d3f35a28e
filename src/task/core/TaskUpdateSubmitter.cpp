/*
 * Turns column writes of a task into storage commands and hands them to the executor. The public
 * setters run through SubmitUpdate, SubmitProperty or directly through Submit, which builds the
 * command on the spot, attaches the callback and maps the executor's answer to the caller's
 * result. Block-info writes leave that path while m_openPasses is above zero: they collect in
 * m_blockInfoPass until a CRefreshPass ends and SubmitBlockInfoPass moves the command out. The
 * counter and the gathered command have no lock and rely on the calls staying on the thread
 * m_thread checks.
 */
#include "task/core/TaskUpdateSubmitter.h"

#include <memory>
#include <utility>

#include "foundation/command/CommandProcessor.h"
#include "storage/task/TaskBlockInfoPassCommand.h"
#include "storage/task/TaskStorageCommand.h"
#include "task/extra/ProxyColumnUpdate.h"

namespace ZkTorvane {

namespace {

// CTaskUpdateCommand kinds; the status and the sizes replace a queued update of
// their own kind.
constexpr uint32_t kOtherSetters = 0;
// A kind that replaces its predecessor suits a setter that writes the same columns each time.
// UpdateTaskBaseStatus alone passes this one; another setter sharing it could displace a queued
// status.
constexpr uint32_t kStatus = 1;
// Passed by UpdateTaskBaseTotalReceiveSize alone, which hands over all four sizes at once, so a
// later command makes an earlier one redundant.
constexpr uint32_t kTransferSizes = 2;
// CTaskPropertyUpdateCommand kind of the plain properties.
constexpr uint32_t kPlainProperties = 0;

}  // namespace

// The executor is not owned and is used without a null test, so it must outlive the last write and
// the end of the last CRefreshPass.
CTaskUpdateSubmitter::CTaskUpdateSubmitter(CCommandProcessor* executor) : m_executor(executor) {}

// Defaulted here because destroying m_blockInfoPass needs the complete command type, which the
// header only forward declares. Any CRefreshPass must have ended before, since its destructor
// still uses the submitter.
CTaskUpdateSubmitter::~CTaskUpdateSubmitter() = default;

CTaskUpdateSubmitter::CRefreshPass::CRefreshPass(CTaskUpdateSubmitter& submitter)
    : m_submitter(submitter) {
    ZK_ASSERT_THREAD(m_submitter.m_thread);
    // A count rather than a flag: when an inner pass ends, 2 falls to 1 and the outer pass goes on
    // gathering.
    ++m_submitter.m_openPasses;
}

CTaskUpdateSubmitter::CRefreshPass::~CRefreshPass() {
    ZK_ASSERT_THREAD(m_submitter.m_thread);
    --m_submitter.m_openPasses;
    // Runs at the end of an inner pass too, without testing the count for zero. The outer pass
    // then starts a new command with its next block-info write, or has nothing left to submit.
    m_submitter.SubmitBlockInfoPass();
}

void CTaskUpdateSubmitter::SubmitBlockInfoPass() {
    ZK_ASSERT_THREAD(m_thread);
    // Null when no block-info write came during the pass, or when an inner pass has already sent
    // them. Moving the pointer out below leaves it null again, so nothing is submitted twice.
    if (!m_blockInfoPass) return;
    // Lost with a stopped executor, as each task's own command would be.
    (void)m_executor->Submit(std::move(m_blockInfoPass));
}

// build runs before this returns, so its lambda may capture the caller's arguments by reference.
// When it fails, the command is destroyed unsent and done is dropped without being called; the
// returned code is then the caller's only notice.
template <class Command, class Build>
HRESULT CTaskUpdateSubmitter::Submit(uint32_t kind, Build build, TaskWriteDone done) {
    ZK_ASSERT_THREAD(m_thread);
    auto command = std::make_unique<Command>(kind);
    HRESULT hr = build(*command);
    if (FAILED(hr)) return hr;
    // Must come before the submission, which gives the command away.
    if (done) command->SetOnWritten(std::move(done));
    // E_PENDING has the failure bit set, so it has to be told apart before the FAILED test or an
    // absorbed write would be reported as an error. Other success codes are folded into S_OK.
    hr = m_executor->Submit(std::move(command));
    // E_PENDING: a queued command of the task took this one over.
    if (hr == E_PENDING) return S_OK;
    return FAILED(hr) ? hr : S_OK;
}

// Params is deduced from the setter and Args from the values passed, so an argument may convert to
// its parameter type inside the call. One shared pack would demand an exact match.
template <class... Params, class... Args>
HRESULT CTaskUpdateSubmitter::SubmitUpdate(uint32_t kind,
                                           HRESULT (CTaskStorageCommand::*setter)(Params...),
                                           const Args&... args) {
    // No callback goes along, so the caller learns whether the command was queued or absorbed, not
    // whether the write reached the file.
    return Submit<CTaskUpdateCommand>(kind,
                                      [&](CTaskStorageCommand& c) { return (c.*setter)(args...); });
}

template <class... Params, class... Args>
HRESULT CTaskUpdateSubmitter::SubmitProperty(HRESULT (CTaskStorageCommand::*setter)(Params...),
                                             const Args&... args) {
    // kPlainProperties and kOtherSetters are both 0, so it is the command class, not the number,
    // that tells the two groups apart.
    return Submit<CTaskPropertyUpdateCommand>(
        kPlainProperties, [&](CTaskStorageCommand& c) { return (c.*setter)(args...); });
}

HRESULT CTaskUpdateSubmitter::UpdateTaskBaseStatus(int64_t task, int32_t status,
                                                   int64_t changeTime) {
    // Status and change time share one command, so a replacing update takes over both together.
    return SubmitUpdate(kStatus, &CTaskStorageCommand::UpdateTaskBaseStatus, task, status,
                        changeTime);
}

HRESULT CTaskUpdateSubmitter::UpdateTaskBaseRemovingToRecycleTime(int64_t task, int64_t time,
                                                                  int64_t changeTime) {
    return SubmitUpdate(kOtherSetters, &CTaskStorageCommand::UpdateTaskBaseRemovingToRecycleTime,
                        task, time, changeTime);
}

HRESULT CTaskUpdateSubmitter::UpdateTaskBaseUserRead(int64_t task, int32_t flag) {
    return SubmitProperty(&CTaskStorageCommand::UpdateTaskBaseUserRead, task, flag);
}

HRESULT CTaskUpdateSubmitter::UpdateTaskBasePlayable(int64_t task, int32_t flag) {
    return SubmitProperty(&CTaskStorageCommand::UpdateTaskBasePlayable, task, flag);
}

HRESULT CTaskUpdateSubmitter::UpdateTaskBaseName(int64_t task, const char16_t* name,
                                                 TaskWriteDone done) {
    // Calls Submit directly because SubmitUpdate has no parameter for done.
    return Submit<CTaskUpdateCommand>(
        kOtherSetters, [&](CTaskStorageCommand& c) { return c.UpdateTaskBaseName(task, name); },
        std::move(done));
}

HRESULT CTaskUpdateSubmitter::UpdateTaskBaseFileCreated(int64_t task, int32_t flag) {
    return SubmitUpdate(kOtherSetters, &CTaskStorageCommand::UpdateTaskBaseFileCreated, task, flag);
}

HRESULT CTaskUpdateSubmitter::UpdateTaskBaseResourceSize(int64_t task, int64_t size) {
    return SubmitUpdate(kOtherSetters, &CTaskStorageCommand::UpdateTaskBaseResourceSize, task,
                        size);
}

HRESULT CTaskUpdateSubmitter::UpdateTaskBaseTotalReceiveSize(int64_t task, int64_t receive,
                                                             int64_t valid, int64_t send,
                                                             int64_t period) {
    return SubmitUpdate(kTransferSizes, &CTaskStorageCommand::UpdateTaskBaseTotalReceiveSize, task,
                        receive, valid, send, period);
}

HRESULT CTaskUpdateSubmitter::UpdateTaskBaseCompletionTime(int64_t task, int64_t time) {
    return SubmitUpdate(kOtherSetters, &CTaskStorageCommand::UpdateTaskBaseCompletionTime, task,
                        time);
}

HRESULT CTaskUpdateSubmitter::UpdateTaskBaseFailureErrorCode(int64_t task, int32_t code) {
    return SubmitUpdate(kOtherSetters, &CTaskStorageCommand::UpdateTaskBaseFailureErrorCode, task,
                        code);
}

HRESULT CTaskUpdateSubmitter::UpdateTaskBaseOpenOnComplete(int64_t task, int32_t flag) {
    return SubmitUpdate(kOtherSetters, &CTaskStorageCommand::UpdateTaskBaseOpenOnComplete, task,
                        flag);
}

HRESULT CTaskUpdateSubmitter::UpdateTaskBaseSpecialType(int64_t task, int32_t type) {
    return SubmitUpdate(kOtherSetters, &CTaskStorageCommand::UpdateTaskBaseSpecialType, task, type);
}

HRESULT CTaskUpdateSubmitter::UpdateTaskBaseVipResourceEnableNecessary(int64_t task, int32_t flag) {
    return SubmitProperty(&CTaskStorageCommand::UpdateTaskBaseVipResourceEnableNecessary, task,
                          flag);
}

HRESULT CTaskUpdateSubmitter::UpdateTaskBaseForbidden(int64_t task, int32_t flag) {
    return SubmitProperty(&CTaskStorageCommand::UpdateTaskBaseForbidden, task, flag);
}

HRESULT CTaskUpdateSubmitter::UpdateTaskBaseCreationRequestType(int64_t task, int32_t type) {
    return SubmitUpdate(kOtherSetters, &CTaskStorageCommand::UpdateTaskBaseCreationRequestType,
                        task, type);
}

HRESULT CTaskUpdateSubmitter::UpdateTaskBaseConsumedVipSize(int64_t task, int64_t size) {
    return SubmitUpdate(kOtherSetters, &CTaskStorageCommand::UpdateTaskBaseConsumedVipSize, task,
                        size);
}

HRESULT CTaskUpdateSubmitter::UpdateTaskBaseBlockInfo(int64_t task,
                                                      std::span<const uint8_t> blockRecords,
                                                      std::span<const int64_t, 5> receiveSizes) {
    ZK_ASSERT_THREAD(m_thread);
    // Outside a pass the write becomes a command of its own at once, and the caller gets the
    // executor's answer.
    if (m_openPasses == 0)
        return SubmitUpdate(kOtherSetters, &CTaskStorageCommand::UpdateTaskBaseBlockInfo, task,
                            blockRecords, receiveSizes);
    // Created with the first write, so a pass without block-info writes submits nothing.
    if (!m_blockInfoPass) m_blockInfoPass = std::make_unique<CTaskBlockInfoPassCommand>();
    // S_OK means gathered here, not accepted: the executor sees the command when a pass ends, and
    // its answer is not passed back. A task may be added twice in one pass; after sizes 30 and
    // then 40 the row holds 40.
    m_blockInfoPass->AddTask(task, blockRecords, receiveSizes);
    return S_OK;
}

HRESULT CTaskUpdateSubmitter::UpdateTaskBaseUserData(int64_t task, std::string_view data) {
    return SubmitProperty(&CTaskStorageCommand::UpdateTaskBaseUserData, task, data);
}

HRESULT CTaskUpdateSubmitter::UpdateTaskBaseDescription(int64_t task, const char16_t* description,
                                                        TaskWriteDone done) {
    // Unlike the name, the description goes out as a property command, though both take a
    // callback.
    return Submit<CTaskPropertyUpdateCommand>(
        kPlainProperties,
        [&](CTaskStorageCommand& c) { return c.UpdateTaskBaseDescription(task, description); },
        std::move(done));
}

HRESULT CTaskUpdateSubmitter::UpdateTaskBaseFileSafetyFlag(int64_t task, int32_t flag,
                                                           TaskWriteDone done) {
    return Submit<CTaskPropertyUpdateCommand>(
        kPlainProperties,
        [&](CTaskStorageCommand& c) { return c.UpdateTaskBaseFileSafetyFlag(task, flag); },
        std::move(done));
}

HRESULT CTaskUpdateSubmitter::UpdateTaskBaseOwnerProductId(int64_t task, uint32_t id,
                                                           bool background, TaskWriteDone done) {
    return Submit<CTaskUpdateCommand>(
        kOtherSetters,
        [&](CTaskStorageCommand& c) {
            // The flag becomes 1 or 0 for the setter and travels in the same command as the id.
            return c.UpdateTaskBaseOwnerProductId(task, id, background ? 1 : 0);
        },
        std::move(done));
}

HRESULT CTaskUpdateSubmitter::UpdateTaskBaseProxy(int64_t task, const CProtocolProxyList& proxies) {
    // A helper fills the command in place of a single setter. Its result counts as the build
    // result, so a failure there queues nothing.
    return Submit<CTaskPropertyUpdateCommand>(kPlainProperties, [&](CTaskStorageCommand& c) {
        return AppendProxyColumnUpdate(task, proxies, &c);
    });
}

HRESULT CTaskUpdateSubmitter::UpdateTaskBaseSavePath(int64_t task, const char16_t* path) {
    return SubmitUpdate(kOtherSetters, &CTaskStorageCommand::UpdateTaskBaseSavePath, task, path);
}

HRESULT CTaskUpdateSubmitter::UpdateTaskBaseCid(int64_t task, const uint8_t* cid) {
    // The pointer comes without a length, so the caller must supply as many bytes as the setter
    // reads.
    return SubmitUpdate(kOtherSetters, &CTaskStorageCommand::UpdateTaskBaseCid, task, cid);
}

HRESULT CTaskUpdateSubmitter::UpdateTaskBaseGcid(int64_t task, const uint8_t* gcid) {
    return SubmitUpdate(kOtherSetters, &CTaskStorageCommand::UpdateTaskBaseGcid, task, gcid);
}

HRESULT CTaskUpdateSubmitter::UpdateTaskBaseStatisticsReferenceUrl(int64_t task,
                                                                   const char16_t* url,
                                                                   uint32_t codePage) {
    return SubmitUpdate(kOtherSetters, &CTaskStorageCommand::UpdateTaskBaseStatisticsReferenceUrl,
                        task, url, codePage);
}

}  // namespace ZkTorvane
