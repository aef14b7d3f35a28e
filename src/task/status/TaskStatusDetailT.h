// CTaskStatusDetailT: the common layer of every family's status detail
// (CBtTaskStatusDetail, CEmuleTaskStatusDetail, CP2spTaskStatusDetail), which
// carries a task's transfer figures to the scripts. TFamily is the family
// interface; it repeats the getters, so one body here serves it and
// ITaskStatusDetail. The family part is six 32-bit words: counters 1 to 5, then
// a sixth word; a family reads some of them as flag words. All fields start at
// 0. The task that created the detail is its owner (a plain pointer, cleared when
// the task detaches it or the detail goes away). Interface thread; the last
// reference ends it.
#pragma once

#include <cstdint>

#include "foundation/KernelResults.h"
#include "foundation/StoreIfChanged.h"
#include "platform/com/Com.h"
#include "platform/sync/ThreadChecker.h"
#include "task/model/Task.h"
#include "task/model/TaskInterfaceMaps.h"
#include "task/model/TaskStatusDetail.h"
#include "task/status/TaskStatusDetailWriter.h"

namespace ZkTorvane {

template <class TFamily>
class CTaskStatusDetailT : public TFamily,
                           public ITaskStatusDetail,
                           public ITaskStatusDetailWriter {
public:
    using Interfaces = TaskStatusDetailInterfaceMap<TFamily>;

    static constexpr uint32_t kFileCreated = 0x1;
    static constexpr uint32_t kFamilyWordCount = 6;

    CTaskStatusDetailT(const CTaskStatusDetailT&) = delete;
    CTaskStatusDetailT& operator=(const CTaskStatusDetailT&) = delete;

    // ITaskStatusDetailScriptOperations. Interface thread.
    HRESULT GetTask(ITask** ppTask) override { return QueryTask(ppTask); }
    HRESULT GetReceiveSize(uint64_t* pSize) override { return Read(m_receiveSize, pSize); }
    HRESULT GetSendSize(uint64_t* pSize) override { return Read(m_sendSize, pSize); }
    HRESULT GetTotalReceiveValidSize(uint64_t* pSize) override {
        return Read(m_totalReceiveValidSize, pSize);
    }
    HRESULT GetTotalSendSize(uint64_t* pSize) override { return Read(m_totalSendSize, pSize); }
    HRESULT GetDownloadSpeed(uint32_t* pSpeed) override { return Read(m_downloadSpeed, pSpeed); }
    HRESULT GetUploadSpeed(uint32_t* pSpeed) override { return Read(m_uploadSpeed, pSpeed); }
    HRESULT GetResourceSize(uint64_t* pSize) override { return Read(m_resourceSize, pSize); }
    HRESULT IsFileCreated() override {
        ZK_ASSERT_THREAD(m_thread);
        return (m_flagWord & kFileCreated) ? S_OK : S_FALSE;
    }
    HRESULT GetDownloadingPeriod(uint64_t* pSeconds) override {
        return Read(m_downloadingPeriod, pSeconds);
    }
    HRESULT GetRemainderPeriod(uint64_t* pSeconds) override {
        return Read(m_remainderPeriod, pSeconds);
    }

    // The owner task queried for ITask: S_OK and a reference in *ppTask;
    // kTaskObjectNotLoaded and null without an owner; E_INVALIDARG for null. Interface thread.
    [[nodiscard]] HRESULT QueryTask(ITask** ppTask) {
        ZK_ASSERT_THREAD(m_thread);
        if (!ppTask) return E_INVALIDARG;
        *ppTask = nullptr;
        if (!m_owner) return kTaskObjectNotLoaded;
        return m_owner->QueryInterface(ITask::kIid, reinterpret_cast<void**>(ppTask));
    }

    // ITaskStatusDetailWriter and the other setters: each answers 1 when the
    // stored value changed, else 0. Interface thread.

    // 0 is ignored unless forced.
    int SetReceiveSize(uint64_t size, bool force) override {
        return (size != 0 || force) ? Store(&m_receiveSize, size) : 0;
    }
    int SetSendSize(uint64_t size) override { return Store(&m_sendSize, size); }
    // Never shrinks unless forced.
    int SetTotalReceiveValidSize(uint64_t size, bool force) override {
        return (size > m_totalReceiveValidSize || force) ? Store(&m_totalReceiveValidSize, size)
                                                         : 0;
    }
    // 0 is ignored.
    int SetTotalSendSize(uint64_t size) override {
        return size != 0 ? Store(&m_totalSendSize, size) : 0;
    }
    int SetResourceSize(uint64_t size) override { return Store(&m_resourceSize, size); }
    int SetDownloadingPeriod(uint64_t seconds) override {
        return Store(&m_downloadingPeriod, seconds);
    }
    int SetRemainderPeriod(uint64_t seconds) { return Store(&m_remainderPeriod, seconds); }
    int SetDownloadSpeed(uint32_t speed) { return Store(&m_downloadSpeed, speed); }
    int SetUploadSpeed(uint32_t speed) { return Store(&m_uploadSpeed, speed); }
    int SetFileCreated(bool created) override {
        return StoreBit(&m_flagWord, kFileCreated, created);
    }

    // The family counters 1 to 5 (family words 0 to 4).
    int SetFamilyCounter1(uint32_t value) { return SetFamilyWord(0, value); }
    int SetFamilyCounter2(uint32_t value) { return SetFamilyWord(1, value); }
    int SetFamilyCounter3(uint32_t value) { return SetFamilyWord(2, value); }
    int SetFamilyCounter4(uint32_t value) { return SetFamilyWord(3, value); }
    int SetFamilyCounter5(uint32_t value) { return SetFamilyWord(4, value); }

    // Stores the owner task (plain; the task outlives its link). Interface thread.
    void SetTask(ITask* task) override {
        ZK_ASSERT_THREAD(m_thread);
        m_owner = task;
    }
    // Forgets the owner: GetTask answers kTaskObjectNotLoaded from now on. Interface thread.
    void DetachTask() override {
        ZK_ASSERT_THREAD(m_thread);
        m_owner = nullptr;
    }

protected:
    CTaskStatusDetailT() = default;
    // Going away detaches the owner last.
    ~CTaskStatusDetailT() { DetachTask(); }

    // Family word index (below kFamilyWordCount). Interface thread.
    uint32_t GetFamilyWord(uint32_t index) const {
        ZK_ASSERT_THREAD(m_thread);
        return m_familyWords[index];
    }
    int SetFamilyWord(uint32_t index, uint32_t value) {
        return Store(&m_familyWords[index], value);
    }
    // One bit (mask) of family word index, for the families' flag setters and getters.
    int SetFamilyFlag(uint32_t index, uint32_t mask, bool on) {
        return StoreBit(&m_familyWords[index], mask, on);
    }
    HRESULT IsFamilyFlagSet(uint32_t index, uint32_t mask) const {
        return (GetFamilyWord(index) & mask) ? S_OK : S_FALSE;
    }
    // For the families' getters: *pValue = family word index.
    HRESULT ReadFamilyWord(uint32_t index, uint32_t* pValue) const {
        return Read(m_familyWords[index], pValue);
    }

private:
    template <class T>
    HRESULT Read(const T& field, T* pValue) const {
        ZK_ASSERT_THREAD(m_thread);
        if (!pValue) return E_INVALIDARG;
        *pValue = field;
        return S_OK;
    }
    template <class T>
    int Store(T* field, T value) {
        ZK_ASSERT_THREAD(m_thread);
        return zk::win32::StoreIfChanged(field, value);
    }
    int StoreBit(uint32_t* word, uint32_t mask, bool on) {
        return Store(word, on ? (*word | mask) : (*word & ~mask));
    }

    uint64_t m_receiveSize = 0;
    uint64_t m_sendSize = 0;
    uint64_t m_totalReceiveValidSize = 0;
    uint64_t m_totalSendSize = 0;
    uint64_t m_resourceSize = 0;
    uint64_t m_downloadingPeriod = 0;
    uint64_t m_remainderPeriod = 0;
    uint32_t m_downloadSpeed = 0;
    uint32_t m_uploadSpeed = 0;
    uint32_t m_flagWord = 0;
    ITask* m_owner = nullptr;
    uint32_t m_familyWords[kFamilyWordCount] = {};
    [[no_unique_address]] os::ThreadChecker m_thread;
};

}  // namespace ZkTorvane
