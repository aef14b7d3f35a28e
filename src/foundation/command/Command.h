// The unit of queued work. A command is owned by its processor from submission
// until the processor deletes it after completion on the interface thread (or at
// once when the processor refuses it). Callers never delete a submitted command.
#pragma once

#include <cstdint>
#include <memory>
#include <new>

#include "foundation/command/CommandMemory.h"
#include "foundation/command/WriteGroup.h"
#include "platform/base/Result.h"
#include "platform/com/Com.h"
#include "platform/com/Guid.h"

namespace ZkTorvane {

class CCommand;
class CCommandProcessorBase;
template <class Link>
class CCommandChain;
class CSerialCommandQueue;

// One pair of links of an intrusive chain of commands.
struct CommandLink {
    CCommand* prev = nullptr;
    CCommand* next = nullptr;
};

// The serial queue's bookkeeping, kept in the command so that queuing one needs
// no node of its own: its links and what it answered when it was queued.
// What the worker reads and writes when it takes commands comes first, so that
// it meets one cache line of each.
struct CommandQueueSlot {
    CommandLink list;      // the pending, taken or finished list
    CommandLink barriers;  // the pending barriers
    uint32_t flags = 0;
    int32_t priority = 0;
    bool keyed = false;
    bool barrier = false;
    bool cancelled = false;  // set before it runs by CancelCommands; the worker skips it
    uint64_t sequence = 0;   // submission order within a priority
    uint64_t key = 0;
    CommandLink absorbers;  // the pending absorbers of its key (or of no key)
};

// Kind ids; IsKindOf accepts a class's own type id and then walks up this tree.
inline constexpr os::GUID SerialCommandKind = os::MakeGuid("DB65E563-FEFE-4A15-A15A-BEB3D250DD78");
inline constexpr os::GUID SerialCommandBaseKind =
    os::MakeGuid("02900569-90A5-41E9-95DF-8A8EBF2C33C9");
inline constexpr os::GUID StorageCommandKind = os::MakeGuid("F9FD2EDE-33A6-4413-8E09-81F262184299");
inline constexpr os::GUID FreeCommandKind = os::MakeGuid("CCC03314-B372-4518-A9FC-D1E3C21CA4C2");
inline constexpr os::GUID TimedCommandKind = os::MakeGuid("148C1400-53D7-4D0B-B854-C12DFD15BED2");
inline constexpr os::GUID EngineAsyncOperationKind =
    os::MakeGuid("337A74B7-D855-4D89-AA2C-4AB62A03E98D");
inline constexpr os::GUID CancellableCommandKind =
    os::MakeGuid("0933E88C-22FF-4761-82E2-AF6E5767FA8B");

// Flags a command answers from GetFlags, as the processors read them.
enum CommandFlags : uint32_t {
    // Serial: asked to absorb a new command only while it is the next to run.
    kCommandAbsorbsWhenNext = 2,
    // Serial: asked to absorb any new command that looks for an absorber; a new
    // command with 2 or 4 looks for one. Free: with 16, see kCommandAbsorbedNotQueued.
    kCommandAbsorbsAny = 4,
    // Serial: runs even when IsCancelled answers non-zero.
    kCommandRunsWhenCancelled = 8,
    // Serial: a new command that found an absorber is not queued. Free: with 4,
    // looks for an absorber among the outstanding commands and is not executed.
    kCommandAbsorbedNotQueued = 16,
    // Serial: the absorber search also covers the running and finished commands.
    kCommandSearchesRunningAndFinished = 32,
    // Serial: still runs while the processor is stopping.
    kCommandRunsWhileStopping = 64,
};

class CCommand {
public:
    CCommand() = default;
    CCommand(const CCommand&) = delete;
    CCommand& operator=(const CCommand&) = delete;
    virtual ~CCommand();
    // Commands live in the command memory's per-thread caches.
    static void* operator new(size_t size) { return AllocateCommandMemory(size); }
    static void* operator new(size_t size, const std::nothrow_t&) noexcept {
        return TryAllocateCommandMemory(size);
    }
    static void operator delete(void* block, size_t size) noexcept {
        FreeCommandMemory(block, size);
    }
    // For a class aligned beyond the default.
    static void* operator new(size_t size, std::align_val_t alignment) {
        return AllocateCommandMemory(size, alignment);
    }
    static void operator delete(void* block, size_t size, std::align_val_t alignment) noexcept {
        FreeCommandMemory(block, size, alignment);
    }
    // For a nothrow new whose constructor throws.
    static void operator delete(void* block, const std::nothrow_t&) noexcept {
        FreeCommandMemoryUnsized(block);
    }

    // Runs on the interface thread once the command has finished; answers the code
    // handed to the listener as the command's final result. Interface thread.
    virtual HRESULT OnResult(HRESULT result) { return result; }
    virtual uint32_t GetFlags() { return 0; }
    // The class's own 16-byte type id.
    virtual const os::GUID* GetTypeId() = 0;
    // Whether the command counts as `kind` for HasCommand; forwards to IsKindOf.
    virtual int SupportsKind(const os::GUID& kind) { return IsKindOf(kind); }
    // Asked about a newly submitted command; non-zero means this command has taken
    // it over. The flag-32 search asks the running command without a lock: such
    // bodies may only record the new command.
    virtual int TryAbsorb(CCommand* /*command*/) { return 0; }
    // Non-zero, with the key, when this command absorbs only commands that answer
    // the same key (a task's storage commands absorb only that task's), so that the
    // serial queue asks only those. 0 when it may absorb anything.
    virtual int GetAbsorptionKey(uint64_t* /*pKey*/) { return 0; }
    // Non-zero when the command must not run any more.
    virtual int IsCancelled() { return 0; }
    // A shared durable transaction opened for this command and the serial work
    // queued behind it (see WriteGroup.h), or null: by default a command does
    // not share one. Serial DB worker.
    virtual std::unique_ptr<CWriteGroup> OpenWriteGroup() { return nullptr; }
    // Non-zero when this command's work may run inside that open group. Serial DB worker.
    virtual int JoinsWriteGroup(CWriteGroup& /*group*/) { return 0; }
    // The group this command ran in kept nothing: its work is lost with the
    // storage's `failure`. Serial DB worker, before the completion is posted.
    virtual void OnWriteGroupLost(int /*failure*/) {}
    // Stores the caller's completion callback (queried for the class's callback
    // interface), its source and cookie; a null callback clears all three.
    virtual HRESULT SetCallback(os::IUnknown* /*callback*/, os::IUnknown* /*source*/,
                                uint32_t /*cookie*/) {
        return S_OK;
    }
    // Hands back what SetCallback stored, callback and source with a reference each;
    // each out pointer may be null.
    virtual HRESULT GetCallback(os::IUnknown** ppCallback, os::IUnknown** ppSource,
                                uint32_t* pCookie);
    // Non-zero when `kind` is the class's type id or one of its base kinds.
    virtual int IsKindOf(const os::GUID& kind) { return kind == *GetTypeId(); }
    // The work. Serial: non-zero carries on, 0 fails the processor for good.
    // Free: S_OK leaves the command outstanding, any other code finishes it at once.
    virtual HRESULT Execute() = 0;
    // Serial queue order (smaller runs first); timed commands read zero as "do not tick".
    virtual int32_t GetPriority() { return 0; }

    CCommandProcessorBase* GetProcessor() const { return m_processor; }
    void SetProcessor(CCommandProcessorBase* processor) { m_processor = processor; }

private:
    template <class Link>
    friend class CCommandChain;
    friend class CSerialCommandQueue;

    CCommandProcessorBase* m_processor = nullptr;
    CommandQueueSlot m_queueSlot;
};

// Asks for the first lines of a command, to be written: what a thread that
// takes it over from another reads and writes first (its links, its answers, the
// members of its class behind them).
inline void PrefetchCommand(const CCommand* command) {
    __builtin_prefetch(command, 1);
    __builtin_prefetch(reinterpret_cast<const char*>(command) + 64, 1);
}

// The base of serial work (not storage): its kinds lead to SerialCommandKind.
class CSerialCommand : public CCommand {
public:
    int IsKindOf(const os::GUID& kind) override {
        return kind == SerialCommandBaseKind || kind == SerialCommandKind ||
               CCommand::IsKindOf(kind);
    }
};

}  // namespace ZkTorvane
