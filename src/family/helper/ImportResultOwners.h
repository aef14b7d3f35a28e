// What the import-result requests read of their importers and hand back to
// them: the importers of the three families implement these. Interface thread.
#pragma once

#include <cstdint>
#include <string>

#include "platform/com/Com.h"

namespace ZkTorvane {

struct P2spImportResult {
    std::u16string url;
    std::u16string referenceUrl;
    uint32_t urlCodePage = 0xFFFFFFFF;
    uint32_t referenceUrlCodePage = 0xFFFFFFFF;
};

struct BtImportResult {
    std::u16string seedFileName;  // the torrent file's path
    std::u16string rootPath;
};

struct EmuleImportResult {
    std::u16string link;
    std::u16string dataFile;  // beside the temporary file
};

// Every owner: whether it already holds its result (a request then completes
// at once), and the result once the engine gave it.
template <class Result>
struct IImportResultOwner : os::IUnknown {
    virtual bool HasImportResult() = 0;
    virtual void SetImportResult(const Result& result) = 0;

protected:
    ~IImportResultOwner() = default;
};

struct IP2spImportResultOwner : IImportResultOwner<P2spImportResult> {
    static constexpr os::IID kIid = os::MakeGuid("3F6E2A90-5B1C-4D87-9E24-7A0C1B8D5F36");
    // The file the importer reads its URL from.
    virtual std::u16string GetImportFilePath() = 0;

protected:
    ~IP2spImportResultOwner() = default;
};

struct IBtImportResultOwner : IImportResultOwner<BtImportResult> {
    static constexpr os::IID kIid = os::MakeGuid("9A4C7E12-D3B5-4F60-8C19-2E7B5A0D4F83");

protected:
    ~IBtImportResultOwner() = default;
};

struct IEmuleImportResultOwner : IImportResultOwner<EmuleImportResult> {
    static constexpr os::IID kIid = os::MakeGuid("C5D81F47-0A2E-4B93-A6F8-3D9E7C1B5A24");

protected:
    ~IEmuleImportResultOwner() = default;
};

}  // namespace ZkTorvane
