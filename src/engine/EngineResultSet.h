// An engine-owned result set held by the kernel: it gives the record back once,
// when it is destroyed or reset, with the release function of its kind, and holds
// nothing afterwards. Interface thread.
#pragma once

#include "engine/DownloadInterface.h"

namespace ZkTorvane {

template <class Record, auto Release>
class CEngineResultSet {
public:
    CEngineResultSet() = default;
    CEngineResultSet(const CEngineResultSet&) = delete;
    CEngineResultSet& operator=(const CEngineResultSet&) = delete;
    ~CEngineResultSet() { Reset(); }

    Record* Get() const { return m_record; }
    // The out parameter of the engine's query; gives back a record held before.
    Record** Put() {
        Reset();
        return &m_record;
    }
    void Reset() {
        if (!m_record) return;
        if (auto release = CDownloadInterface::Functions().*Release) release(m_record);
        m_record = nullptr;
    }

private:
    Record* m_record = nullptr;
};

using CBtTaskResultSet =
    CEngineResultSet<te_bt_task_info, &EngineFunctionTable::release_bt_task_result_info_set>;
using CEmuleTaskResultSet =
    CEngineResultSet<te_emule_task_info,
                     &EngineFunctionTable::release_emule_task_result_info_set_u>;
using CP2spTaskResultSet =
    CEngineResultSet<te_p2sp_task_info, &EngineFunctionTable::release_p2sp_task_result_info_set_u>;
using CGlobalResultSet =
    CEngineResultSet<te_global_info, &EngineFunctionTable::release_global_result_info_set>;

}  // namespace ZkTorvane
