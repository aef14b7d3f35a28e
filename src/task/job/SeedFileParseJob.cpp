/*
 * Parses a torrent file on a job thread and reports the result on the interface thread.
 * SetCallback comes before SetParser, because SetParser may complete the job on the spot.
 * Otherwise it stores the path, Run fills m_record from the engine's block, and OnCompleted lets
 * the parser build from that copy before the callback is told.
 */
#include "task/job/SeedFileParseJob.h"

#include <algorithm>
#include <cstring>

#include "engine/DownloadInterface.h"
#include "task/request/FamilyRequestCallbacks.h"

namespace ZkTorvane {
namespace {

// offset + count * size, or 0 when it overflows.
size_t ArrayEnd(uint32_t offset, uint32_t count, size_t size) {
    // Dividing avoids the overflow it tests for. With a 32-bit size_t, offset 0, count 0x20000000
    // and size 16, the quotient is 7, less than 16, so the answer is 0.
    if (count != 0 && size > (SIZE_MAX - offset) / count) return 0;
    return offset + size_t{count} * size;
}

}  // namespace

// The thread must end here, while the members that Run uses still exist.
CSeedFileParseJob::~CSeedFileParseJob() { StopAndWait(); }

HRESULT CSeedFileParseJob::SetCallback(os::IUnknown* callback, os::IUnknown* source,
                                       uint32_t cookie) {
    ZK_ASSERT_THREAD(m_interfaceThread);
    os::ComPtr<ISeedFileParseCallback> typed;
    if (callback &&
        (FAILED(callback->QueryInterface(ISeedFileParseCallback::kIid, typed.PutVoid())) ||
         !typed)) {
        // Returns before any member changes, so an earlier callback stays in place.
        return E_NOINTERFACE;
    }
    m_callback = std::move(typed);
    m_source = m_callback ? os::ComPtr<os::IUnknown>(source) : nullptr;
    m_cookie = m_callback ? cookie : 0;
    return S_OK;
}

HRESULT CSeedFileParseJob::SetParser(ISeedFileParseOwner* parser) {
    ZK_ASSERT_THREAD(m_interfaceThread);
    m_parser = os::ComPtr<ISeedFileParseOwner>(parser);
    if (parser && parser->HasParseResult()) {
        // m_record is still empty, so OnCompleted skips the build and only tells the callback.
        OnCompleted(S_OK);
        return 1;
    }
    // Copied now so that Run need not call the parser from the job thread.
    if (parser) m_path = parser->GetSeedFilePath();
    return 0;
}

size_t CSeedFileParseJob::RecordExtent(const void* record) {
    te_seed_file_info info;
    std::memcpy(&info, record, sizeof info);
    const size_t files = ArrayEnd(info.file_offset, info.file_count, sizeof(te_file_record));
    const size_t trackers =
        ArrayEnd(info.tracker_offset, info.tracker_count, sizeof(te_tracker_record));
    // An end of 0 means overflow only when the array has entries.
    if ((info.file_count && !files) || (info.tracker_count && !trackers)) return 0;
    return std::max({sizeof info, files, trackers});
}

HRESULT CSeedFileParseJob::Run() {
    if (IsStopRequested()) return kJobStoppedEarly;
    // The engine's parse is a pure function of the file: safe off the interface thread.
    te_seed_file_info* info = nullptr;
    if (CallEngine<&EngineFunctionTable::parse_seed_file_u>(
            m_path.c_str(), static_cast<uint32_t>(m_path.size()), &info) != 0 ||
        !info) {
        return E_FAIL;
    }
    const size_t extent = RecordExtent(info);
    const auto* bytes = reinterpret_cast<const uint8_t*>(info);
    // The copy must precede the release, which happens even when the extent is 0.
    if (extent) m_record.assign(bytes, bytes + extent);
    CallEngine<&EngineFunctionTable::release_seed_file_info_u>(info);
    return extent ? S_OK : E_FAIL;
}

void CSeedFileParseJob::OnCompleted(HRESULT result) {
    ZK_ASSERT_THREAD(m_interfaceThread);
    if (result == S_OK && !m_record.empty() && !m_parser->BuildSeedFileInfo(m_record))
        result = E_FAIL;
    // Kept alive across the call: the callback may drop its last other reference.
    os::ComPtr<ISeedFileParseCallback> callback = m_callback;
    os::ComPtr<os::IUnknown> source = m_source;
    if (callback) callback->Complete(source.Get(), result, m_cookie);
}

}  // namespace ZkTorvane
