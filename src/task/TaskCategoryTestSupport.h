// A category as a task reads it (ITaskCategory): an id and a user name, which
// makes it private when not empty, with the weak link a basic keeps to it.
// Header-only, for the tests of every layer that put tasks into categories.
#pragma once

#include <cstdint>
#include <string>
#include <utility>

#include "platform/WeakPtr.h"
#include "platform/com/Com.h"
#include "task/services/TaskServices.h"

namespace ZkTorvane {

class CTaskCategoryDouble : public ITaskCategory {
public:
    using Interfaces = os::InterfaceMap<ITaskCategory>;
    CTaskCategoryDouble(uint32_t id, std::u16string user) : userName(std::move(user)), m_id(id) {}
    uint32_t GetCategoryId() override { return m_id; }
    std::u16string GetCategoryUserName() override { return userName; }
    os::WeakPtr<ITaskCategory> GetTaskLink() override { return m_links.GetWeakPtr(); }

    std::u16string userName;

protected:
    ~CTaskCategoryDouble() = default;

private:
    const uint32_t m_id;
    os::WeakPtrFactory<ITaskCategory> m_links{this};
};

}  // namespace ZkTorvane
