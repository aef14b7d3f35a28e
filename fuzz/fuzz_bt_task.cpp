// Outside data through a BitTorrent task. Even first byte: torrent bytes
// through the engine's parser into BuildBtTask, whose files must each be one
// safe name in a folder path without "." or ".." components, in ascending
// primitive order; then a selection made of the remaining bytes. Odd first
// byte: the bytes as the engine's information answer (task record, file
// records) through the file-list refresh of a three-file task.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "FuzzEngine.h"
#include "engine/DownloadInterfaceQueryClass.h"
#include "family/bt/BtTask.h"
#include "family/bt/BtTaskExtra.h"
#include "family/bt/file/BtFile.h"
#include "family/bt/torrent/BtSeedFileInfo.h"
#include "foundation/PathUtil.h"
#include "platform/file/File.h"
#include "task/basic/TaskBasic.h"
#include "task/file/FileInfo.h"
#include "task/file/FileInfoList.h"
#include "testing/QuietTaskManager.h"

using namespace ZkTorvane;

namespace {

std::u16string g_torrentPath;
CQuietTaskManager g_manager;

void Check(bool holds) {
    if (!holds) std::abort();
}

bool IsSafeFolder(std::u16string_view folder) {
    while (!folder.empty()) {
        const size_t slash = folder.find(u'/');
        if (!zk::win32::IsSinglePathComponent(folder.substr(0, slash))) return false;
        if (slash == std::u16string_view::npos) break;
        folder.remove_prefix(slash + 1);
    }
    return folder.find(u'\\') == std::u16string_view::npos;
}

// The task and its unloading as the keeper does it.
struct Task {
    os::ComPtr<CBtTask> task;
    ~Task() {
        if (!task) return;
        os::ComPtr<CTaskBasic> basic(task->GetTaskBasic());
        task->DestroyEngineTask();
        task->SetExtra(nullptr);
        task = nullptr;
        basic->SetTaskObject(nullptr);
    }
};

void Build(IBtSeedFileInfo* info, std::span<const uint32_t> selected, Task* out) {
    BtTaskCreation source;
    source.seedFile = u"/t/seed.torrent";
    source.info = info;
    source.saveFolder = u"/d/";
    source.name = u"name";
    source.selected = selected;
    (void)CBtTask::BuildBtTask({&g_manager, nullptr}, source, NoEngineTask, &out->task);
}

void TorrentIntoTask(std::string_view bytes) {
    if (!os::WriteFile(g_torrentPath, bytes)) return;
    te_seed_file_info* record = nullptr;
    if (CDownloadInterface::Functions().parse_seed_file_u(
            g_torrentPath.data(), uint32_t(g_torrentPath.size()), &record) != TE_OK)
        return;
    os::ComPtr<CBtSeedFileInfo> info;
    const HRESULT hr = CBtSeedFileInfo::CreateFromRecord(record, &info);
    (void)CDownloadInterface::Functions().release_seed_file_info_u(record);
    if (FAILED(hr)) return;
    Task task;
    Build(info.Get(), {}, &task);
    if (!task.task) return;
    CBtTaskExtra* extra = task.task->GetBtExtra();
    const CBtFileTable& table = task.task->FileTable();
    for (uint32_t i = 0; i < extra->GetFileEntryCount(); ++i) {
        const CBtFile* file = extra->GetFileObject(i, false);
        Check(file && zk::win32::IsSinglePathComponent(file->GetName()));
        Check(IsSafeFolder(file->GetPath()));
        Check(i == 0 || table.GetPrimitiveIndex(i) > table.GetPrimitiveIndex(i - 1));
    }
    // Positions from outside: any of them in range, the rest ignored.
    std::vector<uint32_t> positions(bytes.size() / 4 + 1);
    std::memcpy(positions.data(), bytes.data(), bytes.size() / 4 * 4);
    (void)task.task->SetDownloadFile(positions.data(), uint32_t(positions.size()));
}

// A three-file torrent's information, made without the engine.
class ThreeFiles : public IBtSeedFileInfo {
public:
    using Interfaces = os::InterfaceMap<IBtSeedFileInfo>;
    HRESULT GetInfoId(uint8_t* pId) override {
        std::memset(pId, 1, 20);
        return S_OK;
    }
    HRESULT GetTitle(os::BSTR*) override { return E_NOTIMPL; }
    HRESULT GetFileList(IFileInfoList** ppList) override {
        os::ComPtr<CFileInfoList> list = CFileInfoList::Create();
        for (uint32_t i = 0; i < 3; ++i)
            (void)list->Append(os::ComPtr<IFileInfo>(
                CFileInfo::Create(100, 100 * i, u"", u"f" + std::u16string(1, u'0' + i), i * 2, i)
                    .Get()));
        *ppList = os::ComPtr<IFileInfoList>(list.Get()).Detach();
        return S_OK;
    }
    HRESULT GetTrackerCount(uint32_t* pCount) override {
        *pCount = 0;
        return S_OK;
    }
    HRESULT GetTrackerUrl(uint32_t, os::BSTR*) override { return E_INVALIDARG; }

protected:
    virtual ~ThreeFiles() = default;
};

void AnswerIntoRefresh(std::string_view bytes) {
    // The record block as the engine would hand it out: aligned, its own length.
    std::vector<uint64_t> block(bytes.size() / 8 + 1);
    std::memcpy(block.data(), bytes.data(), bytes.size());
    if (!CheckRecordVersion(EngineRecordKind::BtTaskInfo, block.data(), uint32_t(bytes.size()),
                            nullptr, nullptr, 0))
        return;
    static os::ComPtr<ThreeFiles> info = os::ComObject<ThreeFiles>::Create();
    const uint32_t all[] = {0, 1, 2};
    Task task;
    Build(info.Get(), all, &task);
    if (!task.task) return;
    CBtTaskResultInfoProcesser processor;
    processor.Attach(block.data(), uint32_t(bytes.size()));
    (void)task.task->GetBtExtra()->RefreshFileListInfo(0, &processor);
    processor.Detach();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    zk::fuzz::StartEngineOrAbort();
    zk::win32::GetModuleFolder(&g_torrentPath);
    g_torrentPath += u"/fuzz_bt_task.torrent";
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
    if (data[0] & 1) {
        AnswerIntoRefresh(rest);
    } else {
        TorrentIntoTask(rest);
    }
    return 0;
}
