/*
 * Passes the P2SP task's requests to the engine's function table, turning each string into a
 * pointer and a 32-bit length. The two creation calls share one template that differs only in the
 * table entry it calls and checks the required texts first. The calls that take a temporary file's
 * path stop early when it is empty, while the remaining ones hand their texts on unchecked. The
 * engine's answer goes back as it came, except in SetEngineFileName, which turns it round.
 */
#include "family/p2sp/P2spEngineCalls.h"

#include "engine/DownloadInterface.h"

namespace ZkTorvane {

namespace {

// Also the answer of DeleteTempFile for an empty path.
constexpr int32_t kMissingText = -1;

// An empty string that is present goes as a non-null pointer with length 0, unlike an absent one,
// which goes as null.
const char16_t* TextOf(const std::u16string* text) { return text ? text->data() : nullptr; }
// Counts char16_t units, not bytes or whole characters.
uint32_t LengthOf(const std::u16string* text) { return text ? uint32_t(text->size()) : 0; }

template <auto Function>
int32_t CreateEngineTask(const P2spEngineTaskArgs& a, int32_t* pEngineTaskId) {
    // Tests for null pointers, not for content: an empty URL or folder still goes to the engine.
    if (!a.url || !a.saveFolder) return kMissingText;
    return CallEngine<Function>(TextOf(a.url), LengthOf(a.url), a.urlCodePage,
                                TextOf(a.referenceUrl), LengthOf(a.referenceUrl),
                                a.referenceCodePage, TextOf(a.description), LengthOf(a.description),
                                TextOf(a.saveFolder), LengthOf(a.saveFolder), TextOf(a.fileName),
                                LengthOf(a.fileName), pEngineTaskId);
}

}  // namespace

int32_t CreateNewEngineTask(const P2spEngineTaskArgs& args, int32_t* pEngineTaskId) {
    return CreateEngineTask<&EngineFunctionTable::create_new_task_u>(args, pEngineTaskId);
}

int32_t CreateContinuedEngineTask(const P2spEngineTaskArgs& args, int32_t* pEngineTaskId) {
    return CreateEngineTask<&EngineFunctionTable::create_continued_task_u>(args, pEngineTaskId);
}

int32_t IsTempFileExist(const std::u16string& path, uint32_t* pExists) {
    *pExists = 0;
    // The zero stored above makes this early success mean "no temporary file", so a caller that
    // must tell the two apart has to check the path first, as TestTempFile does.
    if (path.empty()) return 0;
    return CallEngine<&EngineFunctionTable::is_tempfile_exist_u>(path.data(), uint32_t(path.size()),
                                                                 pExists);
}

int32_t DeleteTempFile(const std::u16string& path) {
    if (path.empty()) return kMissingText;
    return CallEngine<&EngineFunctionTable::delete_tempfile_u>(path.data(), uint32_t(path.size()));
}

int32_t UpdateDataFile(const std::u16string& path, const std::u16string& url, uint32_t urlCodePage,
                       const std::u16string& referenceUrl, uint32_t referenceCodePage) {
    return CallEngine<&EngineFunctionTable::update_datafile_u>(
        path.data(), uint32_t(path.size()), url.data(), uint32_t(url.size()), urlCodePage,
        referenceUrl.data(), uint32_t(referenceUrl.size()), referenceCodePage);
}

int32_t SetEngineFileName(int32_t engineTaskId, const std::u16string& name) {
    const int32_t answer = CallEngine<&EngineFunctionTable::set_file_name_u>(
        engineTaskId, name.data(), uint32_t(name.size()));
    // Here 0 from the engine is the refusal. An answer of 0 or EngineResultPending becomes 1, and
    // another value becomes 0, so callers can test for 0 as with the other calls.
    return answer != 0 && answer != EngineResultPending ? 0 : 1;
}

int32_t SetEngineCompleteFileName(int32_t engineTaskId, const std::u16string& name) {
    return CallEngine<&EngineFunctionTable::set_complete_file_name_u>(engineTaskId, name.data(),
                                                                      uint32_t(name.size()));
}

int32_t NotifyEngineHubMoved(const std::u16string& oldPath, const std::u16string& newPath) {
    return CallEngine<&EngineFunctionTable::notify_hub_moved_u>(
        oldPath.data(), uint32_t(oldPath.size()), newPath.data(), uint32_t(newPath.size()));
}

}  // namespace ZkTorvane
