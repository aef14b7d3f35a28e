// The part every added download source shares: a VIP information object (Info,
// the copy of what the caller gave) that is also an engine submission. The
// source is sent again from the refresh pass unless the engine has accepted it
// and lists it among the task's member resources. Interface thread; the
// operator's list holds the only reference, and the submission's handle goes
// back to the engine when the source goes.
#pragma once

#include <cstdint>

#include "task/resource/ResourceEntryTable.h"
#include "task/resource/ResourceSubmission.h"

namespace ZkTorvane {

template <class Info>
class CSourceResourceT : public Info {
public:
    // The resource type whose member-resource entry counts this source.
    virtual uint32_t GetType() const = 0;
    // Takes the source off the engine task (nothing is submitted afterwards).
    virtual void TakeBack(int32_t engineTask, uint32_t fileIndex) = 0;

    // One resend step, skipped while the engine has it and lists it.
    void Resend(const CResourceEntryTable& entries, int32_t engineTask, uint32_t fileIndex) {
        if (m_submission.IsAccepted() && IsListed(entries)) return;
        m_submission.Resubmit(
            [&](te_handle* handle) { return SubmitTo(engineTask, fileIndex, handle); });
    }
    // Back to nothing submitted (a repeated addition).
    void Reset() { m_submission.Reset(); }
    const CResourceSubmission& Submission() const { return m_submission; }

protected:
    CSourceResourceT() = default;
    ~CSourceResourceT() override = default;

    virtual bool IsListed(const CResourceEntryTable& entries) const = 0;
    // The engine submit of this kind of source; its answer (0 = accepted for polling).
    virtual int32_t SubmitTo(int32_t engineTask, uint32_t fileIndex, te_handle* handle) = 0;

private:
    CResourceSubmission m_submission;
};

}  // namespace ZkTorvane
