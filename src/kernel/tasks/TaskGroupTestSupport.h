// Test fixture of the kernel's task-group figures: a task made to a spec (status,
// background, pre-download and temporary marks, category user, additional flag,
// engine task, speeds and byte counts) from the task core's doubles, its basic
// belonging to no task manager. Header-only. Interface thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "task/TaskCategoryTestSupport.h"
#include "task/TaskCoreTestSupport.h"

namespace ZkTorvane::testing {

struct GroupTaskSpec {
    uint32_t status = TS_Started;
    bool background = false;
    bool preDownload = false;
    bool temporary = false;
    bool additionalFlag = false;
    bool extra = true;
    bool engineTask = true;
    std::u16string userName;  // of its category; empty: a category without user
    uint32_t download = 100;
    uint32_t upload = 20;
    uint64_t received = 5000;
    uint64_t sent = 700;
};

// An extra whose temporary mark and additional flag 0 the test sets.
class CGroupExtra : public CFakeExtra {
public:
    CGroupExtra(std::vector<std::string>* log, bool temporary, bool additionalFlag)
        : CFakeExtra(log), m_temporary(temporary), m_additionalFlag(additionalFlag) {}
    HRESULT IsTemporary() override { return m_temporary ? S_OK : S_FALSE; }
    HRESULT IsAdditionalFlagOn(uint32_t flag) override {
        if (flag != 0) return E_INVALIDARG;
        return m_additionalFlag ? S_OK : S_FALSE;
    }

protected:
    ~CGroupExtra() = default;

private:
    bool m_temporary;
    bool m_additionalFlag;
};

// A task object that hands out its status detail, as the families' do.
class CGroupTaskObject : public CFakeTask {
public:
    using CFakeTask::CFakeTask;
    HRESULT GetStatusDetail(ITaskStatusDetail** ppDetail) override {
        if (!ppDetail || *ppDetail) return E_INVALIDARG;
        ITaskStatusDetail* detail = GetStatusDetailObject();
        if (!detail) return E_FAIL;
        return detail->QueryInterface(ITaskStatusDetail::kIid, reinterpret_cast<void**>(ppDetail));
    }

protected:
    ~CGroupTaskObject() = default;
};

// The basic with its task object, status detail, extra and category linked; going
// away drops the engine task and unloads the task object, which ends the cycle.
class CGroupTask {
public:
    explicit CGroupTask(const GroupTaskSpec& spec) {
        EXPECT_EQ(CTaskBasic::Create(nullptr, &basic), S_OK);
        m_category = os::ComObject<CTaskCategoryDouble>::Create(1u, spec.userName);
        basic->SetCategory(m_category.Get());
        basic->SetLoadedFlags(false, spec.background, false, false);
        os::ComPtr<CGroupTaskObject> task = os::ComObject<CGroupTaskObject>::Create(&m_log);
        os::ComPtr<CFakeStatusDetail> detail = os::ComObject<CFakeStatusDetail>::Create();
        detail->SetTask(task.Get());
        (void)detail->SetReceiveSize(spec.received, true);
        (void)detail->SetSendSize(spec.sent);
        (void)detail->SetDownloadSpeed(spec.download);
        (void)detail->SetUploadSpeed(spec.upload);
        task->SetStatusDetail(detail.Get());
        task->SetTaskBasic(basic.Get());
        if (spec.extra) {
            os::ComPtr<CGroupExtra> extra =
                os::ComObject<CGroupExtra>::Create(&m_log, spec.temporary, spec.additionalFlag);
            extra->preDownload = spec.preDownload;
            task->SetExtra(extra.Get());
        }
        basic->SetTaskObject(task.Get());
        (void)basic->SetStatusBits(spec.status);
        m_task = task.Get();
        if (spec.engineTask) m_task->AdoptEngineTask(kEngineTaskId);
    }
    ~CGroupTask() {
        if (m_task) m_task->DestroyEngineTask();
        basic->SetTaskObject(nullptr);
        basic->SetCategory(nullptr);
    }
    CGroupTask(const CGroupTask&) = delete;
    CGroupTask& operator=(const CGroupTask&) = delete;

    ITask* Task() const { return m_task; }

    // An engine task id the engine never handed out: deleting it changes nothing.
    static constexpr int32_t kEngineTaskId = 0x7FFF0000;

    os::ComPtr<CTaskBasic> basic;

private:
    std::vector<std::string> m_log;
    os::ComPtr<CTaskCategoryDouble> m_category;
    CGroupTaskObject* m_task = nullptr;  // held by the basic
};

}  // namespace ZkTorvane::testing
