// eD2k task-information records from outside through the eD2k refresh: the
// engine hands out the input as its record (any length; its length field is the
// true size, as an engine's is). Whatever the state, name offset and length,
// first character, separators and ids, the refresh never reads past the record,
// takes a folder or name only when it is safe, and gives every record back.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "engine/DownloadInterface.h"
#include "family/emule/EmuleTask.h"
#include "family/emule/EmuleTaskExtra.h"
#include "foundation/PathUtil.h"
#include "task/basic/TaskBasic.h"
#include "testing/EngineControl.h"

using namespace ZkTorvane;

namespace {

zk::testing::EngineControl g_control;
const std::u16string kLink = u"ed2k://|file|a.avi|10000|00112233445566778899AABBCCDDEEFF|/";
const std::u16string kFolder = u"/nonexistent-emule-fuzz/";
const std::u16string kName = u"a.avi";

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    if (!g_control.Load() || !g_control.ResetInitialised()) std::abort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    os::ComPtr<CTaskBasic> basic;
    if (FAILED(CTaskBasic::Create(nullptr, &basic))) std::abort();
    CEmuleTask* task = nullptr;
    if (FAILED(CEmuleTask::CreateForBasic(basic.Get(), nullptr, &task))) std::abort();
    os::ComPtr<CEmuleTaskExtra> extra;
    if (FAILED(CEmuleTaskExtra::CreateForTask(task, nullptr, &extra))) std::abort();
    task->Record().link = kLink;
    task->UpdateSavePath(kFolder);
    task->UpdateName(kName);
    task->EnsureStatusDetail();
    basic->SetStatusBits(TS_StartPending);
    te_task_id id = NoEngineTask;
    if (CDownloadInterface::Functions().create_new_emule_task_u(
            kLink.data(), uint32_t(kLink.size()), nullptr, 0, kFolder.data(),
            uint32_t(kFolder.size()), nullptr, 0, kName.data(), uint32_t(kName.size()), &id) != 0)
        std::abort();
    task->AdoptEngineTask(id);

    g_control.te_ctl_set_answer_bytes("query_emule_task_info_set_u", data, uint32_t(size));
    for (int pass = 0; pass < 2; ++pass) {
        uint32_t tick = 0;
        (void)task->RefreshTaskDetailStatus(pass, &tick);
    }
    g_control.te_ctl_set_answer_bytes("query_emule_task_info_set_u", nullptr, 0);
    const CEmuleTaskRecord& record = task->Record();
    if (!zk::win32::IsSinglePathComponent(record.name)) std::abort();
    if (record.savePath.empty() || record.savePath.front() != u'/' ||
        record.savePath.find(u"/../") != std::u16string::npos)
        std::abort();

    task->DestroyEngineTask();
    UnlinkEmuleTask(basic.Get());
    if (g_control.te_ctl_live_count(TE_CTL_LIVE_EMULE_INFO) != 0) std::abort();
    return 0;
}
