// What the task loader needs of a task family (P2SP, BitTorrent, eD2k) and of
// an extra while rows fill them. The family task objects and the common extra
// implement these as they arrive; until then the loader reaches them only
// through this seam. Interface thread.
#pragma once

#include <cstdint>

#include "foundation/crypto/SecretSealer.h"
#include "task/load/TaskRowReader.h"
#include "task/model/LoadedExtraInterfaces.h"
#include "task/record/TaskBlobDecoders.h"
#include "task/services/TaskLoadReport.h"

namespace ZkTorvane {

class CTaskBasic;
class CTaskT;

struct ITaskLoadFamily {
    // Creates the family task object for basic and links it there (the basic
    // holds it). S_OK and *ppTask (not counted), or a failure and null.
    [[nodiscard]] virtual HRESULT CreateTaskForBasic(CTaskBasic* basic, CTaskT** ppTask) = 0;
    // Creates the family extra for task and links it there (the task holds
    // it). S_OK and *ppExtra (not counted), or a failure and null.
    [[nodiscard]] virtual HRESULT CreateExtraForTask(CTaskT* task, ILoadedExtra** ppExtra) = 0;
    // The family extra already linked to task, or null.
    virtual ILoadedExtra* FindExtra(CTaskT* task) = 0;
    // The family's base columns, after the common ones.
    virtual void ReadBaseColumns(CTaskT* task, CTaskRowReader& row) = 0;
    // The family's detail columns, after the common ones; the sealer opens the
    // sealed ones (Cookie, HttpRequestHeader), and one that does not open is
    // marked in the extra so that it is kept as stored.
    virtual void ReadDetailColumns(CTaskT* task, ILoadedExtra* extra, CTaskRowReader& row,
                                   CSecretSealer& sealer) = 0;
    // BitTorrent file rows: the Download flag of the file at primitive index
    // (base levels; baseOnly keeps a flag word that is set already) ...
    virtual void ReadFileDownload(CTaskT* task, uint32_t index, bool download, bool baseOnly) = 0;
    // ... and the file's detail columns, from the reader's column on (after
    // FileIndex, and Download at both levels).
    virtual void ReadFileDetails(ILoadedExtra* extra, uint32_t index, CTaskRowReader& row) = 0;
    // After all file rows: refresh the file channels and map the download-file
    // order to positions.
    virtual void FinishFileDetails(CTaskT* task, ILoadedExtra* extra) = 0;

protected:
    ~ITaskLoadFamily() = default;
};

// A load report whose families and registration are the task manager's
// report's (loads; null: no family, nothing registered; it outlives this
// object). Interface thread.
class CManagerLoadReport : public ITaskLoadReport {
protected:
    explicit CManagerLoadReport(ITaskLoadReport* loads) : m_loads(loads) {}
    ~CManagerLoadReport() = default;

    ITaskLoadFamily* GetLoadFamily(uint32_t type) override {
        return m_loads ? m_loads->GetLoadFamily(type) : nullptr;
    }
    void RegisterTask(CTaskBasic* basic) override {
        if (m_loads) m_loads->RegisterTask(basic);
    }

private:
    ITaskLoadReport* const m_loads;
};

}  // namespace ZkTorvane
