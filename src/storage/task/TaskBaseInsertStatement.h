// The TaskBase row of a committed task's insert (kInsertTaskBase), holding its
// values itself and binding them straight into the kept insert: the
// family-independent values, the columns the task's family fills and the Proxy
// column, a secret the worker seals just before binding. Built on the interface
// thread, sealed and bound on the serial DB worker; owned by the create
// command's list.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "foundation/crypto/HashId20.h"
#include "storage/sql/StorageStatement.h"
#include "storage/task/TaskInsertSource.h"

namespace ZkTorvane {

// The columns of the TaskBase row that depend on the family; an empty optional
// stores NULL.
struct TaskBaseFamilyColumns {
    std::u16string url;
    std::u16string referenceUrl;
    std::optional<std::u16string> statisticsReferenceUrl;
    std::optional<CHashId20> cid;
    std::optional<CHashId20> gcid;
    std::optional<CHashId20> resourceQueryCid;
    int32_t namingType = 1;
    int32_t urlCodePage = -1;
    int32_t referenceUrlCodePage = -1;
    int32_t statisticsReferenceUrlCodePage = -1;
    std::optional<std::vector<uint8_t>> optionalChannelDataSize;
};

class CTaskBaseInsertStatement final : public CStorageStatement {
public:
    // proxy: the Proxy column's blob (BuildProxyBlob), in the clear.
    CTaskBaseInsertStatement(TaskBaseInsertValues&& values, TaskBaseFamilyColumns&& family,
                             std::vector<uint8_t>&& proxy);

    // Every column; texts up to their first NUL, each with one NUL after it.
    bool BindOwnValues(IStatementBinder& binder) const override;
    // The Proxy blob is a secret until SealSecrets has run.
    bool HasSecrets() const override;
    // Seals the Proxy blob unless it is empty (S_FALSE then, with no other
    // secret), and the marked values as the base class does.
    [[nodiscard]] HRESULT SealSecrets(CSecretSealer& sealer) override;

private:
    TaskBaseInsertValues m_values;
    TaskBaseFamilyColumns m_family;
    std::vector<uint8_t> m_proxy;
    bool m_proxySealed = false;
};

}  // namespace ZkTorvane
