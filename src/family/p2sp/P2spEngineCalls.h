// The engine calls of a P2SP task, as (text, length) pairs: a required text
// that is null answers the failure value without calling the engine; an
// optional one goes as null with length 0. Interface thread.
#pragma once

#include <cstdint>
#include <string>

namespace ZkTorvane {

// What create_new_task_u and create_continued_task_u take.
struct P2spEngineTaskArgs {
    const std::u16string* url = nullptr;  // required
    uint32_t urlCodePage = 0xFFFFFFFF;
    const std::u16string* referenceUrl = nullptr;
    uint32_t referenceCodePage = 0xFFFFFFFF;
    const std::u16string* description = nullptr;
    const std::u16string* saveFolder = nullptr;  // required
    const std::u16string* fileName = nullptr;    // null: the engine names the file
};

// 0 and *pEngineTaskId, EngineResultPending, another engine answer, or -1.
int32_t CreateNewEngineTask(const P2spEngineTaskArgs& args, int32_t* pEngineTaskId);
int32_t CreateContinuedEngineTask(const P2spEngineTaskArgs& args, int32_t* pEngineTaskId);
// 0 with *pExists when the engine answered; 0 (and *pExists 0) for no path.
int32_t IsTempFileExist(const std::u16string& path, uint32_t* pExists);
int32_t DeleteTempFile(const std::u16string& path);
int32_t UpdateDataFile(const std::u16string& path, const std::u16string& url, uint32_t urlCodePage,
                       const std::u16string& referenceUrl, uint32_t referenceCodePage);
// 0 on success, 1 when the engine refused (it answers non-zero for success).
int32_t SetEngineFileName(int32_t engineTaskId, const std::u16string& name);
int32_t SetEngineCompleteFileName(int32_t engineTaskId, const std::u16string& name);
int32_t NotifyEngineHubMoved(const std::u16string& oldPath, const std::u16string& newPath);

}  // namespace ZkTorvane
