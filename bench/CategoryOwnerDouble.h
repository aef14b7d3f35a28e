// The kernel as a category manager reaches it in the benchmarks: the task
// source given (none by default) and nothing to store to; and the fixed
// identity the manager counts through.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "kernel/TorvaneInternalInterfaces.h"
#include "platform/com/Com.h"

namespace zk::bench {

class CBenchCategoryOwner final : public ZkTorvane::ITorvaneCategoryOwner {
public:
    explicit CBenchCategoryOwner(ZkTorvane::ICategoryTaskSource* source = nullptr)
        : m_source(source) {}
    ZkTorvane::CCommandProcessor* GetCommandExecutor() override { return nullptr; }
    ZkTorvane::CConfigurationStore* GetConfigurationStore() override { return nullptr; }
    ZkTorvane::CTableVersionRegistry* GetTableVersionRegistry() override { return nullptr; }
    ZkTorvane::ICategoryTaskSource* GetTaskMgr() override { return m_source; }
    ZkTorvane::IBatchOperationJournal* GetBatchOperationJournal() override { return nullptr; }
    const std::u16string& GetCurrentUserName() override { return m_none; }
    const std::vector<uint8_t>& GetPasswordDigest() override { return m_digest; }

private:
    ZkTorvane::ICategoryTaskSource* m_source;
    std::u16string m_none;
    std::vector<uint8_t> m_digest;
};

class CFixedOuter final : public os::IUnknown {
public:
    HRESULT QueryInterface(const os::IID&, void**) override { return E_NOINTERFACE; }
    uint32_t AddRef() override { return 1; }
    uint32_t Release() override { return 1; }
};

}  // namespace zk::bench
