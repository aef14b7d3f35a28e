// Asks the engine for a P2SP task's CID and GCID and gives them to the task.
// One engine request per task at a time, of either kind: a request made while
// another is outstanding (the task's request flag 2) waits for it and then
// answers from what the task knows. An unknown id changes nothing. Its completion calls nobody; the
// result lives in the task. Created and run on the interface thread; the executor deletes it, and
// the request that set the task's flag clears it when it is deleted.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "engine/EngineHandle.h"
#include "engine/EngineRequest.h"
#include "foundation/KernelResults.h"
#include "foundation/crypto/HashId20.h"

namespace ZkTorvane {

inline constexpr os::GUID TaskCidGcidRequestKind =
    os::MakeGuid("F4E2E6A5-CCDB-41FE-A713-6FE5C2E97F21");

// What the request reads of the P2SP task and does to it. Interface thread.
struct ITaskIdsOwner : os::IUnknown {
    static constexpr os::IID kIid = os::MakeGuid("0C8B5E2F-7A41-4D96-8F3B-1E6D9A2C4B57");
    virtual int32_t GetEngineTaskId() = 0;
    // Request flag 2: an engine CID/GCID request is outstanding.
    virtual bool IsIdRequestPending() = 0;
    virtual void SetIdRequestPending(bool pending) = 0;
    virtual bool BelongsToTaskManager() = 0;
    virtual std::optional<CHashId20> GetCid() = 0;
    virtual std::optional<CHashId20> GetGcid() = 0;
    // The task takes the id (none clears it) and the extra's option bit (0 for
    // the CID, 1 for the GCID) is set. When `changed`, its TaskBase column
    // (Cid or Gcid) is written if the extra is absent or persistent, and the status
    // detail's received flag follows with its change event (mask 0x40 or 0x80).
    virtual void SetCid(const std::optional<CHashId20>& cid, bool changed) = 0;
    virtual void SetGcid(const std::optional<CHashId20>& gcid, bool changed) = 0;
    // Starts the local hash job (CFileHashJob) of the task's file.
    virtual void StartLocalHash() = 0;
    // The task's file (save folder and name joined), for the local hash.
    virtual std::u16string GetFilePath() = 0;
    // Request flag 1: a local hash job is outstanding.
    virtual void SetLocalHashPending(bool pending) = 0;
    // The local hash found no file where the finished download should be (it
    // was removed while the task ran): a task still Started without its CID
    // fails, for it would wait for that id for good.
    virtual void OnFinishedFileMissing() = 0;
    // A known id was replaced or lost: the file operator's resources start anew.
    virtual void ResetResources() = 0;

protected:
    ~ITaskIdsOwner() = default;
};

class CTaskCidGcidRequest final : public CEngineRequest {
public:
    ~CTaskCidGcidRequest() override;

    const os::GUID* GetTypeId() override { return &TaskCidGcidRequestKind; }
    int IsKindOf(const os::GUID& kind) override;
    // finished: the engine task has finished (a missing CID is then hashed
    // locally). Keeps both; 0. Interface thread.
    HRESULT SetTask(ITaskIdsOwner* task, bool finished);

    // An id from the engine: none for a length other than 20 or for the engine's
    // twenty "0" characters. Any thread.
    static std::optional<CHashId20> ReadEngineId(const uint8_t* bytes, uint32_t length);

protected:
    const os::IID& GetCallbackIid() const override;
    HRESULT Submit() override;
    HRESULT Query() override;
    void OnCompleted(HRESULT) override {}

private:
    // Gives both ids to the task.
    void Apply(const std::optional<CHashId20>& cid, const std::optional<CHashId20>& gcid);

    os::ComPtr<ITaskIdsOwner> m_task;
    bool m_finished = false;
    bool m_setPending = false;  // this request set the task's flag 2
    CEngineHandle m_cid;
    CEngineHandle m_gcid;
};

}  // namespace ZkTorvane
