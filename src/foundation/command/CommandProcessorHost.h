// The contracts between the command executor and the kernel that owns it.
#pragma once

#include <cstdint>

#include "platform/base/Result.h"

namespace ZkTorvane {

class CCommand;
class CCommandProcessorBase;
class CMessageWindow;
class CStatementSet;

// Supplied by the executor's owner at construction. Interface thread.
class ICommandProcessorHost {
public:
    // The kernel's one message window, created before the executor's Init.
    virtual CMessageWindow* GetMessageWindow() = 0;
    // The open statement set, while the executor runs; may be null before.
    virtual CStatementSet* GetStatementSet() = 0;

protected:
    ~ICommandProcessorHost() = default;
};

// Told about the executor's life and every command's end. A listener must not keep
// the command pointer: the command is deleted right after OnCommandFinished and
// OnCommandFailed. Interface thread.
class ICommandProcessorListener {
public:
    virtual void OnExecutorStarted() = 0;
    virtual void OnExecutorStopping() = 0;
    virtual void OnCommandSubmitted(CCommand* command, int absorbed) = 0;
    virtual void OnCommandFinished(CCommand* command, HRESULT result) = 0;
    // command is null when the serial worker failed without a command in hand.
    virtual void OnCommandFailed(CCommand* command) = 0;

protected:
    ~ICommandProcessorListener() = default;
};

// What the processors report to the executor. Interface thread.
class ICommandProcessorSink {
public:
    virtual ~ICommandProcessorSink() = default;
    virtual void OnProcessorStarted(CCommandProcessorBase* processor) = 0;
    virtual void OnProcessorStopping(CCommandProcessorBase* processor) = 0;
    virtual void OnCommandSubmitted(CCommandProcessorBase* processor, CCommand* command,
                                    int absorbed) = 0;
    virtual void OnCommandFinished(CCommandProcessorBase* processor, CCommand* command,
                                   HRESULT result) = 0;
    virtual void OnCommandFailed(CCommandProcessorBase* processor, CCommand* command) = 0;
};

}  // namespace ZkTorvane
