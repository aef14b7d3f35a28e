// Test-only helpers of the P2SP family: a task manager double that answers the
// P2SP services too (statements and events logged with the common ones), the
// unloading the task keeper would do, the task tests' fixture and BSTR
// arguments. Header-only, so it stays out of the family library.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "family/p2sp/P2spTask.h"
#include "family/p2sp/P2spTaskExtra.h"
#include "family/p2sp/P2spTaskServices.h"
#include "platform/text/Bstr.h"
#include "task/TaskCoreTestSupport.h"
#include "task/basic/TaskBasic.h"
#include "testing/EngineControl.h"
#include "testing/TempDir.h"

namespace ZkTorvane {

class CFakeP2spTaskManager : public CFakeTaskManager,
                             public IP2spTaskServices,
                             public IP2spTaskUpdateSink {
public:
    // IP2spTaskServices.
    ITaskManagerServices* GetTaskServices() override { return this; }
    CConfigurationStore* GetConfigurationStore() override { return store; }
    IP2spTaskUpdateSink* GetP2spUpdateSink() override { return p2spSink ? p2spSink : this; }
    void FireUrlChanged(IP2spTask*) override { events.push_back("UrlChanged"); }
    void FireP2spExtraPropertyChanged(IP2spTask*, uint32_t property) override {
        events.push_back("P2spExtraPropertyChanged " + std::to_string(property));
    }
    void FireP2spStatusDetailChanged(IP2spTaskStatusDetail*, uint32_t mask) override {
        events.push_back("P2spStatusDetailChanged " + std::to_string(mask));
    }

    // IP2spTaskUpdateSink: each logs its statement id and answers updateResult.
    HRESULT UpdateUrl(int64_t, const char16_t*, const char16_t*, uint32_t, uint32_t) override {
        return Log(42);
    }
    HRESULT UpdateOriginResourceRetry(int64_t, uint32_t, uint32_t) override { return Log(43); }
    HRESULT UpdateResourceUsageStrategy(int64_t, uint32_t) override { return Log(44); }
    HRESULT UpdateResourceReportStrategy(int64_t, uint32_t) override { return Log(45); }
    HRESULT UpdateResourceQueryCid(int64_t, const uint8_t*, uint64_t) override { return Log(47); }
    HRESULT UpdateOriginResourceThreadCount(int64_t, uint32_t) override { return Log(49); }
    HRESULT UpdateDownloadSpeedLimit(int64_t, uint32_t) override { return Log(50); }
    HRESULT UpdateCookie(int64_t, const char16_t*) override { return Log(51); }
    HRESULT UpdateHttpRequestHeader(int64_t, std::u16string_view) override { return Log(58); }
    HRESULT UpdateNamingType(int64_t, uint32_t) override { return Log(56); }
    HRESULT UpdateFileNameFixed(int64_t, bool) override { return Log(57); }
    HRESULT UpdateOriginResourceSupportRange(int64_t, bool) override { return Log(65); }
    HRESULT UpdateReceiveOriginResourceSize(int64_t, uint64_t) override { return Log(67); }

    CConfigurationStore* store = nullptr;
    // The P2SP column writer in place of the logging one, when set.
    IP2spTaskUpdateSink* p2spSink = nullptr;

private:
    HRESULT Log(int statement) {
        if (FAILED(updateResult)) return updateResult;
        statements.push_back(statement);
        return S_OK;
    }
};

// A new P2SP task of manager for url in folder, or null. Unload it with
// UnloadP2spTask.
inline os::ComPtr<CP2spTask> MakeP2spTask(CFakeP2spTaskManager* manager, const char16_t* url,
                                          const std::u16string& folder,
                                          const char16_t* name = nullptr) {
    os::ComPtr<ITask> task;
    if (FAILED(CreateNewP2spTask(manager,
                                 {.url = url,
                                  .referenceUrl = u"http://ref/",
                                  .folder = folder.c_str(),
                                  .name = name,
                                  .description = u"about"},
                                 task.Put())))
        return nullptr;
    return os::ComPtr<CP2spTask>(os::ImplementationOf<CP2spTask>(task.Get()));
}

// What the task keeper does to let a task go: the engine task goes, then the
// extra (its channel information forgets the task with it), then the basic's
// link to the task.
inline void UnloadP2spTask(CP2spTask* task) {
    if (!task) return;
    os::ComPtr<CP2spTask> held(task);
    task->DestroyEngineTask();
    task->SetExtra(nullptr);
    if (CTaskBasic* basic = task->GetTaskBasic()) basic->SetTaskObject(nullptr);
}

// The P2SP task tests' fixture: the engine stand-in, a save folder, the task
// manager double and the tasks made, unloaded at the end as the keeper does.
class P2spTaskFixture : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_control.Load());
        ASSERT_TRUE(m_control.ResetInitialised());
    }
    void TearDown() override {
        for (auto& task : m_tasks) UnloadP2spTask(task.Get());
    }

    // A new task for url named name, kept, as if committed (its changes are
    // written); null when it cannot be made.
    CP2spTask* NewCommittedTask(const char16_t* url, const char16_t* name) {
        os::ComPtr<CP2spTask> task = MakeP2spTask(&m_manager, url, m_folder, name);
        EXPECT_TRUE(task);
        if (!task) return nullptr;
        m_tasks.push_back(task);
        task->GetP2spRecord().flags |= kTaskRecordCommitted;
        return task.Get();
    }
    uint32_t Status(CP2spTask* task) { return task->GetTaskBasic()->GetStatusValue(); }
    bool Logged(const std::string& event) const {
        return std::find(m_manager.events.begin(), m_manager.events.end(), event) !=
               m_manager.events.end();
    }

    zk::testing::EngineControl m_control;
    zk::testing::TempDir m_dir;
    const std::u16string m_folder = m_dir.path() + u"/";
    CFakeP2spTaskManager m_manager;
    std::vector<os::ComPtr<CP2spTask>> m_tasks;
};

// A BSTR argument, freed at the end of the full expression's scope.
class TestBstr {
public:
    explicit TestBstr(std::u16string_view text) : m_text(os::SysAllocString(text)) {}
    ~TestBstr() { os::SysFreeString(m_text); }
    TestBstr(const TestBstr&) = delete;
    TestBstr& operator=(const TestBstr&) = delete;
    operator os::BSTR() const { return m_text; }

private:
    os::BSTR m_text;
};

// A BSTR handed out, freed with the holder; reads as a string.
struct OutBstr {
    ~OutBstr() { os::SysFreeString(text); }
    os::BSTR* operator&() { return &text; }
    std::u16string str() const { return os::BstrToString(text); }
    os::BSTR text = nullptr;
};

}  // namespace ZkTorvane
