// CSeedFileParseJob: parses one torrent file through the engine on its own
// thread. The engine's record stays in the job until the completion, on the
// interface thread, builds the parser's result from it and gives it back; every
// caller that joined the job then hears the end. Owned by the command processor
// after submission.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/EngineResultSet.h"
#include "family/bt/torrent/BtSeedFileInterfaces.h"
#include "platform/sync/ThreadChecker.h"
#include "task/file/FileThreadCommand.h"

namespace ZkTorvane {

class CBtSeedFileParser;

inline constexpr os::GUID SeedFileParseJobKind =
    os::MakeGuid("439D2DDC-91B2-4910-B3FA-BEC1B5EE3183");

using CSeedFileResultSet =
    CEngineResultSet<te_seed_file_info, &EngineFunctionTable::release_seed_file_info_u>;

class CSeedFileParseJob : public CFileThreadCommand {
public:
    // REQUIRES: a non-null parser, which the job holds until it is deleted.
    // Interface thread.
    CSeedFileParseJob(CBtSeedFileParser* parser, std::u16string path);
    ~CSeedFileParseJob() override;

    const os::GUID* GetTypeId() override { return &SeedFileParseJobKind; }
    // Keeps callback as ISeedFileParseCallback; a callback without it, or null,
    // leaves the job without a callback (and its cookie 0). The source is the parser
    // and is ignored. S_OK. Interface thread.
    HRESULT SetCallback(os::IUnknown* callback, os::IUnknown* source, uint32_t cookie) override;
    HRESULT GetCallback(os::IUnknown** ppCallback, os::IUnknown** ppSource,
                        uint32_t* pCookie) override;
    // Another caller of the parse that runs: its callback hears the same end.
    // Interface thread.
    void Join(os::IUnknown* callback, uint32_t cookie);

protected:
    // S_OK with the engine's record held; E_FAIL when the engine refuses the file.
    // Job thread.
    HRESULT Run() override;
    // Builds the result, hands it to the parser, then calls every callback.
    // Interface thread.
    void OnCompleted(HRESULT result) override;

private:
    struct Waiter {
        os::ComPtr<ISeedFileParseCallback> callback;
        uint32_t cookie;
    };

    os::ComPtr<CBtSeedFileParser> m_parser;
    const std::u16string m_path;
    // The first is the submitter's; a null callback stays out of the list.
    std::vector<Waiter> m_waiters;
    // Written only by Run, read by the completion after the thread posted it.
    CSeedFileResultSet m_record;
    os::ThreadChecker m_thread;  // the interface thread
};

}  // namespace ZkTorvane
