// A storage statement whose values are numbers it holds itself rather than in
// a value list: number i binds ?(i+1), straight into the kept statement when it
// runs. The shape of most property updates (a value and its keys). Built on the
// interface thread, bound on the serial DB worker; owned like any statement.
#pragma once

#include <cstdint>
#include <tuple>

#include "storage/sql/StatementBinder.h"
#include "storage/sql/StorageStatement.h"

namespace ZkTorvane {

template <class... Numbers>
class CNumbersStatement final : public CStorageStatement {
public:
    explicit CNumbersStatement(StatementId id, Numbers... numbers)
        : CStorageStatement(id), m_numbers(numbers...) {}

    bool BindOwnValues(IStatementBinder& binder) const override {
        return std::apply(
            [&binder](auto... numbers) {
                int index = 0;
                return (binder.BindInt64(++index, static_cast<int64_t>(numbers)) && ...);
            },
            m_numbers);
    }

private:
    std::tuple<Numbers...> m_numbers;
};

}  // namespace ZkTorvane
