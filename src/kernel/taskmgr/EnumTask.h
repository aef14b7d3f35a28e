// CEnumTask: an ordered snapshot of task basics, filled by its creator and
// never changed afterwards, handed out through IEnumTask. Interface thread;
// its last reference ends it.
#pragma once

#include <cstdint>
#include <vector>

#include "kernel/TaskMgrInterfaces.h"
#include "platform/com/Com.h"
#include "task/basic/TaskBasic.h"

namespace ZkTorvane {

class CEnumTask : public IEnumTask {
public:
    using Interfaces = os::InterfaceMap<IEnumTask>;

    // *ppEnum = an empty enumerator with one reference. Interface thread.
    [[nodiscard]] static HRESULT CreateInstance(os::ComPtr<CEnumTask>* ppEnum);
    // Appends basic (REQUIRES: non-null) with a reference of its own.
    void Add(CTaskBasic* basic);

    HRESULT Next(uint32_t count, ITaskBasic** ppBasics, uint32_t* pFetched) override;
    HRESULT Skip(uint32_t count) override;
    HRESULT Reset() override;
    HRESULT Clone(IEnumTask** ppClone) override;

protected:
    CEnumTask() = default;
    ~CEnumTask() = default;
    friend class os::ComObject<CEnumTask>;

private:
    std::vector<os::ComPtr<CTaskBasic>> m_elements;
    // The next element handed out; m_elements.size() at the end.
    size_t m_cursor = 0;
};

}  // namespace ZkTorvane
