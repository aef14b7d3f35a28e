// CBtSeedFileParser: the asynchronous front of a torrent parse. It runs one
// CSeedFileParseJob at a time, which later callers join, and keeps the first
// successful result for the rest of its life. Interface thread; the last
// reference ends it (a running job holds one).
#pragma once

#include <string>

#include "family/bt/torrent/BtSeedFileInfo.h"
#include "family/bt/torrent/BtSeedFileInterfaces.h"
#include "platform/sync/ThreadChecker.h"

namespace ZkTorvane {

class CBtDownloadHelper;
class CSeedFileParseJob;

class CBtSeedFileParser : public IBtSeedFileParser {
public:
    using Interfaces = os::InterfaceMap<IBtSeedFileParser>;

    // A parser of the torrent at path whose jobs go to the helper's owner's
    // executor, in *ppParser with one reference. E_INVALIDARG for null arguments or
    // *ppParser not null; E_OUTOFMEMORY when it cannot be made. Interface thread.
    [[nodiscard]] static HRESULT Create(const char16_t* path, CBtDownloadHelper* helper,
                                        IBtSeedFileParser** ppParser);

    HRESULT ParseAsync(os::IUnknown* callback, uint32_t cookie) override;
    HRESULT GetResult(IBtSeedFileInfo** ppInfo) override;

    // The job's end: a built result (or null after a failure) and the job no
    // longer joinable. Interface thread.
    void OnParseCompleted(CSeedFileParseJob* job, os::ComPtr<CBtSeedFileInfo> result);
    // The job is being deleted. Interface thread.
    void OnParseJobGone(CSeedFileParseJob* job);

protected:
    CBtSeedFileParser(std::u16string path, CBtDownloadHelper* helper);
    virtual ~CBtSeedFileParser();
    CBtSeedFileParser(const CBtSeedFileParser&) = delete;
    CBtSeedFileParser& operator=(const CBtSeedFileParser&) = delete;

private:
    const std::u16string m_path;
    os::ComPtr<CBtDownloadHelper> m_helper;
    os::ComPtr<CBtSeedFileInfo> m_result;
    // The job that runs, which holds a reference to this parser; null otherwise.
    CSeedFileParseJob* m_runningJob = nullptr;
    os::ThreadChecker m_thread;  // the interface thread
};

}  // namespace ZkTorvane
