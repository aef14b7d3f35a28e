// The script faces of a BitTorrent task: the task (IBtTask), its extra
// (IBtTaskExtra, IBtTaskExtra2, IBtTaskExtra3) and one file of it (IBtFile).
// Positions are a file's index in the task (what scripts use); the engine and
// the database know a file by its primitive index (its index in the torrent).
// Out pointers are non-null and, for objects and arrays, point to null on entry
// (E_INVALIDARG otherwise). Interface thread.
#pragma once

#include <cstdint>

#include "platform/com/Com.h"
#include "platform/text/Bstr.h"
#include "task/model/Task.h"
#include "task/model/TaskExtraInterfaces.h"

namespace ZkTorvane {

struct ITaskFileOperator4;

struct IBtTask : ITaskScriptOperations {
    static constexpr os::IID kIid = os::MakeGuid("B00A9346-9011-4CB7-B7EF-46C5D781EEE9");

    // S_OK when the torrent file was copied for the task (S_OK without an extra).
    virtual HRESULT IsSeedFileCopied() = 0;
    virtual HRESULT GetSeedFileFullPath(os::BSTR* pPath) = 0;
    // The files to download from now on; every other file is deselected.
    // kEmptySelection when no position in range remains.
    virtual HRESULT SetDownloadFile(const uint32_t* positions, uint32_t count) = 0;
    // *ppPositions = a new array of the selected positions (null when none),
    // freed with ReleaseDownloadFile.
    virtual HRESULT GetDownloadFile(uint32_t** ppPositions, uint32_t* pCount) = 0;
    virtual HRESULT ReleaseDownloadFile(uint32_t* positions) = 0;
    // E_INVALIDARG for a null array or count 0.
    virtual HRESULT SetTrackerUrl(const os::BSTR* urls, uint32_t count) = 0;
    // *ppUrls = a new array of *pCount new strings, freed with ReleaseTrackerUrl.
    virtual HRESULT GetTrackerUrl(os::BSTR** ppUrls, uint32_t* pCount) = 0;
    virtual HRESULT ReleaseTrackerUrl(os::BSTR* urls, uint32_t count) = 0;
    // Seeds a Succeeded task (kNotAllowedInStatus otherwise; kSeedFileMissing without the
    // torrent file; kEngineRefusedSeeding when the engine refuses).
    virtual HRESULT StartSeeding() = 0;
    virtual HRESULT SetDisplayName(os::BSTR name) = 0;
    virtual HRESULT GetDisplayName(os::BSTR* pName) = 0;

protected:
    ~IBtTask() = default;
};

struct IBtFile : os::IUnknown {
    static constexpr os::IID kIid = os::MakeGuid("E3A1C0B4-58D2-4F0B-9C7A-2B6D1F4E8A31");

    // *ppTask = the owning task's IBtTask; E_FAIL when the file is detached.
    virtual HRESULT GetTask(IBtTask** ppTask) = 0;
    virtual HRESULT GetIndex(uint32_t* pPosition) = 0;
    // 0xFFFFFFFF when the file is detached or out of its task's table.
    virtual HRESULT GetPrimitiveIndex(uint32_t* pIndex) = 0;
    // S_OK selected, S_FALSE not, E_FAIL detached.
    virtual HRESULT IsDownloadFile() = 0;
    // S_OK while the engine feeds the file from P2SP sources.
    virtual HRESULT IsP2spTransfering() = 0;
    virtual HRESULT GetFileName(os::BSTR* pName) = 0;
    virtual HRESULT GetFilePath(os::BSTR* pPath) = 0;
    virtual HRESULT GetFileSize(uint64_t* pSize) = 0;
    // 20 bytes; kIdNotReceived while the id has not arrived.
    virtual HRESULT GetCid(uint8_t* pCid) = 0;
    virtual HRESULT GetGcid(uint8_t* pGcid) = 0;
    virtual HRESULT GetStatus(uint32_t* pStatus) = 0;
    virtual HRESULT GetReceiveValidSize(uint64_t* pSize) = 0;
    // The file's operator, created on first use, with a reference.
    virtual HRESULT GetFileOperator(ITaskFileOperator4** ppOperator) = 0;

protected:
    ~IBtFile() = default;
};

struct IBtTaskExtra : ITaskExtraScriptOperations {
    static constexpr os::IID kIid = os::MakeGuid("5B3FA856-539A-40B9-8242-7761699311D1");

    // E_INVALIDARG for a position at or beyond the file count.
    virtual HRESULT GetFile(uint32_t position, IBtFile** ppFile) = 0;
    virtual HRESULT GetFileCount(uint32_t* pCount) = 0;
    // Copies the 20-byte info id.
    virtual HRESULT GetInfoId(uint8_t* pId) = 0;
    virtual HRESULT SetSeedUrlInfo(os::BSTR seedUrl, os::BSTR referenceUrl,
                                   os::BSTR statisticsReferenceUrl) = 0;
    virtual HRESULT GetSeedUrlInfo(os::BSTR* pSeedUrl, os::BSTR* pReferenceUrl,
                                   os::BSTR* pStatisticsReferenceUrl) = 0;
    // A null array clears the order.
    virtual HRESULT SetDownloadFileOrder(const uint32_t* positions, uint32_t count) = 0;
    // S_FALSE with count 0 when the order is empty; each array is freed by
    // the release that follows its getter.
    virtual HRESULT GetDownloadFileOrder(uint32_t** ppPositions, uint32_t* pCount) = 0;
    virtual HRESULT ReleaseDownloadFileOrder(uint32_t* positions) = 0;
    // E_INVALIDARG for a null array or count 0; memory only.
    virtual HRESULT SetPlayDispatchDownloadFileOrder(const uint32_t* positions, uint32_t count) = 0;
    virtual HRESULT GetPlayDispatchDownloadFileOrder(uint32_t** ppPositions, uint32_t* pCount) = 0;
    virtual HRESULT ReleasePlayDispatchDownloadFileOrder(uint32_t* positions) = 0;
    virtual HRESULT TrackFile(bool on) = 0;
    virtual HRESULT IsFileTracked() = 0;

protected:
    ~IBtTaskExtra() = default;
};

struct IBtTaskExtra2 : os::IUnknown {
    static constexpr os::IID kIid = os::MakeGuid("A69B542F-DCC0-4DD1-9508-C8B2F418492F");
    // E_FAIL while the engine has reported none.
    virtual HRESULT GetMaxTemporaryFileSize(uint64_t* pSize) = 0;

protected:
    ~IBtTaskExtra2() = default;
};

struct IBtTaskExtra3 : os::IUnknown {
    static constexpr os::IID kIid = os::MakeGuid("BC80B4F7-2E69-4BA8-960B-A78B45FF0CE8");
    // Moves the task's P2SP sub-task from the first file to the second.
    virtual HRESULT SwitchP2spSubTaskAsync(uint32_t first, uint32_t second, os::IUnknown* callback,
                                           uint32_t cookie) = 0;

protected:
    ~IBtTaskExtra3() = default;
};

}  // namespace ZkTorvane
