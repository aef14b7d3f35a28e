// The one way the download helpers and the side objects they make (magnet
// downloader, importers) start an engine command: make it, give it the
// caller's callback with the object as source, bind the object's parameters,
// then submit it to the kernel's executor. Interface thread.
#pragma once

#include <cstdint>
#include <memory>
#include <new>

#include "family/helper/DownloadHelperOwner.h"
#include "foundation/command/CommandProcessor.h"
#include "platform/com/Com.h"

namespace ZkTorvane {

// bind(Command&) hands the command its parameters and answers 0 to submit it,
// 1 when the command completed at once (its callback has run), or a failure.
// Answers: for 1 S_FALSE, for a failure that failure (the command deleted
// either way, E_FAIL when the owner has no executor); otherwise what the
// executor's Submit answers (S_OK while the command runs, E_PENDING when an
// outstanding command absorbed it, or its refusal). A callback without the
// command's callback interface is dropped: the command runs and never calls it.
template <class Command, class Bind>
[[nodiscard]] HRESULT StartSideCommand(IDownloadHelperOwner* owner, os::IUnknown* callback,
                                       os::IUnknown* source, uint32_t cookie, Bind&& bind) {
    auto command = std::unique_ptr<Command>(new (std::nothrow) Command);
    if (!command) return E_OUTOFMEMORY;
    HRESULT hr = command->SetCallback(callback, source, cookie);
    if (FAILED(hr) && hr != E_NOINTERFACE) return hr;
    hr = bind(*command);
    if (FAILED(hr)) return hr;
    if (hr == 1) return S_FALSE;
    CCommandProcessor* executor = owner ? owner->GetCommandExecutor() : nullptr;
    if (!executor) return E_FAIL;
    return executor->Submit(std::move(command));
}

}  // namespace ZkTorvane
