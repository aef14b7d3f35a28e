#include "Engine.h"

#include <algorithm>
#include <cstdlib>

namespace te {

Engine& Engine::Get() {
    static Engine* engine = new Engine();
    return *engine;
}

void Engine::Record(const char* name, std::string text) {
    ++callCounts[name];
    lastCalls[name] = text;
    log.push_back(std::move(text));
}

bool Engine::TakePushed(const std::string& function, te_result* result) {
    auto it = pushed.find(function);
    if (it == pushed.end() || it->second.empty()) return false;
    *result = it->second.front();
    it->second.pop_front();
    return true;
}

Task* Engine::FindTask(te_task_id id) {
    auto it = tasks.find(id);
    return it == tasks.end() ? nullptr : &it->second;
}

te_task_id Engine::NewTask(TaskKind kind) {
    const te_task_id id = nextTaskId++;
    Task& task = tasks[id];
    task.id = id;
    task.kind = kind;
    return id;
}

te_handle Engine::NewOperation(const std::string& submit, te_task_id task, std::vector<uint64_t> params) {
    te_handle handle = nextHandle++;
    // Never hand out the "no request" value or 0, which callers use as states.
    if (handle == TE_NO_HANDLE || handle == 0) handle = nextHandle++;
    Operation& op = operations[handle];
    op.submit = submit;
    op.task = task;
    op.pendingLeft = PendingPollsFor(submit);
    op.params = std::move(params);
    live[TE_CTL_LIVE_HANDLES].insert(reinterpret_cast<const void*>(uintptr_t(handle)));
    return handle;
}

uint32_t Engine::PendingPollsFor(const std::string& submit) const {
    auto it = pendingPolls.find(submit);
    return it == pendingPolls.end() ? defaultPendingPolls : it->second;
}

uint64_t Engine::Value(const std::string& function, size_t index, uint64_t fallback) const {
    auto it = values.find(function);
    if (it == values.end() || index >= it->second.size()) return fallback;
    return it->second[index];
}

const std::vector<uint8_t>* Engine::Bytes(const std::string& function) const {
    auto it = bytes.find(function);
    return it == bytes.end() ? nullptr : &it->second;
}

const std::u16string* Engine::Text(const std::string& function, uint32_t position) const {
    auto it = texts.find(function);
    if (it == texts.end()) return nullptr;
    auto text = it->second.find(position);
    return text == it->second.end() ? nullptr : &text->second;
}

void Engine::Advance(Task* task) {
    if (progressStep == 0 || task->state < 0 || task->state > TE_TASK_STATE_TRANSFERRING) return;
    if (task->fileSize == 0) return;
    task->state = TE_TASK_STATE_DOWNLOADING;
    task->fileCreated = 1;
    task->received = std::min(task->fileSize, task->received + progressStep);
    for (auto& [index, file] : task->files) {
        file.received = std::min(file.size, file.received + progressStep);
        file.state = file.received == file.size ? 2 : 1;
    }
    if (task->received == task->fileSize) task->state = TE_TASK_STATE_COMPLETE;
}

bool Engine::RemoveLive(uint32_t kind, const void* object) {
    if (live[kind].erase(object) == 1) return true;
    ++badReleases;
    return false;
}

void Engine::ResetLocked() {
    tasks.clear();
    operations.clear();
    defaultPendingPolls = 1;
    pendingPolls.clear();
    pushed.clear();
    values.clear();
    bytes.clear();
    texts.clear();
    log.clear();
    callCounts.clear();
    lastCalls.clear();
    // Records still live are the caller's leak; the counts restart, the blocks stay.
    for (auto& set : live) set.clear();
    badReleases = 0;
    callback = nullptr;
    engineTick = 1;
    progressStep = 0;
    global = te_global_info{};
    verifying = false;
    verifyPendingLeft = 0;
    crashDone = false;
    lastRestart = -1;
}

}  // namespace te
