// CBtFile: one file of a BitTorrent task (name and folder inside the torrent,
// size, offset in the torrent's byte stream, bytes received, status, CID and
// GCID, a file operator), owned by its task's extra, which creates it by
// position and refreshes it from the engine's answers. Its state reaches table
// BtFile through small storage commands that are posted sparingly. Interface
// thread; the extra holds it and detaches it when it goes away.
#pragma once

#include <cstdint>
#include <string>

#include "family/bt/BtTaskInterfaces.h"
#include "foundation/StoreIfChanged.h"
#include "foundation/crypto/HashId20.h"
#include "platform/com/Com.h"
#include "platform/sync/ThreadChecker.h"
#include "task/model/TaskFileOperatorOwner.h"

namespace ZkTorvane {

class CTaskFileOperator;
class ITaskManagerServices;
struct ITaskExtra;

// What a file needs of its extra. Interface thread.
class IBtFileOwner {
public:
    // The owning task, not counted; null without one.
    virtual IBtTask* GetOwnerTask() = 0;
    virtual uint32_t GetFilePrimitiveIndex(uint32_t position) = 0;
    virtual bool IsFileSelected(uint32_t position) = 0;
    // -1 without a TaskBasic.
    virtual int64_t GetOwnerTaskId() = 0;
    virtual int32_t GetOwnerEngineTaskId() = 0;
    virtual uint32_t GetOwnerTaskStatus() = 0;
    virtual bool IsOwnerPersistent() = 0;
    // The task's manager; null without one.
    virtual ITaskManagerServices* GetOwnerTaskMgr() = 0;
    virtual HRESULT CountVipResourceUse(bool on) = 0;
    // The task's extra with a reference.
    virtual HRESULT GetOwnerExtra(ITaskExtra** ppExtra) = 0;
    // The file made its operator (once a file: the operator stays with it).
    virtual void OnFileOperatorCreated() = 0;

protected:
    ~IBtFileOwner() = default;
};

class CBtFile : public IBtFile, public ITaskFileOperatorOwner {
public:
    using Interfaces = os::InterfaceMap<IBtFile>;

    // Flag word.
    static constexpr uint32_t kCidValid = 0x1;
    static constexpr uint32_t kGcidValid = 0x2;
    static constexpr uint32_t kInfoFinal = 0x4;
    static constexpr uint32_t kReceivedSizeSaved = 0x8;
    static constexpr uint32_t kIdsSaved = 0x10;
    // Received-size saves of one file without force are further apart than this.
    static constexpr uint32_t kSaveIntervalMs = 5000;

    CBtFile(uint32_t position, IBtFileOwner* owner);
    CBtFile(const CBtFile&) = delete;
    CBtFile& operator=(const CBtFile&) = delete;

    // IBtFile. Interface thread.
    HRESULT GetTask(IBtTask** ppTask) override;
    HRESULT GetIndex(uint32_t* pPosition) override;
    HRESULT GetPrimitiveIndex(uint32_t* pIndex) override;
    HRESULT IsDownloadFile() override;
    HRESULT IsP2spTransfering() override;
    HRESULT GetFileName(os::BSTR* pName) override;
    HRESULT GetFilePath(os::BSTR* pPath) override;
    HRESULT GetFileSize(uint64_t* pSize) override;
    HRESULT GetCid(uint8_t* pCid) override;
    HRESULT GetGcid(uint8_t* pGcid) override;
    HRESULT GetStatus(uint32_t* pStatus) override;
    HRESULT GetReceiveValidSize(uint64_t* pSize) override;
    HRESULT GetFileOperator(ITaskFileOperator4** ppOperator) override;

    // Setters: 1 when the stored value changed; the ones every refresh makes of
    // every file are inline. Interface thread.
    int UpdateFileSize(uint64_t size);  // 0 is ignored
    int UpdateFileName(const std::u16string& name);
    int UpdateFilePath(const std::u16string& path);
    int UpdateOffset(uint64_t offset);
    // Without force only a larger size; *pIncrease = new - old (mod 2^64).
    int UpdateReceivedSize(uint64_t size, bool force, uint64_t* pIncrease) {
        *pIncrease = 0;
        if (size == m_received || (!force && size < m_received)) return 0;
        *pIncrease = size - m_received;
        m_received = size;
        m_flags &= ~kReceivedSizeSaved;
        return 1;
    }
    int UpdateStatus(uint32_t status) { return zk::win32::StoreIfChanged(&m_status, status); }
    int UpdateCid(const uint8_t* id);
    int UpdateGcid(const uint8_t* id);
    int SetInfoFinal(bool on) {
        return zk::win32::StoreIfChanged(&m_flags,
                                         on ? (m_flags | kInfoFinal) : (m_flags & ~kInfoFinal));
    }
    int SetP2spTransfering(bool on);
    void SetOptionBit(uint32_t bit, bool on) {
        if (bit >= 32) return;
        m_optionBits = on ? (m_optionBits | (1u << bit)) : (m_optionBits & ~(1u << bit));
    }

    // Posts kUpdateBtFileReceivedSize (1) unless the size is saved already, or, without
    // force, was saved at most 5000 ms ago; nothing (0) when detached or
    // without a TaskBasic. The saved flag is set only once a command was
    // taken by the executor. Interface thread.
    int SaveReceivedSize(CCommandProcessor* executor, bool force);
    // Posts kUpdateBtFileCid (1) unless the ids are saved already. Interface thread.
    int SaveCidGcid(CCommandProcessor* executor);

    // The file operator, created when missing; null when it cannot be made.
    CTaskFileOperator* EnsureFileOperator();
    // The engine task stopped or the file was deselected: its operator forgets
    // the play id and the VIP information, switches VIP resources off, drops the
    // added sources (to be added again for a new engine task) and the CDN
    // counts. Nothing without an operator, which would hold none of them.
    void ReleaseOperatorResources();
    CTaskFileOperator* GetFileOperatorObject() const { return m_operator; }
    // What the database holds now: both saved flags set (after a load).
    void MarkSaved() { m_flags |= kReceivedSizeSaved | kIdsSaved; }
    // The extra goes away: no owner from now on.
    void Detach();

    uint64_t GetSize() const { return m_size; }
    uint64_t GetOffset() const { return m_offset; }
    uint64_t GetReceivedSize() const { return m_received; }
    uint32_t GetStatusValue() const { return m_status; }
    const std::u16string& GetName() const { return m_name; }
    const std::u16string& GetPath() const { return m_path; }
    uint32_t GetFlags() const { return m_flags; }
    uint32_t GetOptionBits() const { return m_optionBits; }
    bool IsP2spTransferingFlag() const { return m_p2spTransfering; }
    // The id while it is valid, else null.
    const uint8_t* GetCidIfKnown() const { return (m_flags & kCidValid) ? m_cid.Data() : nullptr; }
    const uint8_t* GetGcidIfKnown() const {
        return (m_flags & kGcidValid) ? m_gcid.Data() : nullptr;
    }

    // ITaskFileOperatorOwner. Interface thread.
    void AddRefOwner() override;
    void ReleaseOwner() override;
    uint32_t GetLogicFileIndex() override { return m_position; }
    int32_t GetFileIndex() override;
    uint64_t GetTaskId() override;
    int32_t GetEngineTaskId() override;
    std::u16string GetFileName() override { return m_name; }
    CCommandProcessor* GetCommandExecutor() override;
    bool IsPersistent() override;
    bool IsFileSelected() override;
    bool IsFileActive() override;
    uint32_t GetTaskType() override { return 2; }
    uint32_t GetTaskStatus() override;
    HRESULT CountVipResourceUse(bool on) override;
    HRESULT GetTaskExtra(ITaskExtra** ppExtra) override;
    bool SkipsBlockRefresh() override { return true; }
    // The GCID the engine found the file's VIP resources by.
    void SetGcid(const uint8_t* gcid) override { (void)UpdateGcid(gcid); }
    bool HasTaskMgr() override;
    void FireHeadFirstStatusChanged(ITaskFileOperator4* fileOperator) override;
    void FireRemoteTaskStatusChanged(CTaskFileOperator* fileOperator) override;

protected:
    ~CBtFile();

private:
    int UpdateId(const uint8_t* id, CHashId20* pId, uint32_t validFlag);

    // What every refresh reads and writes comes first, together, and the names last:
    // a torrent's refresh walks all its files.
    uint64_t m_size = 0;
    uint64_t m_offset = 0;
    uint64_t m_received = 0;
    uint32_t m_status = 0;
    uint32_t m_position;
    uint32_t m_flags = kReceivedSizeSaved | kIdsSaved;
    bool m_p2spTransfering = false;
    uint32_t m_optionBits = 0;
    uint32_t m_lastSaveTick;
    IBtFileOwner* m_owner;
    CTaskFileOperator* m_operator = nullptr;  // one reference, released with the file
    CHashId20 m_cid;
    CHashId20 m_gcid;
    std::u16string m_path;
    std::u16string m_name;
    [[no_unique_address]] os::ThreadChecker m_thread;
};

}  // namespace ZkTorvane
