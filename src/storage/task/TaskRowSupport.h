// Test and tool support: one TaskBase row written the way the storage
// operations write it. Header-only, so it stays out of the storage library and
// serves programs that do not link the test helpers. Serial DB worker, or any
// thread that alone uses the statement set.
#pragma once

#include <cstdint>
#include <string>

#include "storage/sql/StatementSet.h"
#include "storage/sql/StorageStatement.h"

namespace ZkTorvane::testing {

// A TaskBase row through kInsertTaskBase: id, type, status, url, name and category.
inline bool InsertTask(CStatementSet& set, int64_t id, const std::u16string& url = u"http://a/b",
                       const std::u16string& name = u"file.bin", int32_t category = 0) {
    CStorageStatement insert(StatementId::kInsertTaskBase);
    insert.SetInt64Param(0, id);
    insert.SetInt32Param(1, 1);
    insert.SetInt32Param(2, 7);
    insert.SetTextValueFromString(13, url);
    insert.SetTextValueFromString(16, name);
    insert.SetInt32Param(20, category);
    insert.SetInt32Param(45, 0);  // the last parameter, ?46
    return set.Execute(&insert);
}

}  // namespace ZkTorvane::testing
