// The TaskBase row of a committed task's insert (kInsertTaskBase), holding its
// values itself and binding them straight into the kept insert: the
// family-independent values and the columns the task's family fills. The Proxy
// column is a secret the worker seals just before binding, so it alone is a
// value of the statement's list (kProxyParam). Built on the interface thread,
// bound on the serial DB worker; owned by the create command's list.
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
    // The Proxy column's index in the value list (?32).
    static constexpr size_t kProxyParam = 31;

    CTaskBaseInsertStatement(TaskBaseInsertValues values, TaskBaseFamilyColumns family);

    // Every column but Proxy; texts up to their first NUL, each with one NUL after it.
    bool BindOwnValues(IStatementBinder& binder) const override;

private:
    TaskBaseInsertValues m_values;
    TaskBaseFamilyColumns m_family;
};

}  // namespace ZkTorvane
