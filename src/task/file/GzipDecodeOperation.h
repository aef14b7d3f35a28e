// CGzipDecodeOperation: decodes a finished gzip-encoded download beside itself
// on a job thread under the first free "(n)" name, deletes the compressed file,
// and then, on the interface thread, gives the task the decoded file's name and
// size and marks it succeeded. The task stays Started while it runs, so every
// way out of the job ends the task. The task extra submits it; the command
// processor owns it from then on and deletes it on the interface thread.
#pragma once

#include <cstdint>
#include <string>

#include "platform/com/Com.h"
#include "platform/sync/ThreadChecker.h"
#include "task/file/FileThreadCommand.h"
#include "task/model/TaskExtraCore.h"

namespace ZkTorvane {

inline constexpr os::GUID GzipDecodeOperationKind =
    os::MakeGuid("D334605B-4459-42AC-9882-918A26AC559D");

class CGzipDecodeOperation : public CFileThreadCommand {
public:
    // "name(n).ext" is tried for n = 1 up to this before the job gives up.
    static constexpr uint32_t kMaxNameNumber = 9999;
    // Decodes of an unreadable source before the job gives up, and the pause
    // between two (the download may still be closing its file).
    static constexpr uint32_t kMaxAttempts = 10;
    static constexpr uint32_t kRetryDelayMs = 100;

    CGzipDecodeOperation() = default;
    ~CGzipDecodeOperation() override;

    const os::GUID* GetTypeId() override { return &GzipDecodeOperationKind; }

    // Takes the folder and the compressed file's name from the record of the
    // extra's task and keeps the extra: S_OK, or E_FAIL (nothing kept) when the
    // extra is null or belongs to no task. Before submission. Interface thread.
    [[nodiscard]] HRESULT Init(ITaskExtraCore* extra);
    // The completion: forgets the extra's socket-connect data (so the task no
    // longer asks for a decode); when the extra still has its task, on S_OK the
    // task takes the decoded name and size, and whatever the result the task
    // becomes Succeeded, unless a check failed inside the job: then the task
    // keeps its name and size and becomes Failed with kFailureGeneral. Answers
    // S_OK. Interface thread.
    HRESULT OnFinished(HRESULT result);

protected:
    // S_OK once decoded and the compressed file deleted; kJobStoppedEarly when
    // stopping was asked; E_FAIL for a folder that is not absolute, a name that is
    // not one path component, no free name, a target that cannot be written, a
    // missing gzip function, or a source unreadable at every attempt, and for a
    // failed check (which keeps the source and removes a partial target, and
    // reaches the completion, not the processor's failure path). Job thread.
    HRESULT Run() override;
    void OnCompleted(HRESULT result) override;

    // GzipDecodeFile with a new target and the stop event (*pCreated as it sets
    // it); tests stand in for the library here. Job thread.
    virtual int DecodeFile(const std::u16string& source, const std::u16string& target,
                           uint64_t* pDecoded, bool* pCreated);
    // The pause before another attempt; false when stopping was asked during it.
    // Job thread.
    virtual bool WaitBeforeRetry();

private:
    // Run's body; a failed check throws out of it. Job thread.
    HRESULT Decode();
    // Sets m_targetName to the source name without its last extension, or to the
    // first free numbered form of it; false when none is free or the name would
    // not be one path component. Job thread.
    bool ChooseTargetName();

    os::ComPtr<ITaskExtraCore> m_extra;
    // Set by Init before the job starts; read-only afterwards.
    std::u16string m_folder;  // ends in a separator
    std::u16string m_sourceName;
    // Written by Run, read by the completion after the job posted its result.
    std::u16string m_targetName;
    uint64_t m_decodedSize = 0;
    // Job thread only: the running decode created the target.
    bool m_targetCreated = false;
    // Written by Run as m_targetName is.
    bool m_checkFailed = false;
    os::ThreadChecker m_thread;  // the interface thread
};

}  // namespace ZkTorvane
