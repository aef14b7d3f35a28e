// CBtTaskInsertSource: a BitTorrent task as its insert command reads it (the
// BtTask and BtFile values) and hears the outcome and the copy of its
// torrent. The command holds it; it holds the task. Interface thread.
#pragma once

#include "platform/com/Com.h"
#include "storage/task/TaskInsertSource.h"
#include "task/model/Task.h"

namespace ZkTorvane {

class CBtTask;

class CBtTaskInsertSource : public IBtTaskInsertSource {
public:
    using Interfaces = os::InterfaceMap<IBtTaskInsertSource, ITaskInsertSource>;

    static os::ComPtr<CBtTaskInsertSource> Create(CBtTask* task);

    CConfigurationStore* GetConfigurationStore() override;
    void OnInsertCompleted(HRESULT result, bool rowsKept) override;
    void GetBtValues(BtTaskInsertValues* pValues) override;
    std::u16string GetBtConfigurationFolder() override;
    void SetSeedFileCopyState(uint32_t state) override;
    void UpdateSeedFile(const std::u16string& path) override;
    void OnSeedFileCopied() override;
    void OnSeedFileCopyFailed(int32_t failureCode) override;

protected:
    explicit CBtTaskInsertSource(CBtTask* task);
    ~CBtTaskInsertSource() = default;

private:
    os::ComPtr<ITask> m_taskReference;
    CBtTask* m_task;
};

}  // namespace ZkTorvane
