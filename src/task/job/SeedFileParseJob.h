// Parses a torrent file through the engine on a job thread, for the torrent
// parser. The job thread copies the engine's seed-file record (with its file and
// tracker arrays, one block) and releases it; the parser builds its seed-file
// information from the copy on the interface thread, then the caller's
// callback hears the result. The processor owns the job and deletes it on the
// interface thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/Com.h"
#include "platform/ThreadChecker.h"
#include "task/file/FileThreadCommand.h"

namespace ZkTorvane {

inline constexpr os::GUID SeedFileParseJobKind =
    os::MakeGuid("A1C6E830-5F2B-4D97-8E04-3B7D9C1A6F52");

struct ISeedFileParseCallback;

// What the job reads of the torrent parser and hands it. Interface thread.
struct ISeedFileParseOwner : os::IUnknown {
    static constexpr os::IID kIid = os::MakeGuid("D47B2E91-3A6C-4F08-9B5D-0E8C2F7A1D36");
    virtual bool HasParseResult() = 0;
    virtual std::u16string GetSeedFilePath() = 0;
    // Builds the seed-file information from a copy of the engine's record (a
    // te_seed_file_info and the arrays its offsets name, in one block); false
    // when it cannot.
    virtual bool BuildSeedFileInfo(const std::vector<uint8_t>& record) = 0;

protected:
    ~ISeedFileParseOwner() = default;
};

class CSeedFileParseJob final : public CFileThreadCommand {
public:
    ~CSeedFileParseJob() override;

    const os::GUID* GetTypeId() override { return &SeedFileParseJobKind; }
    // Keeps the callback as ISeedFileParseCallback: S_OK, E_NOINTERFACE for one
    // without it; null clears it. Interface thread.
    HRESULT SetCallback(os::IUnknown* callback, os::IUnknown* source, uint32_t cookie) override;
    // 0: kept, to be submitted; 1: the parser holds its result, the job completed
    // with S_OK. Interface thread.
    HRESULT SetParser(ISeedFileParseOwner* parser);

    // The size of the block a seed-file record spans, 0 when its counts or
    // offsets overflow. Any thread.
    static size_t RecordExtent(const void* record);

protected:
    // Parses, copies and releases the engine's record: S_OK, E_FAIL when the
    // engine refused the file, kJobStoppedEarly on a stop. Job thread.
    HRESULT Run() override;
    // The parser builds from the copy (E_FAIL when it cannot), then the callback.
    // Interface thread.
    void OnCompleted(HRESULT result) override;

private:
    os::ComPtr<ISeedFileParseOwner> m_parser;
    os::ComPtr<ISeedFileParseCallback> m_callback;
    os::ComPtr<os::IUnknown> m_source;
    uint32_t m_cookie = 0;
    // Set before the thread starts; m_record written by the thread, read after it.
    std::u16string m_path;
    std::vector<uint8_t> m_record;
    os::ThreadChecker m_interfaceThread;
};

}  // namespace ZkTorvane
