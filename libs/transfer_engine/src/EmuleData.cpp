#include "EmuleData.h"

#include "platform/File.h"

namespace te {
namespace {

bool IsOneComponent(std::u16string_view name) {
    return !name.empty() && name != u"." && name != u".." &&
           name.find_first_of(u"/\\") == std::u16string_view::npos &&
           name.find(u'\0') == std::u16string_view::npos;
}

std::u16string Joined(std::u16string_view folder, std::u16string_view name) {
    std::u16string path(folder);
    if (!path.empty() && path.back() != u'/') path += u'/';
    return path + std::u16string(name);
}

}  // namespace

std::u16string EmuleTempFilePath(std::u16string_view folder, std::u16string_view name) {
    if (!IsOneComponent(name) || folder.empty()) return {};
    return Joined(folder, name) + u".emule.vd";
}

void SetEmuleData(Task* task, std::u16string_view folder, std::u16string_view name) {
    task->dataFolder = std::u16string(folder);
    task->dataName = std::u16string(name);
    task->name = Joined(folder, name);
}

bool CreateEmuleTempFile(const Task& task) {
    const std::u16string path = EmuleTempFilePath(task.dataFolder, task.dataName);
    return !path.empty() && os::WriteFile(path, {});
}

void FinishEmuleData(Task* task) {
    if (task->kind != TaskKind::Emule || task->state != TE_TASK_STATE_COMPLETE) return;
    const std::u16string temp = EmuleTempFilePath(task->dataFolder, task->dataName);
    if (temp.empty() || !os::FileExists(temp)) return;
    (void)os::RenameNoReplace(temp, Joined(task->dataFolder, task->dataName));
}

}  // namespace te
