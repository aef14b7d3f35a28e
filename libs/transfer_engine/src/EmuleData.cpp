#include "EmuleData.h"

#include "EnginePaths.h"
#include "platform/File.h"

namespace te {
std::u16string EmuleTempFilePath(std::u16string_view folder, std::u16string_view name) {
    if (!IsOneComponent(name) || folder.empty()) return {};
    return JoinPath(folder, name) + u".emule.vd";
}

void SetEmuleData(Task* task, std::u16string_view folder, std::u16string_view name) {
    task->folder = std::u16string(folder);
    task->dataName = std::u16string(name);
    task->name = JoinPath(folder, name);
}

bool CreateEmuleTempFile(const Task& task) {
    const std::u16string path = EmuleTempFilePath(task.folder, task.dataName);
    return !path.empty() && os::WriteFile(path, {});
}

void FinishEmuleData(Task* task) {
    if (task->kind != TaskKind::Emule || task->state != TE_TASK_STATE_COMPLETE) return;
    const std::u16string temp = EmuleTempFilePath(task->folder, task->dataName);
    if (temp.empty() || !os::FileExists(temp)) return;
    (void)os::RenameNoReplace(temp, JoinPath(task->folder, task->dataName));
}

}  // namespace te
