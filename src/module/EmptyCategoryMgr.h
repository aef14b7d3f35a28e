// CEmptyCategoryMgr: the category manager the module hands the kernel until the
// category tree is built: no categories and no views, so no task change reaches
// a view; it keeps the stored id counters the start-up raises. Owned by the
// kernel, its counts the kernel's. Interface thread.
#pragma once

#include <cstdint>

#include "kernel/TorvaneInternalInterfaces.h"
#include "platform/com/Com.h"
#include "storage/StorageBootTargets.h"

namespace ZkTorvane {

class CEmptyCategoryMgr final : public IKernelCategoryMgr {
public:
    explicit CEmptyCategoryMgr(os::IUnknown* outer) : m_counters(outer) {}
    CEmptyCategoryMgr(const CEmptyCategoryMgr&) = delete;
    CEmptyCategoryMgr& operator=(const CEmptyCategoryMgr&) = delete;

    bool IsInitialized() override { return false; }
    int DispatchTaskChange(CTaskBasic*, uint32_t) override { return 0; }
    void OnTaskUserReadChanged(CTaskBasic*) override {}
    ICategoryIdCounterOwner* GetIdCounterOwner() override { return &m_counters; }
    IStartQueueView* GetStartQueueView(uint32_t) override { return nullptr; }
    void RefreshActiveViews() override {}
    void PlaceLoadedTask(CTaskBasic*, int32_t) override {}
    void OnTasksLoadedInitially() override {}
    // Nothing to load: S_OK.
    HRESULT Initialize() override { return S_OK; }
    void Uninitialize() override {}

private:
    class CCounters : public ICategoryIdCounterOwner {
    public:
        using Interfaces = os::InterfaceMap<ICategoryIdCounterOwner>;
        void RaiseCategoryIdCounter(uint32_t id) override {
            if (id > category) category = id;
        }
        void RaiseViewIdCounter(uint32_t id) override {
            if (id > view) view = id;
        }
        uint32_t category = 0;
        uint32_t view = 0;

    protected:
        ~CCounters() = default;
    };

    os::ContainedObject<CCounters> m_counters;
};

}  // namespace ZkTorvane
