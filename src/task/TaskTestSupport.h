// Test-only doubles of the task objects: family interfaces with the families'
// ids and task and extra objects on the real QueryInterface tables, every
// operation a stub. Header-only, so it stays out of the task library.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/com/Com.h"
#include "task/TaskInternalsTestSupport.h"
#include "task/model/TaskInterfaceMaps.h"

namespace ZkTorvane {

// Family interfaces of the doubles, with the families' own ids. They repeat the
// common script operations as the real ones do; their own operations don't
// matter to the tables.
struct IDoubleP2spTask : ITaskScriptOperations {
    static constexpr os::IID kIid = os::MakeGuid("9172A885-830A-4B15-9EEC-54705FEC66DE");
};
struct IDoubleP2spTaskUrl : os::IUnknown {
    static constexpr os::IID kIid = os::MakeGuid("50E96AE8-5362-464D-A928-164FFC418E24");
};
struct IDoubleBtTask : ITaskScriptOperations {
    static constexpr os::IID kIid = os::MakeGuid("B00A9346-9011-4CB7-B7EF-46C5D781EEE9");
};
struct IDoubleP2spTaskExtra : ITaskExtraScriptOperations {
    static constexpr os::IID kIid = os::MakeGuid("734E7B8E-5AE4-43F9-A5EC-244FAE600D30");
};
struct IDoubleP2spTaskResourceHub : os::IUnknown {
    static constexpr os::IID kIid = os::MakeGuid("6368BE9B-02FE-4AE8-B3C8-B753539BEC41");
};
constexpr uint32_t kTaskOwnerId = 1;

// A task object on the task table, every operation a stub. The owner id tells
// whose ITaskOwner answered.
template <class... Family>
class CDoubleTask : public Family...,
                    public ITaskOwner,
                    public ITaskAux,
                    public CTaskInternalStubs {
public:
    using Interfaces = TaskInterfaceMap<Family...>;

    HRESULT GetBasic(ITaskBasic**) override { return E_NOTIMPL; }
    HRESULT GetExtra(ITaskExtra**) override { return E_NOTIMPL; }
    HRESULT GetStatusDetail(ITaskStatusDetail**) override { return E_NOTIMPL; }
    HRESULT Commit() override { return E_NOTIMPL; }
    HRESULT IsCommited() override { return E_NOTIMPL; }
    HRESULT GetSavePath(os::BSTR*) override { return E_NOTIMPL; }
    HRESULT SetSavePath(os::BSTR) override { return E_NOTIMPL; }
    HRESULT GetName(os::BSTR*) override { return E_NOTIMPL; }
    HRESULT SetDescription(os::BSTR) override { return E_NOTIMPL; }
    HRESULT GetDescription(os::BSTR*) override { return E_NOTIMPL; }
    HRESULT SetCacheLockLevel(uint32_t) override { return E_NOTIMPL; }
    HRESULT GetCacheLockLevel(uint32_t*) override { return E_NOTIMPL; }
    HRESULT IsContinuable() override { return E_NOTIMPL; }
    HRESULT GetCreationTime(uint64_t*) override { return E_NOTIMPL; }
    HRESULT GetCompletionTime(uint64_t*) override { return E_NOTIMPL; }
    HRESULT GetRemovingToRecycleTime(uint64_t*) override { return E_NOTIMPL; }
    HRESULT SetFileSafetyFlag(uint32_t) override { return E_NOTIMPL; }
    HRESULT GetFileSafetyFlag(uint32_t*) override { return E_NOTIMPL; }
    HRESULT Rename(os::BSTR) override { return E_NOTIMPL; }

    HRESULT SetOwnerProductId(uint32_t, bool) override { return E_NOTIMPL; }
    HRESULT GetOwnerProductId(uint32_t* pId) override {
        *pId = kTaskOwnerId;
        return S_OK;
    }
    HRESULT IsOwnerBackground() override { return S_FALSE; }

    HRESULT GetEngineTaskId(int32_t*) override { return E_NOTIMPL; }

protected:
    ~CDoubleTask() = default;
};

using CDoubleP2spTask = CDoubleTask<IDoubleP2spTask, IDoubleP2spTaskUrl>;
using CDoubleBtTask = CDoubleTask<IDoubleBtTask>;
using CDoubleP2spExtra = CDoubleExtra<IDoubleP2spTaskExtra, IDoubleP2spTaskResourceHub>;

// The count an object has, read by adding and dropping one reference.
inline uint32_t RefCount(os::IUnknown* p) {
    p->AddRef();
    return p->Release();
}

struct QueryCase {
    const char* name;
    os::IID iid;
    void* expected;  // null: E_NOINTERFACE
};

// Each id answers its interface with a reference (or E_NOINTERFACE and null),
// and every reference is given back.
inline void ExpectQueryTable(os::IUnknown* object, const std::vector<QueryCase>& cases) {
    for (const QueryCase& c : cases) {
        SCOPED_TRACE(c.name);
        void* p = &p;
        HRESULT hr = object->QueryInterface(c.iid, &p);
        EXPECT_EQ(hr, c.expected ? S_OK : E_NOINTERFACE);
        EXPECT_EQ(p, c.expected);
        EXPECT_EQ(RefCount(object), c.expected ? 2u : 1u);
        if (p) static_cast<os::IUnknown*>(p)->Release();
    }
    EXPECT_EQ(RefCount(object), 1u);
}

}  // namespace ZkTorvane
