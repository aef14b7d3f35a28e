/*
 * Turns an operation kind and its arguments into a command behind the ITaskOperation interface.
 * CreateTaskCommandOperation builds the concrete command, and Wrap puts it into an adapter that
 * owns it and forwards SetCallback, Prepare and Submit, to be called in that order. Submit moves
 * the command to the processor, so it comes last and happens once. The executor is borrowed and
 * must still exist at that moment.
 */
#include "task/request/TaskCommandOperation.h"

#include "platform/sync/ThreadChecker.h"
#include "task/request/BtTaskStartRequest.h"
#include "task/request/TaskBindRequest.h"
#include "task/request/TaskLoadOperation.h"
#include "task/request/TaskReDownloadCommand.h"
#include "task/request/TaskStartRequest.h"
#include "task/request/TaskStopRequest.h"

namespace ZkTorvane {

namespace {

// One command between its creation and its submission; deleting the operation
// before Submit deletes the command.
template <class Command>
class CTaskCommandOperation final : public ITaskOperation {
public:
    CTaskCommandOperation(std::unique_ptr<Command> command, CCommandProcessor* executor)
        : m_command(std::move(command)), m_executor(executor) {}

    HRESULT SetCallback(os::IUnknown* callback, os::IUnknown* source, uint32_t cookie) override {
        ZK_ASSERT_THREAD(m_thread);
        const HRESULT hr = m_command->SetCallback(callback, source, cookie);
        // A callback without the command's interface is dropped: the operation
        // still runs, silently.
        return hr == E_NOINTERFACE ? S_OK : hr;
    }
    // The callback has to be set before this: CTaskLoadOperation::Prepare tells it S_OK at once
    // when the task is loaded already, and returns S_FALSE because there is nothing to submit.
    HRESULT Prepare() override {
        ZK_ASSERT_THREAD(m_thread);
        return m_command->Prepare();
    }
    HRESULT Submit() override {
        ZK_ASSERT_THREAD(m_thread);
        // Without a processor the command stays here and is deleted with the operation.
        if (!m_executor) return E_FAIL;
        return m_executor->Submit(std::move(m_command));
    }

private:
    std::unique_ptr<Command> m_command;
    CCommandProcessor* m_executor;
    os::ThreadChecker m_thread;  // the interface thread
};

// The template keeps the concrete command type because Prepare is called on it directly: the load
// and redownload commands declare Prepare as a member of their own, not as an override.
template <class Command>
std::unique_ptr<ITaskOperation> Wrap(std::unique_ptr<Command> command,
                                     CCommandProcessor* executor) {
    return std::make_unique<CTaskCommandOperation<Command>>(std::move(command), executor);
}

}  // namespace

std::unique_ptr<ITaskOperation> CreateTaskCommandOperation(TaskOperationKind kind,
                                                           CTaskBasic* basic,
                                                           const TaskOperationArgs& args,
                                                           const TaskCommandServices& services) {
    CCommandProcessor* executor = services.executor;
    switch (kind) {
        case TaskOperationKind::Bind:
            return Wrap(std::make_unique<CTaskBindRequest>(basic, args.bindFirst, args.bindSecond,
                                                           args.bindKind),
                        executor);
        case TaskOperationKind::ReDownload:
            return Wrap(std::make_unique<CTaskReDownloadCommand>(basic, services.removers),
                        executor);
        case TaskOperationKind::Stop:
            return Wrap(std::make_unique<CTaskStopRequest>(basic), executor);
        case TaskOperationKind::Start:
            return Wrap(
                std::make_unique<CTaskStartRequest>(basic, services, args.engineTaskId, args.flag),
                executor);
        case TaskOperationKind::BtStart:
            return Wrap(std::make_unique<CBtTaskStartRequest>(basic, services, args.engineTaskId,
                                                              args.flag),
                        executor);
        case TaskOperationKind::Load:
            return Wrap(std::make_unique<CTaskLoadOperation>(basic, args.level, services),
                        executor);
    }
    // Reached only by a kind value outside the cases above; the caller then gets null instead of
    // an operation.
    return nullptr;
}

}  // namespace ZkTorvane
