#include "EmuleData.h"

#include "EnginePaths.h"

namespace te {

namespace {

std::u16string TempName(std::u16string_view name) { return std::u16string(name) + u".emule.vd"; }

}  // namespace

std::u16string EmuleTempFilePath(std::u16string_view folder, std::u16string_view name) {
    if (!IsOneComponent(name) || folder.empty()) return {};
    return JoinPath(folder, TempName(name));
}

void SetEmuleData(Task* task, std::u16string_view folder, std::u16string_view name) {
    task->folder = std::u16string(folder);
    task->dataName = std::u16string(name);
    task->name = JoinPath(folder, name);
}

DiskResult CreateEmuleTempFile(std::u16string_view folder, std::u16string_view name) {
    if (!IsOneComponent(name) || folder.empty()) return DiskResult::kFailed;
    DiskFolder saveFolder;
    DiskResult result = DiskFolder::Open(folder, &saveFolder);
    // A data file already there is another download's or the user's: a new
    // download never takes it over (continuing one goes another way).
    if (result == DiskResult::kDone) result = saveFolder.CreateNew(TempName(name), {});
    return result;
}

DiskResult FinishEmuleData(const Task& task) {
    if (task.kind != TaskKind::Emule || task.state != TE_TASK_STATE_COMPLETE ||
        !IsOneComponent(task.dataName) || task.folder.empty())
        return DiskResult::kDone;
    DiskFolder saveFolder;
    if (DiskFolder::Open(task.folder, &saveFolder) != DiskResult::kDone) return DiskResult::kDone;
    const std::optional<os::FileStatus> temp = saveFolder.Status(TempName(task.dataName));
    if (!temp) return DiskResult::kDone;
    // Only the engine's own kind of file becomes the finished file, never a link.
    if (!IsSoleRegularFile(temp)) return DiskResult::kTaken;
    return saveFolder.RenameNoReplace(TempName(task.dataName), task.dataName);
}

}  // namespace te
